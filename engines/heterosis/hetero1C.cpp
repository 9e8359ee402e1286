// hetero1C: heterosis of every cross of a diallel model with the variance
// components by MINQUE(1), standard errors from a jackknife over groups of
// consecutive records (the cell jackknife).
//
// Leaves its estimates (of the full data and of every sample) in the block
// engines' full-data block file and an empty block estimate file.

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
};

}  // namespace

const VarianceProgram kHetero1CAnalysis{
    .method = makeDiallelHeterosisMethod,
    .files = {.estimates = &chain::kHeterosisEstimates, .predictions = &chain::kHeterosisPredictions},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .modelSizeStream = MessageStream::Output,
        .traitLine = " Trait {trait} is {title}. \n",
        .traitLineStream = MessageStream::Output,
        .traitCountPrompt = kDiallelTraitCountPrompt,
    },
    .traitsFromTraitFile = true,
    .heterosis = {.diallelSectionEnd = "\n\n"},
};

const EngineRow kHetero1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 10, .countError = "Input arguments error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".PRE",
        .reportOpenFailure = kHeterosisReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3, &chain::kHeterosisEstimates, &chain::kHeterosisPredictions,
                    &chain::kEmptyBlockEstimates},
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kHeterosisPredictions},
    },
    .texts = {
        .jackLine = "Jac %d / %d:  \n",
        .timeLine = kVarianceTimeLine,
        .timeLineOnConsole = true,
        .consoleTimeLine = kVarianceTimeLine.english,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero1CAnalysis); },
};

namespace programs {
const ConsoleProgram& hetero1C() {
  static const EngineProgram program(kHetero1C);
  return program;
}
}  // namespace programs

}  // namespace marl
