// vcomp1R: variance components of every trait by MINQUE(1), predicted
// genetic effects and standard errors from a jackknife over blocks (one
// sample per block of the last random term), and the variance report.
//
// Leaves its block scratch files (the MINQUE rows and blocks of the full
// data and of every sample) and the block estimates for
// the heterosis and covariance engines of the chain.

#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .projection = SumWidth::Float, .factorTraces = SumWidth::Float,
             .factorErrorTraces = SumWidth::Float, .covTraces = SumWidth::Float,
             .errorErrorTraces = SumWidth::Float, .factorQuad = SumWidth::Float},
};

}  // namespace

const VarianceProgram kVcomp1RAnalysis{
    .method = makeMinque1Method,
    .files = {.estimates = &chain::kBlockEstimates},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .dataEndStream = MessageStream::Error,
        .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
    },
    .minque1 = {.user = "Public Users", .lupZeroesNonPositive = false},
};

const EngineRow kVcomp1R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input arguments error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".VAR",
        .reportOpenFailure = kVarianceReportOpenFailure,
    },
    .scratch = blockVarianceScratch("\n File oppened for %d ( write & read )  file.\n", nullptr),
    .texts = {.jackLine = "Jac for environment %d and block %d\n", .timeLine = kVarianceTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp1RAnalysis); },
};

namespace programs {
const ConsoleProgram& vcomp1R() {
  static const EngineProgram program(kVcomp1R);
  return program;
}
}  // namespace programs

}  // namespace marl
