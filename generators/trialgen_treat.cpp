// trialgen_treat: the variety-by-treatment trial (Treat) model generator,
// variety, treatment and their interaction fixed.
#include "design_templates.h"
#include "program_profiles.h"
#include "trial_generator.h"

namespace {

using namespace marl::gen;

const TrialProgram kTreat{
    .profile = &marl::profiles::trialgen_treat,
    .design = TrialDesign::Treat,
    .dialect = TrialDialect::Fixed,
    .modelCode = 2,
    .requiredArguments = 4,
    .writeTemplate = writeTrialTemplate,
    .errorPriorPrompt = " Var <ml> =  ",
    .listsFourWayTerm = true,
    .completionNamesTraitFile = true,
};

}  // namespace

int main(int argc, char** argv) { return runTrialGenerator(kTreat, argc, argv); }
