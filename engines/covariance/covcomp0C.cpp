// covcomp0C: covariances and genetic correlations between every pair of
// traits of a seed model, MINQUE(0/1) with covariance components between
// paired terms, jackknifed over groups of records.

#include "covariance_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const CovarianceProgram kCovcomp0CAnalysis{
    .estimator = kMinque01Covariance,
    .report = kCovcomp0CReport,
    .modelSizeLine = kCellModelSizeLine,
    .traitsFromDataFile = true,
    .estimateFile = &chain::kCellEstimates,
    .estimateOpenFailure = kCellEstimateOpenFailure,
    .estimateWriter = "vcomp0C",
    .crossFile = &chain::kCrossEstimates0,
    .announceFiles = true,
    .pairLineBefore = nullptr,
    .pairLineAfter = "Cor %d & %d, ",
};

const EngineRow kCovcomp0C{
    .profile = profiles::covcomp0C,
    .policy = policies::covcomp0C,
    .argumentCountError = "Input argument error.\n",
    .dataFit = kCovarianceDataFit,
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3},
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kCrossEstimates0},
    },
    .reportExtension = ".COV",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = "Jac %d / %d\n",
    .jackknifeEndLine = "\n\nJackknifing Is Finished.\n\n",
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp0CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCovcomp0C, argc, argv); }
