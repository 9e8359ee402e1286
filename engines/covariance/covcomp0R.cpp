// covcomp0R: covariances and genetic correlations between every pair of
// traits of a seed model, MINQUE(0/1) with covariance components between
// paired terms, jackknifed over blocks. Computes no inverse: it reads the
// MINQUE material of every block sample that vcomp0R (or hetero0R) left in
// the block scratch files, removes those four files and keeps the block
// estimates.

#include "engines/covariance/covariance_analysis.h"
#include "run_support/fatal.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatal = &kUnixTrailer};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
};

}  // namespace

const CovarianceProgram kCovcomp0RAnalysis{
    .estimator = kMinque01BlockCovariance,
    .report = kCovcomp0RReport,
    .traitsFromDataFile = false,
    .files = {
        .estimates = &chain::kBlockEstimates,
        .openFailure = kCellEstimateOpenFailure,
        .writer = "vcomp0R",
        .crosses = nullptr,
    },
    .console = {
        .modelSizeLine = kBlockModelSizeLine,
        .announceFiles = false,
        .pairLineBefore = nullptr,
        .pairLineAfter = "Cor %d & %d, ",
        .pairLineStream = MessageStream::Output,
    },
};

const EngineRow kCovcomp0R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".COV",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = preparedBlockScratch(nullptr, "vcomp0R",
                                    {&chain::kBlockFullRows, &chain::kBlockSampleRows, &chain::kBlockFullBlocks,
                                     &chain::kBlockSampleBlocks}),
    .texts = {
        .jackLine = nullptr,
        .timeLine = kCovarianceTimeLine,
        .timeLineOnConsole = true,
        .blockMismatchStream = MessageStream::Output,
    },
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp0RAnalysis); },
};

namespace programs {
const ConsoleProgram& covcomp0R() {
  static const EngineProgram program(kCovcomp0R);
  return program;
}
}  // namespace programs

}  // namespace marl
