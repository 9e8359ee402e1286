// condit0F: conditional traits of the seed models on the final trait: the last
// trait T is conditioned on every other trait i = 1..T - 1 (argument 9 is not
// used), otherwise as condit0. Writes the conditional data file (".COF")
// that the chain's later engines analyse.

#include "conditional_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ConditionalProgram kCondit0FAnalysis = seedConditionalProgram(Pairing::OnLastTrait);

const EngineRow kCondit0F = conditionalRow({
    .profile = profiles::condit0F,
    .policy = policies::condit0F,
    .outputExtension = ".COF",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit0FAnalysis); },
});

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCondit0F, argc, argv); }
