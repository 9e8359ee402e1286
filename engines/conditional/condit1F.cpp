// condit1F: conditional traits of the agronomy and animal models (MINQUE(1))
// on the final trait: the last trait T is conditioned on every other trait
// i = 1..T - 1 (argument 9 is not used), otherwise as condit1 but without
// its zero-error rule. Writes the conditional data file (".COF") that the
// chain's contribution engine analyses.

#include "engines/conditional/conditional_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
    .sums = {.inverse = SumWidth::Float, .factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float,
             .factorCrossQuad = SumWidth::Float, .errorCrossQuad = SumWidth::Float},
};

}  // namespace

const ConditionalProgram kCondit1FAnalysis{
    .pairing = Pairing::OnLastTrait,
    .rules = kCondit1FPairRules,
    .file = kCondit1FFile,
};

const EngineRow kCondit1F = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COF",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit1FAnalysis); },
    .requiredArguments = 9,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = {},
    .scratchFailure = "Can't Open Matrix File. Quit Analysis! \n",
});

namespace programs {
const ConsoleProgram& condit1F() {
  static const EngineProgram program(kCondit1F);
  return program;
}
}  // namespace programs

}  // namespace marl
