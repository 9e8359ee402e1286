// seedgen_emb3n: the seed model generator with embryo (diploid) and endosperm
// (triploid) effects, cytoplasm and maternal genotype (GoCGm(3n)).
#include "generators/common/seed_models.h"

namespace {

using namespace marl::gen;

// Describes a seed model that carries embryo, endosperm, cytoplasm and maternal effects side by
// side, passes it through checkedSeedProgram and keeps the resulting generator in a static built
// on first use.
constexpr marl::ProgramProfile kProfile{};

// Must match the order of .terms, since .columns, pairTerm and checkTerm address terms by
// position.
constexpr int Ad = 0, Dd = 1, At = 2, Dt = 3, C = 4, Am = 5, Dm = 6;

// Pairs are listed from the filled levels of Dd and then looked up in Dm. An F1 seed 1*2 of code 1
// fills Dd at the pair but Dm at parent 1, so the pair is reported unless another record fills it.
CropProgram embryoEndospermMaternal() {
  return checkedSeedProgram({
      .profile = &kProfile,
      .modelCode = 1,
      .terms = {{"Ad", "AdE", LevelSet::Parents},
                {"Dd", "DdE", LevelSet::PairLevels},
                {"At", "AtE", LevelSet::Parents},
                {"Dt", "DtE", LevelSet::PairLevels},
                {"C", "CE", LevelSet::Parents},
                {"Am", "AmE", LevelSet::Parents},
                {"Dm", "DmE", LevelSet::PairLevels}},
      .columns = {.embryoAdditive = Ad,
                  .embryoDominance = Dd,
                  .endospermAdditive = At,
                  .endospermDominance = Dt,
                  .cytoplasm = C,
                  .maternalAdditive = Am,
                  .maternalDominance = Dm},
      .covarianceLabels = {"Ad.Am", "Dd.Dm", "AdE.AmE", "DdE.DmE"},
      .pairTerm = Dd,
      .checkTerm = Dm,
      .completionChinese = {"\n 电脑运算已完毕. \n", CropProgram::kCloseChinese},
  });
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& seedgen_emb3n() {
  static const gen::CropGenerator program(embryoEndospermMaternal());
  return program;
}
}  // namespace marl::programs
