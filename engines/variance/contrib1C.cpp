// contrib1C: the contribution of component traits to a final trait in the
// agronomy and animal models (MINQUE(1) family, cell jackknife). The data
// are the conditional data file on the final trait: trait 1 is the final
// trait f, every later one f conditioned on a component trait. The report
// ("C.VAR") gives each conditional trait's components and their
// contributions to f and the contributed genetic predictors; its contrast
// lines stand at 0 (no contrast is asked for).
//
// Keeps its six scratch files; the cell estimate file holds the final trait's
// estimates of the full data and of every sample.

#include "engines/variance/contribution.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8, .report = SvdReport::Log},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .projection = SumWidth::Float, .uqRows = SumWidth::Float,
             .factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float, .factorQuad = SumWidth::Float,
             .errorQuadInMemory = SumWidth::Float},
};

}  // namespace

const ContributionForm kContrib1CForm{
    .minque1Model = true,
    .head = kMinque1Head,
    .dataEndStream = MessageStream::Output,
    .simulationPrompt = "\n\n Input Iteration Number for Simulation = ",
    .scratchFailure = "Can't Open Matrix File. Quit Analysis!\n",
    .againstFinalStart = true,
    .untestedContribution = "(%d): %s Var, N/A, N/A, N/A,\n ",
};

const EngineRow kContrib1C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input arguments error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .openFailures = kEndedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = "C.VAR",
        .reportOpenFailure = "Can't Open *C.VAR File. Quit Analysis!\n",
    },
    .scratch = {.fullRows = &chain::kRows3, .sampleRows = &chain::kRows4},
    .texts = {.jackLine = "Jac %d / %d\n", .timeLine = kVarianceTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeContributionAnalysis(kContrib1CForm); },
};

namespace programs {
const ConsoleProgram& contrib1C() {
  static const EngineProgram program(kContrib1C);
  return program;
}
}  // namespace programs

}  // namespace marl
