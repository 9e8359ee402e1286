// vcomp1C: variance components of every trait by MINQUE(1), predicted
// genetic effects, standard errors from a jackknife over groups of
// consecutive records (the cell jackknife), and the variance report.
//
// Leaves the cell estimates (of the full data and of every sample) for the
// covariance engine of the chain.

#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .report = SvdReport::Log},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .projection = SumWidth::Float, .uqRows = SumWidth::Float,
             .factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float, .factorQuad = SumWidth::Float,
             .errorQuadInMemory = SumWidth::Float},
};

}  // namespace

const VarianceProgram kVcomp1CAnalysis{
    .method = makeMinque1Method,
    .files = {.estimates = &chain::kCellEstimates, .predictions = &chain::kPredictions},
    .console = {.traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n"},
};

const EngineRow kVcomp1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input arguments error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".VAR",
        .reportOpenFailure = kVarianceReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kCellEstimates, &chain::kPredictions},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
        .removedAtEnd = {&chain::kRows3, &chain::kRows4, &chain::kPredictions},
    },
    .texts = {.jackLine = "Jac %d / %d  \n", .timeLine = kVarianceTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp1CAnalysis); },
};

namespace programs {
const ConsoleProgram& vcomp1C() {
  static const EngineProgram program(kVcomp1C);
  return program;
}
}  // namespace programs

}  // namespace marl
