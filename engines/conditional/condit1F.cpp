// condit1F: conditional traits of the agronomy and animal models (MINQUE(1))
// on the final trait: the last trait T is conditioned on every other trait
// i = 1..T - 1 (argument 9 is not used), otherwise as condit1 but without
// its zero-error rule. Writes the conditional data file (".COF") that the
// chain's contribution engine analyses.

#include "conditional_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ConditionalProgram kCondit1FAnalysis{
    .pairing = Pairing::OnLastTrait,
    .rules = kCondit1FPairRules,
    .file = kCondit1FFile,
};

const EngineRow kCondit1F = conditionalRow({
    .profile = profiles::condit1F,
    .policy = policies::condit1F,
    .outputExtension = ".COF",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit1FAnalysis); },
    .requiredArguments = 9,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = {},
    .scratchFailure = "Can't Open Matrix File. Quit Analysis! \n",
});

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCondit1F, argc, argv); }
