// locuscond1: conditional traits of QTL data by step. With step s (argument
// 5), trait i + s of the QTL table is conditioned on trait i: the part of it
// that the random effects of trait i predict is removed, from the MINQUE
// estimates of the pair with all priors 1. Writes the conditional data file
// (".COS", the table's own design titles, tabs, lines ending in " ;").

#include "engines/conditional/conditional_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed},
    .inverseSkipThreshold = 1e-10,
    .builder = MinqueBuilder::Var,
};

}  // namespace

const ConditionalProgram kLocuscond1Analysis =
    qtlConditionalProgram(Pairing::ByStep, kLocuscond1File, "\nEstimation %d for %s|%s\n",
                          "\n\n Total size = %d, Fixed effect = %d, Random factor = %d\n");

const EngineRow kLocuscond1 = conditionalRow({
    .profile = kProfile,
    .policy = kPolicy,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kLocuscond1Analysis); },
    .requiredArguments = 5,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = kEndedOpenFailures,
});

namespace programs {
const ConsoleProgram& locuscond1() {
  static const EngineProgram program(kLocuscond1);
  return program;
}
}  // namespace programs

}  // namespace marl
