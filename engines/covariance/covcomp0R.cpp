// covcomp0R: covariances and genetic correlations between every pair of
// traits of a seed model, MINQUE(0/1) with covariance components between
// paired terms, jackknifed over blocks. Computes no inverse: it reads the
// MINQUE material of every block sample that vcomp0R (or hetero0R) left in
// the block scratch files, removes those four files and keeps the block
// estimates.

#include "covariance_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const CovarianceProgram kCovcomp0RAnalysis{
    .estimator = kMinque01BlockCovariance,
    .report = kCovcomp0RReport,
    .modelSizeLine = kBlockModelSizeLine,
    .traitsFromDataFile = false,
    .estimateFile = &chain::kBlockEstimates,
    .estimateOpenFailure = kCellEstimateOpenFailure,
    .estimateWriter = "vcomp0R",
    .crossFile = nullptr,
    .announceFiles = false,
    .pairLineBefore = nullptr,
    .pairLineAfter = "Cor %d & %d, ",
    .pairLineStream = MessageStream::Output,
};

const EngineRow kCovcomp0R{
    .profile = profiles::covcomp0R,
    .policy = policies::covcomp0R,
    .argumentCountError = "Input argument error.\n",
    .jackknife = JackknifeKind::Block,
    .probesDevice = false,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kCovarianceDataFit,
    .scratch = preparedBlockScratch(nullptr, "vcomp0R",
                                    {&chain::kBlockFullRows, &chain::kBlockSampleRows, &chain::kBlockFullBlocks,
                                     &chain::kBlockSampleBlocks}),
    .reportExtension = ".COV",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = nullptr,
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .blockMismatchStream = MessageStream::Output,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp0RAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCovcomp0R, argc, argv); }
