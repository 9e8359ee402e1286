// condit0F: conditional traits of the seed models on the final trait: the last
// trait T is conditioned on every other trait i = 1..T - 1 (argument 9 is not
// used), otherwise as condit0. Writes the conditional data file (".COF")
// that the chain's later engines analyse.

#include "engines/conditional/conditional_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Matrix,
    .sums = {.inverse = SumWidth::Float, .factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .factorCrossQuad = SumWidth::Float},
};

}  // namespace

const ConditionalProgram kCondit0FAnalysis = seedConditionalProgram(Pairing::OnLastTrait);

const EngineRow kCondit0F = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COF",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit0FAnalysis); },
});

namespace programs {
const ConsoleProgram& condit0F() {
  static const EngineProgram program(kCondit0F);
  return program;
}
}  // namespace programs

}  // namespace marl
