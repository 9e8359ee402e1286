// seedgen_gogegm: the seed model generator with embryo and endosperm effects
// and maternal genotype (GoGeGm).
#include "program_profiles.h"
#include "seed_models.h"

namespace {

using namespace marl::gen;

constexpr int Ao = 0, Do = 1, Ae = 2, De = 3, Am = 4, Dm = 5;

CropProgram embryoEndospermMaternalGenotype() {
  return checkedSeedProgram({
      .profile = &marl::profiles::seedgen_gogegm,
      .modelCode = 0,
      .terms = {{"Ao", "AoE", LevelSet::Parents},
                {"Do", "DoE", LevelSet::PairLevels},
                {"Ae", "AeE", LevelSet::Parents},
                {"De", "DeE", LevelSet::PairLevels},
                {"Am", "AmE", LevelSet::Parents},
                {"Dm", "DmE", LevelSet::PairLevels}},
      .columns = {.embryoAdditive = Ao,
                  .embryoDominance = Do,
                  .endospermAdditive = Ae,
                  .endospermDominance = De,
                  .maternalAdditive = Am,
                  .maternalDominance = Dm},
      .covarianceLabels = kMaternalCovarianceLabels,
      .pairTerm = Do,
      .checkTerm = Dm,
      .errorPriorPrompt = " Var <ml> =  ",
  });
}

}  // namespace

int main(int argc, char** argv) { return runCropGenerator(embryoEndospermMaternalGenotype(), argc, argv); }
