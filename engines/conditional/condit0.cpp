// condit0: conditional traits of the seed models by step. With step s, trait
// i + s is conditioned on trait i (i = 1..T - s): the part of it that the
// random effects of trait i predict is removed, from the MINQUE estimates of
// the pair with all priors 1 and, with argument 8, the covariance components
// between paired terms. Writes the conditional data file (".COS") that the
// chain's later engines analyse.

#include "conditional_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ConditionalProgram kCondit0Analysis = seedConditionalProgram(Pairing::ByStep);

const EngineRow kCondit0 = conditionalRow({
    .profile = profiles::condit0,
    .policy = policies::condit0,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit0Analysis); },
});

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCondit0, argc, argv); }
