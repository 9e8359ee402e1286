// trialr_covcomp1C: covariances and correlations of the random terms of a
// variety trial between every pair of traits by MINQUE(1), jackknifed over
// groups of consecutive records; runs after trialr_varcomp1C, whose
// estimates it reads and then removes with its own scratch files.

#include "engines/common/data_file.h"
#include "engines/covariance/covariance_analysis.h"

namespace marl {

namespace {

// Empty braces keep every member at its default, as do the fields not named in the policy below.
constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
    .inverseSkipThreshold = 1e-10,
    .inverseAddsFixedLevels = true,
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Var,
    .incidenceTraces = true,
    .sums = {.inverse = SumWidth::Float},
};

}  // namespace

// The {file} mark in the text for absent estimates is replaced by the file's name, so the user
// reads "MATKVX.var is missing". The pair line is a printf format that takes the two trait numbers
// in order, as in "Cor 1 & 2, ".
const CovarianceProgram kTrialrCovcomp1CAnalysis{
    .estimator = kTrialCovariance,
    .report = kTrialrCovcomp1CReport,
    .traitsFromDataFile = false,
    .files = {
        .estimates = &chain::kCellEstimates,
        .openFailure = kCellEstimateOpenFailure,
        .missing = "{file} is missing: run trialr_varcomp1C on the same data with the same jackknife number "
                   "before trialr_covcomp1C. Quit Analysis! \n",
        .writer = "trialr_varcomp1C",
        .crosses = &chain::kCrossEstimates1,
    },
    .console = {
        .modelSizeLine = kCellModelSizeLine,
        .announceFiles = false,
        .pairLineBefore = "Cor %d & %d, ",
        .pairLineAfter = nullptr,
    },
};

// Three scratch files are created but five are removed. The other two are the estimates, which
// come from the variance engine, and the cross estimates. A second run therefore needs the
// variance engine to run again first. The file constants here and in the analysis above must name
// the same files, or the engine would leave one behind.
const EngineRow kTrialrCovcomp1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 5, .countError = "Input argument error.\n"},
    .files = {
        .openFailures = {
            .data = "Can't Open This Data File. Quit Analysis!\n",
            .model = "Can't Open *.mat File. Quit Analysis!\n",
            .trait = "Can't Open *.dat File. Quit Analysis!\n",
        },
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".CRR",
        .manyFixedLevelsReportExtension = ".CFR",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile},
        .failureStream = MessageStream::Output,
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4, &chain::kEmptyTraitFile, &chain::kCellEstimates,
                         &chain::kCrossEstimates1},
    },
    .texts = {.jackLine = "Jac %d / %d\n", .timeLine = kCovarianceTimeLine, .timeLineOnConsole = true},
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kTrialrCovcomp1CAnalysis); },
};

namespace programs {
// The program object is built at the first call, and later calls return the same one. It is built
// from the row above, so no static initialiser elsewhere should call this before that row is set
// up.
const ConsoleProgram& trialr_covcomp1C() {
  static const EngineProgram program(kTrialrCovcomp1C);
  return program;
}
}  // namespace programs

}  // namespace marl
