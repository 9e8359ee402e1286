// trialgen_treat: the variety-by-treatment trial (Treat) model generator,
// variety, treatment and their interaction fixed.
#include "generators/common/design_templates.h"
#include "generators/common/trial_generator.h"

namespace {

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{.fatal = nullptr, .fatalEncoding = marl::TextEncoding::Gbk,
                                       .textEncoding = marl::TextEncoding::Gbk};

// No genotypeSwitch is named here, so it keeps its default and the model code is given as a plain
// 2. Entries must stay in the member order of TrialProgram.
const TrialProgram kTreat{
    .profile = &kProfile,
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

namespace marl::programs {
// The local static is initialized once, even if several threads make the first call together.
const ConsoleProgram& trialgen_treat() {
  static const gen::TrialGenerator program(kTreat);
  return program;
}
}  // namespace marl::programs
