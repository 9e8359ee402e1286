// covcomp0C: covariances and genetic correlations between every pair of
// traits of a seed model, MINQUE(0/1) with covariance components between
// paired terms, jackknifed over groups of records.

#include "engines/covariance/covariance_analysis.h"
#include "run_support/fatal.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatal = &kUnixTrailer};
// Members left out keep their defaults, among them the inverse skip threshold that covcomp1C sets
// explicitly.
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Matrix,
    .resetPriors = true,
};

}  // namespace

// The estimates come from the cell file, which the engine row below neither creates nor removes,
// so it has to exist before the run. The pair line has no newline, so pairs run on along one
// console line until the end line breaks it.
const CovarianceProgram kCovcomp0CAnalysis{
    .estimator = kMinque01Covariance,
    .report = kCovcomp0CReport,
    .traitsFromDataFile = true,
    .files = {
        .estimates = &chain::kCellEstimates,
        .openFailure = kCellEstimateOpenFailure,
        .writer = "vcomp0C",
        .crosses = &chain::kCrossEstimates0,
    },
    .console = {
        .modelSizeLine = kCellModelSizeLine,
        .announceFiles = true,
        .pairLineBefore = nullptr,
        .pairLineAfter = "Cor %d & %d, ",
        .jackknifeEndLine = "\n\nJackknifing Is Finished.\n\n",
    },
};

// The full and sample row files must match the created and removed lists, so change all of them
// together. The cross estimates are named by the analysis above, and here only for removal.
const EngineRow kCovcomp0C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".COV",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3},
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kCrossEstimates0},
    },
    .texts = {.jackLine = "Jac %d / %d\n", .timeLine = kCovarianceTimeLine, .timeLineOnConsole = true},
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp0CAnalysis); },
};

namespace programs {
const ConsoleProgram& covcomp0C() {
  // Built on the first call and kept until exit, so every caller shares one program that refers to
  // the row above.
  static const EngineProgram program(kCovcomp0C);
  return program;
}
}  // namespace programs

}  // namespace marl
