// hetero1R: heterosis of every cross of a diallel model with the variance
// components by MINQUE(1), standard errors from a jackknife over blocks.
//
// Takes the MINQUE rows of the full data and of every block sample from
// block scratch files when the variance engine of the chain left them with
// its block estimates for this run (else prepares them), rewrites the block
// estimates and leaves all five for the covariance engine of the chain.

#include "engines/heterosis/diallel_heterosis.h"
#include "engines/heterosis/heterosis.h"
#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .matDone = true,
};

}  // namespace

const VarianceProgram kHetero1RAnalysis{
    .method = makeDiallelHeterosisMethod,
    .files = {.estimates = &chain::kBlockEstimates},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .modelSizeStream = MessageStream::Output,
        .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
        .traitCountPrompt = kDiallelTraitCountPrompt,
    },
    .traitsFromTraitFile = true,
};

const EngineRow kHetero1R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 10, .countError = "Input arguments error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".PRE",
        .reportOpenFailure = kHeterosisReportOpenFailure,
    },
    .scratch = heterosisBlockScratch(&chain::kBlockEstimates),
    .texts = {
        .jackLine = "Jac for location %d and block %d\n",
        .timeLine = kVarianceTimeLine,
        .timeLineOnConsole = true,
        .consoleTimeLine = kVarianceTimeLine.english,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero1RAnalysis); },
};

namespace programs {
const ConsoleProgram& hetero1R() {
  static const EngineProgram program(kHetero1R);
  return program;
}
}  // namespace programs

}  // namespace marl
