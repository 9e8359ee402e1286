// trialgen_rtest: the variety trial (TestR) model generator, genotype fixed
// or random by argument 3.
#include "design_templates.h"
#include "program_profiles.h"
#include "trial_generator.h"

namespace {

using namespace marl::gen;

const TrialProgram kTestR{
    .profile = &marl::profiles::trialgen_rtest,
    .design = TrialDesign::Test,
    .dialect = TrialDialect::Random,
    .genotypeSwitch = true,
    .modelCodeIsGenotypeSwitch = true,
    .requiredArguments = 5,
    .argumentError = "Input arguments error.\n",
    .writeTemplate = writeTrialTemplate,
    .askFixedEffectValues = false,
};

}  // namespace

int main(int argc, char** argv) { return runTrialGenerator(kTestR, argc, argv); }
