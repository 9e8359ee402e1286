// covcomp1C: covariances and genetic correlations between every pair of
// traits by MINQUE(1), jackknifed over groups of records; runs after vcomp1C.

#include "covariance_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const CovarianceProgram kCovcomp1CAnalysis{
    .estimator = kMinque1Covariance,
    .report = kCovcomp1CReport,
    .modelSizeLine = kCellModelSizeLine,
    .traitsFromDataFile = false,
    .estimateFile = &chain::kCellEstimates,
    .estimateOpenFailure = kCellEstimateOpenFailure,
    .estimateWriter = "vcomp1C",
    .crossFile = &chain::kCrossEstimates1,
    .announceFiles = false,
    .pairLineBefore = "Cor %d & %d \n",
    .pairLineAfter = nullptr,
};

const EngineRow kCovcomp1C{
    .profile = profiles::covcomp1C,
    .policy = policies::covcomp1C,
    .argumentCountError = "Input argument error.\n",
    .dataFit = kCovarianceDataFit,
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4},
    },
    .reportExtension = ".COV",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = "Jac %d / %d  \n",
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCovcomp1C, argc, argv); }
