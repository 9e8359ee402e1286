// vcomp1C: variance components of every trait by MINQUE(1), predicted
// genetic effects, standard errors from a jackknife over groups of
// consecutive records (the cell jackknife), and the variance report.
//
// Leaves "MATKVX.var" (the estimates of the full data and of every sample)
// for the covariance engine of the chain.

#include "minque1_variance.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const EngineRow kVcomp1C{
    .profile = profiles::vcomp1C,
    .policy = policies::vcomp1C,
    .argumentCountError = "Input arguments error.\n",
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .dataFit = {
        .recordCount = "The data file {data} holds {dataRecords} records and its model file {model} {modelRecords}. Quit Analysis! \n",
        .environments = "The environments of the data file {data} differ from those of its model file {model}. Quit Analysis! \n",
    },
    .scratch = {
        .created = {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"},
        .fullRows = "MATRIX.UQ3",
        .sampleRows = "MATRIX.UQ4",
        .removedAtEnd = {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.pre"},
    },
    .reportExtension = ".VAR",
    .reportOpenFailure = "Can't Open *.var File. Quit Analysis! \n",
    .jackLine = "Jac %d / %d  \n",
    .timeLine = {"\n Time Used (Hour) = %f \n", "\n 电脑运行时间为%f小时\n"},
    .makeAnalysis = makeMinque1CellVariance,
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kVcomp1C, argc, argv); }
