// trialgen_test: the variety trial (Test) model generator, variety fixed.
#include "design_templates.h"
#include "program_profiles.h"
#include "trial_generator.h"

namespace {

using namespace marl::gen;

const TrialProgram kTest{
    .profile = &marl::profiles::trialgen_test,
    .design = TrialDesign::Test,
    .dialect = TrialDialect::Fixed,
    .modelCode = 1,
    .writeTemplate = writeTrialTemplate,
};

}  // namespace

int main(int argc, char** argv) { return runTrialGenerator(kTest, argc, argv); }
