// condit0: conditional traits of the seed models by step. With step s, trait
// i + s is conditioned on trait i (i = 1..T - s): the part of it that the
// random effects of trait i predict is removed, from the MINQUE estimates of
// the pair with all priors 1 and, with argument 8, the covariance components
// between paired terms. Writes the conditional data file (".COS") that the
// chain's later engines analyse.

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

const ConditionalProgram kCondit0Analysis = seedConditionalProgram(Pairing::ByStep);

const EngineRow kCondit0 = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit0Analysis); },
});

namespace programs {
const ConsoleProgram& condit0() {
  static const EngineProgram program(kCondit0);
  return program;
}
}  // namespace programs

}  // namespace marl
