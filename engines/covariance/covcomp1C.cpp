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
    .estimateFile = kCellEstimateFile,
    .estimateOpenFailure = kCellEstimateOpenFailure,
    .crossFile = "MATRIX.COV",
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
        .created = {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.DAT"},
        .fullRows = "MATRIX.UQ3",
        .sampleRows = "MATRIX.UQ4",
        .removedAtEnd = {"MATRIX.UQ3", "MATRIX.UQ4"},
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
