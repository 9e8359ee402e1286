// hetero0C: heterosis of every cross of a seed model with the variance and
// covariance components by MINQUE(0/1), predicted genetic effects, genetic
// advance and heritabilities, standard errors from a jackknife over groups
// of consecutive records (the cell jackknife).
//
// Rewrites the cell estimates (the estimates of the full data and of every
// sample) and leaves it for the covariance engine of the chain.

#include "engines/heterosis/heterosis.h"
#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Matrix,
    .resetPriors = true,
};

}  // namespace

const HeterosisTexts kHetero0CTexts{
    .title = "\nGenetic Analysis of %d Trait, %s, for %s\n",
    .componentHeading = "\nVar Comp, Estimate,  S. E. , P-value of One Tail t-test\n",
    .predictorHeading = "\nGenetic Predictor,  S. E. , P-value of Two Tail t-test \n",
};

const VarianceProgram kHetero0CAnalysis{
    .method = makeHeterosisMethod,
    .files = {
        .estimates = &chain::kCellEstimates,
        .predictions = &chain::kCellPredictions,
        .createdLine = "\n Trait File has been oppened ! \n",
        .createFailure = "Can't Open File For %s. Quit Analysis! ",
    },
    .console = {
        .modelSizeLine = kModelSizeLine,
        .modelSizeStream = MessageStream::Error,
        .dataEndStream = MessageStream::Error,
    },
    .traitsFromTraitFile = true,
    .minque01 = {.componentRules = kHeterosisComponentRules, .printsLastIncidence = true},
    .heterosis = {.texts = &kHetero0CTexts},
};

const EngineRow kHetero0C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 10, .countError = "Input argument error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".PRE",
        .reportOpenFailure = kHeterosisReportOpenFailure,
    },
    .scratch = minque01CellScratch(),
    .texts = {
        .jackLine = "Jac %d / %d\n",
        .timeLine = kVarianceTimeLine,
        .timeLineOnConsole = true,
        .consoleTimeLine = kVarianceTimeLine.english,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero0CAnalysis); },
};

namespace programs {
const ConsoleProgram& hetero0C() {
  static const EngineProgram program(kHetero0C);
  return program;
}
}  // namespace programs

}  // namespace marl
