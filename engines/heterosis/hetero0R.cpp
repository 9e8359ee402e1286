// hetero0R: heterosis of every cross of a seed model with the variance and
// covariance components by MINQUE(0/1), predicted genetic effects, genetic
// advance and heritabilities, standard errors from a jackknife over blocks.
//
// Takes the MINQUE rows of the full data and of every block sample from
// block scratch files when an earlier engine of the chain left them for this
// run (else prepares them), rewrites the block estimates and leaves all
// five for the covariance engine of the chain.

#include "engines/heterosis/heterosis.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/fatal.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatal = &kTwoBlankTrailer};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Matrix,
};

}  // namespace

const HeterosisTexts kHetero0RTexts{
    .title = "\nGenetic Analysis of %d Trait, %s, for %s \n",
    .componentHeading = "\nVar Comp, Estimate,  S. E. , P-value of One Tail t-test \n",
    .predictorHeading = "\nGenetic Predictor,  S. E., P-value of Two Tail t-test \n",
};

const VarianceProgram kHetero0RAnalysis{
    .method = makeHeterosisMethod,
    .files = {.estimates = &chain::kBlockEstimates},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .modelSizeStream = MessageStream::Output,
        .traitLine = "Trait {trait} is {title}:  Y1={first}, Y{n} ={last}\n",
    },
    .traitsFromTraitFile = true,
    .minque01 = {
        .componentRules = kHeterosisComponentRules,
        .clampsVariances = true,
        .predictsTrailingTerms = false,
        .printsLastIncidence = true,
    },
    .heterosis = {.texts = &kHetero0RTexts},
};

const EngineRow kHetero0R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 10, .countError = "Input argument error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".PRE",
        .reportOpenFailure = kHeterosisReportOpenFailure,
    },
    .scratch = heterosisBlockScratch(),
    .texts = {
        .jackLine = "Jac for locations %d and blocks %d\n",
        .timeLine = kVarianceTimeLine,
        .timeLineOnConsole = true,
        .consoleTimeLine = kVarianceTimeLine.english,
        .blockMismatchStream = MessageStream::Output,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero0RAnalysis); },
};

namespace programs {
const ConsoleProgram& hetero0R() {
  static const EngineProgram program(kHetero0R);
  return program;
}
}  // namespace programs

}  // namespace marl
