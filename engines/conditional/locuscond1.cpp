// locuscond1: conditional traits of QTL data by step. With step s (argument
// 5), trait i + s of the QTL table is conditioned on trait i: the part of it
// that the random effects of trait i predict is removed, from the MINQUE
// estimates of the pair with all priors 1. Writes the conditional data file
// (".COS", the table's own design titles, tabs, lines ending in " ;").

#include "conditional_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ConditionalProgram kLocuscond1Analysis =
    qtlConditionalProgram(Pairing::ByStep, kLocuscond1File, "\nEstimation %d for %s|%s\n",
                          "\n\n Total size = %d, Fixed effect = %d, Random factor = %d\n");

const EngineRow kLocuscond1 = conditionalRow({
    .profile = profiles::locuscond1,
    .policy = policies::locuscond1,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kLocuscond1Analysis); },
    .chain = ChainForm::Qtl,
    .requiredArguments = 5,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = kEndedOpenFailures,
});

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kLocuscond1, argc, argv); }
