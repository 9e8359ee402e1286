// trialr_varcomp1C: variance components of the random terms of a variety
// trial (variety, year, location, their interactions, blocks) by MINQUE(1)
// for every trait, jackknife standard errors over groups of consecutive
// records, shares of the phenotypic variance, predicted effects of every
// level and the mean of every fixed level.
//
// Leaves the cell estimates (of the full data and of every sample)
// for trialr_covcomp1C, and its scratch files, in the working folder.

#include "engines/common/data_file.h"
#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
    .inverseSkipThreshold = 1e-10,
    .inverseAddsFixedLevels = true,
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Var,
    .incidenceTraces = true,
    .sums = {.inverse = SumWidth::Float, .factorQuad = SumWidth::Float, .errorQuadInMemory = SumWidth::Float},
};

}  // namespace

const VarianceProgram kTrialrVarcomp1CAnalysis{
    .method = makeTrialMethod,
    .files = {.estimates = &chain::kCellEstimates, .predictions = &chain::kPredictions},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
    },
};

const EngineRow kTrialrVarcomp1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 5, .countError = "Input arguments error.\n"},
    .files = {
        .rewritesTraitFile = true,
        .openFailures = kTrialOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".VRR",
        .manyFixedLevelsReportExtension = ".VFR",
        .reportOpenFailure = kTrialReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kCellEstimates, &chain::kPredictions},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
    },
    .texts = {.jackLine = "Jac %d / %d\n", .timeLine = kVarianceTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kTrialrVarcomp1CAnalysis); },
};

namespace programs {
const ConsoleProgram& trialr_varcomp1C() {
  static const EngineProgram program(kTrialrVarcomp1C);
  return program;
}
}  // namespace programs

}  // namespace marl
