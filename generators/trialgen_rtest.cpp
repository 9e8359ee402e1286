// trialgen_rtest: the variety trial (TestR) model generator, genotype fixed
// or random by argument 3.
#include "generators/common/design_templates.h"
#include "generators/common/trial_generator.h"
#include "run_support/fatal.h"

namespace {

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{.fatal = &marl::kUnixTrailer};

const TrialProgram kTestR{
    .profile = &kProfile,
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

namespace marl::programs {
const ConsoleProgram& trialgen_rtest() {
  static const gen::TrialGenerator program(kTestR);
  return program;
}
}  // namespace marl::programs
