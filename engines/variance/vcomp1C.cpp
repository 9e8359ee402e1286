// vcomp1C: variance components of every trait by MINQUE(1), predicted
// genetic effects, standard errors from a jackknife over groups of
// consecutive records (the cell jackknife), and the variance report.
//
// Leaves "MATKVX.var" (the estimates of the full data and of every sample)
// for the covariance engine of the chain.

#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kVcomp1CAnalysis{
    .method = makeMinque1Method,
    .estimateFile = "MATKVX.var",
    .predictionFile = "MATRIX.pre",
    .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
};

const EngineRow kVcomp1C{
    .profile = profiles::vcomp1C,
    .policy = policies::vcomp1C,
    .argumentCountError = "Input arguments error.\n",
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .dataFit = kVarianceDataFit,
    .scratch = {
        .created = {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"},
        .fullRows = "MATRIX.UQ3",
        .sampleRows = "MATRIX.UQ4",
        .removedAtEnd = {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.pre"},
    },
    .reportExtension = ".VAR",
    .reportOpenFailure = kVarianceReportOpenFailure,
    .jackLine = "Jac %d / %d  \n",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kVcomp1C, argc, argv); }
