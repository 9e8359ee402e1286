// condit1: conditional traits of the agronomy and animal models (MINQUE(1))
// by step. With step s, trait i + s is conditioned on trait i (i = 1..T - s):
// the part of it that the random effects of trait i predict is removed, from
// the MINQUE estimates of the pair with all priors 1 (every negative estimate
// of the conditioning trait 0, an error estimate of exactly 0 a twentieth of
// the sum). Writes the tab-separated conditional data file (".COS") that
// the chain's later engines analyse.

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

const ConditionalProgram kCondit1Analysis{
    .pairing = Pairing::ByStep,
    .rules = kCondit1PairRules,
    .file = kCondit1File,
};

const EngineRow kCondit1 = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit1Analysis); },
    .requiredArguments = 9,
    .argumentCountError = "Input agruments error.\n",
    .openFailures = {},
    .scratchFailure = "Can't Open Matrix File. Quit Analysis! \n",
});

namespace programs {
const ConsoleProgram& condit1() {
  static const EngineProgram program(kCondit1);
  return program;
}
}  // namespace programs

}  // namespace marl
