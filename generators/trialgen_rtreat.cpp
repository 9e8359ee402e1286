// trialgen_rtreat: the variety-by-treatment trial (TreatR) model generator,
// genotype fixed or random by argument 3.
#include "program_profiles.h"
#include "trial_generator.h"

namespace {

using namespace marl::gen;

const TrialProgram kTreatR{
    .profile = &marl::profiles::trialgen_rtreat,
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

int main(int argc, char** argv) { return runTrialGenerator(kTreatR, argc, argv); }
