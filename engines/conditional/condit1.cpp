// condit1: conditional traits of the agronomy and animal models (MINQUE(1))
// by step. With step s, trait i + s is conditioned on trait i (i = 1..T - s):
// the part of it that the random effects of trait i predict is removed, from
// the MINQUE estimates of the pair with all priors 1 (every negative estimate
// of the conditioning trait 0, an error estimate of exactly 0 a twentieth of
// the sum). Writes the tab-separated conditional data file (".COS") that
// the chain's later engines analyse.

#include "conditional_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ConditionalProgram kCondit1Analysis{
    .pairing = Pairing::ByStep,
    .rules = kCondit1PairRules,
    .file = kCondit1File,
};

const EngineRow kCondit1 = conditionalRow({
    .profile = profiles::condit1,
    .policy = policies::condit1,
    .outputExtension = ".COS",
    .makeAnalysis = [](const EngineRow&) { return makeConditionalAnalysis(kCondit1Analysis); },
    .requiredArguments = 9,
    .argumentCountError = "Input agruments error.\n",
    .openFailures = {},
    .scratchFailure = "Can't Open Matrix File. Quit Analysis! \n",
});

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCondit1, argc, argv); }
