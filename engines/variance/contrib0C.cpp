// contrib0C: the contribution of component traits to a final trait in the
// seed models (MINQUE(0/1) family, cell jackknife). The data are the
// conditional data file on the final trait: trait 1 is the final trait f,
// every later one f conditioned on a component trait. The report ("C.VAR")
// gives each conditional trait's components and their contributions to f,
// contributed genetic predictors and a contrast between two groups of
// varieties read from standard input.
//
// Keeps its six scratch files; the cell estimate file holds the final trait's
// estimates of the full data and of every sample.

#include "engines/variance/contribution.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueFlushed},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .projection = SumWidth::Float, .uqRows = SumWidth::Float,
             .factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float, .factorQuad = SumWidth::Float,
             .errorQuadInMemory = SumWidth::Float},
};

}  // namespace

const ContributionForm kContrib0CForm{
    .head = kMinque01Head,
    .printsModelLines = true,
    .simulationPrompt = "\n\n Number of Iterations for Simulation =",
    .scratchLine = "\n Trait File has been oppened ! \n",
    .scratchFailure = "Can't Open File For %s. Quit Analysis! ",
    .readsContrasts = true,
    .writesEstimateLines = true,
    .clampsRandomEstimates = true,
    .untestedContribution = "(%d): %s Var, NO, NO, NO,\n ",
};

const EngineRow kContrib0C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = "C.VAR",
        .reportOpenFailure = "Can't Open *C.VAR File. Quit Analysis! ",
    },
    .scratch = {.fullRows = &chain::kRows3, .sampleRows = &chain::kRows4},
    .texts = {.jackLine = "Jac %d / %d:  ", .timeLine = kVarianceTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeContributionAnalysis(kContrib0CForm); },
};

namespace programs {
const ConsoleProgram& contrib0C() {
  static const EngineProgram program(kContrib0C);
  return program;
}
}  // namespace programs

}  // namespace marl
