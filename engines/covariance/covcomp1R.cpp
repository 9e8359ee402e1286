// covcomp1R: covariances and genetic correlations between every pair of
// traits by MINQUE(1), jackknifed over blocks. Computes no inverse: it reads
// the MINQUE material of every block sample that vcomp1R (or hetero1R) left
// in the block scratch files and their estimates in the block estimate file, and
// removes all five files.

#include "engines/covariance/covariance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
};

}  // namespace

// A missing scratch file means the variance engine has not run (or this
// engine ran already).
constexpr const char* kMissingMaterial =
    "Can't Open Matrix File. Quit Analysis! \nYou Should Run This Program After Finishing  Can't Open Matrix File. "
    "Quit Analysis! \n";

const CovarianceProgram kCovcomp1RAnalysis{
    .estimator = kMinque1Covariance,
    .report = kCovcomp1RReport,
    .traitsFromDataFile = false,
    .files = {
        .estimates = &chain::kBlockEstimates,
        .openFailure = kMissingMaterial,
        .writer = "vcomp1R",
        .failureStream = MessageStream::Output,
        .crosses = nullptr,
    },
    .console = {
        .modelSizeLine = kBlockModelSizeLine,
        .announceFiles = false,
        .traitLine = "\nTrait %d is %s. \n",
        .pairLineBefore = nullptr,
        .pairLineAfter = nullptr,
    },
};

const EngineRow kCovcomp1R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".COV",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = preparedBlockScratch(kMissingMaterial, "vcomp1R",
                                    {&chain::kBlockFullRows, &chain::kBlockSampleRows, &chain::kBlockFullBlocks,
                                     &chain::kBlockSampleBlocks, &chain::kBlockEstimates}),
    .texts = {
        .jackLine = nullptr,
        .timeLine = kCovarianceTimeLine,
        .timeLineOnConsole = true,
        .blockMismatchStream = MessageStream::Output,
    },
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp1RAnalysis); },
};

namespace programs {
const ConsoleProgram& covcomp1R() {
  static const EngineProgram program(kCovcomp1R);
  return program;
}
}  // namespace programs

}  // namespace marl
