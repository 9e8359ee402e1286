// trialr_covcomp1C: covariances and correlations of the random terms of a
// variety trial between every pair of traits by MINQUE(1), jackknifed over
// groups of consecutive records; runs after trialr_varcomp1C, whose
// estimates it reads and then removes with its own scratch files.

#include "covariance_analysis.h"
#include "data_file.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const CovarianceProgram kTrialrCovcomp1CAnalysis{
    .estimator = kTrialCovariance,
    .report = kTrialrCovcomp1CReport,
    .modelSizeLine = kCellModelSizeLine,
    .traitsFromDataFile = false,
    .estimateFile = &chain::kCellEstimates,
    .estimateOpenFailure = kCellEstimateOpenFailure,
    .estimateWriter = "trialr_varcomp1C",
    .crossFile = &chain::kCrossEstimates1,
    .announceFiles = false,
    .pairLineBefore = "Cor %d & %d, ",
    .pairLineAfter = nullptr,
    .estimatesMissing = "{file} is missing: run trialr_varcomp1C on the same data with the same jackknife number "
                        "before trialr_covcomp1C. Quit Analysis! \n",
};

const EngineRow kTrialrCovcomp1C{
    .profile = profiles::trialr_covcomp1C,
    .policy = policies::trialr_covcomp1C,
    .chain = ChainForm::TrialR,
    .requiredArguments = 5,
    .argumentCountError = "Input argument error.\n",
    .openFailures = {
        .data = "Can't Open This Data File. Quit Analysis!\n",
        .model = "Can't Open *.mat File. Quit Analysis!\n",
        .trait = "Can't Open *.dat File. Quit Analysis!\n",
    },
    .readData = readTrialData,
    .dataFit = kCovarianceDataFit,
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile},
        .failureStream = MessageStream::Output,
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile, &chain::kCellEstimates,
                         &chain::kCrossEstimates1},
    },
    .reportExtension = ".CRR",
    .manyFixedLevelsReportExtension = ".CFR",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = "Jac %d / %d\n",
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kTrialrCovcomp1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kTrialrCovcomp1C, argc, argv); }
