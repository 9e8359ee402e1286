// locusgxe: variance components of QTL data by MINQUE with every prior 1
// (line, line by environment, environment, block and error, as the QTL
// model has them), their shares of the phenotypic variance and the
// predicted line and line-by-environment effects of every trait of the QTL
// table, in the tab-separated report ".Pre". No jackknife: the variance
// matrix, the projection and the MINQUE matrix are prepared once for all
// traits.

#include "engines/variance/qtl_gxe_analysis.h"
#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8},
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .errorErrorTraces = SumWidth::Float},
};

}  // namespace

const EngineRow kLocusgxe{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = 4, .countError = "Input arguments error.\n"},
    .files = {
        .rewritesTraitFile = true,
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".Pre",
        .reportOpenFailure = "Can't Open *.Pre File. Quit Analysis! \n",
    },
    .scratch = {
        .created = {&chain::kRows2, &chain::kBlocks4},
        .failureStream = MessageStream::Output,
        .createFailure = "Can't Open Matrix File. Quit Analysis! ",
        .fullRows = &chain::kRows2,
        .fullBlocks = &chain::kBlocks4,
        .removedAtEnd = {&chain::kRows2, &chain::kBlocks4},
    },
    .texts = {.jackLine = ""},
    .makeAnalysis = [](const EngineRow&) { return makeQtlGxeAnalysis(); },
};

namespace programs {
const ConsoleProgram& locusgxe() {
  static const EngineProgram program(kLocusgxe);
  return program;
}
}  // namespace programs

}  // namespace marl
