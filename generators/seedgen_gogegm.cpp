// seedgen_gogegm: the seed model generator with embryo and endosperm effects
// and maternal genotype (GoGeGm).
#include "generators/common/seed_models.h"

namespace {

using namespace marl::gen;

// Describes a seed model with embryo, endosperm and maternal effects but no cytoplasm column, and
// turns it into one generator that lives in a static from the first call on.
constexpr marl::ProgramProfile kProfile{};

// Each value is the term's place in .terms; a term inserted there shifts those after it.
constexpr int Ao = 0, Do = 1, Ae = 2, De = 3, Am = 4, Dm = 5;

// The shared labels read A.Am, D.Dm, AE.AmE and DE.DmE although the terms here are Ao and Do; the
// expected model files contain them in that form.
CropProgram embryoEndospermMaternalGenotype() {
  return checkedSeedProgram({
      .profile = &kProfile,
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

namespace marl::programs {
const ConsoleProgram& seedgen_gogegm() {
  static const gen::CropGenerator program(embryoEndospermMaternalGenotype());
  return program;
}
}  // namespace marl::programs
