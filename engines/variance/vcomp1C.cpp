// vcomp1C: variance components of every trait by MINQUE(1), predicted
// genetic effects, standard errors from a jackknife over groups of
// consecutive records (the cell jackknife), and the variance report.
//
// Leaves the cell estimates (of the full data and of every sample) for the
// covariance engine of the chain.

#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kVcomp1CAnalysis{
    .method = makeMinque1Method,
    .estimateFile = &chain::kCellEstimates,
    .predictionFile = &chain::kPredictions,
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
        .created = {&chain::kRows3, &chain::kRows4, &chain::kCellEstimates, &chain::kPredictions},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4, &chain::kPredictions},
    },
    .reportExtension = ".VAR",
    .reportOpenFailure = kVarianceReportOpenFailure,
    .jackLine = "Jac %d / %d  \n",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kVcomp1C, argc, argv); }
