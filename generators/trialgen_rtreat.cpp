// trialgen_rtreat: the variety-by-treatment trial (TreatR) model generator,
// genotype fixed or random by argument 3.
#include "generators/common/trial_generator.h"

namespace {

using namespace marl::gen;

// Constant at namespace scope, so its address can be stored in kTreatR below and stays valid for
// the whole run.
constexpr marl::ProgramProfile kProfile{.fatal = nullptr};

// Designated initializers must keep the order in which TrialProgram declares its members, so a new
// setting goes in at its declared place. Members not named here take their defaults.
const TrialProgram kTreatR{
    .profile = &kProfile,
    .design = TrialDesign::Treat,
    .dialect = TrialDialect::Random,
    .genotypeSwitch = true,
    .modelCode = 2,
    .requiredArguments = 5,
    .argumentError = "Input arguments error.\n",
    .files = {.opened = nullptr,
              .modelOpenFailure = {"Can't Open *.mat File. Quit Analysis!", "无法打开 *.mat 文件. 退出分析!"},
              .traitOpenFailure = {"Can't Open *.dat File. Quit Analysis!", "无法打开 *.dat 文件. 退出分析!"},
              .missingDataFile = marl::FaultText{"Can't Open This Data File. Quit Analysis!",
                                                 "无法打开该数据文件. 退出分析!"}},
    .errorPriorPrompt = " Var <ml> =  ",
    .completionNamesTraitFile = true,
};

}  // namespace

namespace marl::programs {
// The generator is built on the first call, and later calls return the same object.
const ConsoleProgram& trialgen_rtreat() {
  static const gen::TrialGenerator program(kTreatR);
  return program;
}
}  // namespace marl::programs
