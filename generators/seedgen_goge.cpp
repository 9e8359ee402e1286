// seedgen_goge: the seed model generator with embryo and endosperm effects (GoGe).
#include "generators/common/seed_models.h"

namespace {

using namespace marl::gen;

// Describes a seed model with embryo and endosperm effects but no cytoplasm or maternal term, with
// both text encodings set to Gbk, and serves it as one generator built on first use.
constexpr marl::ProgramProfile kProfile{.fatalEncoding = marl::TextEncoding::Gbk,
                                        .textEncoding = marl::TextEncoding::Gbk};

// Indices into .terms, so the two orders must agree.
constexpr int Ao = 0, Do = 1, Ae = 2, De = 3;

// With no maternal term, De is the check term; a code 1 seed loads its pair level in Do with 1 and
// in De with 2.
CropProgram embryoEndosperm() {
  return checkedSeedProgram({
      .profile = &kProfile,
      .modelCode = 1,
      .terms = {{"Ao", "AoE", LevelSet::Parents},
                {"Do", "DoE", LevelSet::PairLevels},
                {"Ae", "AeE", LevelSet::Parents},
                {"De", "DeE", LevelSet::PairLevels}},
      .columns = {.embryoAdditive = Ao, .embryoDominance = Do, .endospermAdditive = Ae, .endospermDominance = De},
      .covarianceLabels = {"Ao.Ae", "Do.De", "AoE.AeE", "DoE.DeE"},
      .pairTerm = Do,
      .checkTerm = De,
      .completionChinese = {"\n 电脑运算已完毕. \n", CropProgram::kCloseChinese},
  });
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& seedgen_goge() {
  static const gen::CropGenerator program(embryoEndosperm());
  return program;
}
}  // namespace marl::programs
