// covcomp1C: covariances and genetic correlations between every pair of
// traits by MINQUE(1), jackknifed over groups of records; runs after vcomp1C.

#include "engines/covariance/covariance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.textEncoding = TextEncoding::Gbk};
// Both thresholds are 1e-10, tighter than the 1e-6 that covcomp0C gives its decomposition.
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-10},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
};

}  // namespace

// Shares its estimator with covcomp1R, but takes cell estimates and names a cross file where that
// engine has none. The pair line goes out before the pair's work and ends in a newline, so no
// closing line is set.
const CovarianceProgram kCovcomp1CAnalysis{
    .estimator = kMinque1Covariance,
    .report = kCovcomp1CReport,
    .traitsFromDataFile = false,
    .files = {
        .estimates = &chain::kCellEstimates,
        .openFailure = kCellEstimateOpenFailure,
        .writer = "vcomp1C",
        .crosses = &chain::kCrossEstimates1,
    },
    .console = {
        .modelSizeLine = kCellModelSizeLine,
        .announceFiles = false,
        .pairLineBefore = "Cor %d & %d \n",
        .pairLineAfter = nullptr,
    },
};

// The row files are the third and fourth, not the second and third as in covcomp0C, and both are
// removed at the end. The empty trait file is created too but is not listed for removal, nor are
// the cross estimates.
const EngineRow kCovcomp1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".COV",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4},
    },
    .texts = {.jackLine = "Jac %d / %d  \n", .timeLine = kCovarianceTimeLine, .timeLineOnConsole = true},
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp1CAnalysis); },
};

namespace programs {
const ConsoleProgram& covcomp1C() {
  // Construction waits for the first call, and later calls return the same object.
  static const EngineProgram program(kCovcomp1C);
  return program;
}
}  // namespace programs

}  // namespace marl
