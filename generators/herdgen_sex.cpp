// herdgen_sex: the animal Sex model generator.
#include "generators/common/animal_models.h"

namespace {

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{};

constexpr int A = 0;
constexpr int D = 1;
constexpr int As = 2;
constexpr int M = 3;

CropProgram sex() {
  // M carries the pair levels only when generation codes of 2 and above occur.
  const std::vector<CodeRow> maternal = {
      {{0, 1, 5}, {{M, Slot::I, 1}}},
      {{2, 3, 4}, {{M, Slot::IJ, 1}}},
      {{6}, {{M, Slot::J, 1}}},
  };
  return animalProgram(kProfile,
                       {{"A", "AE", LevelSet::Parents},
                        {"D", "DE", LevelSet::PairLevels},
                        {"As", "AsE", LevelSet::SexParents},
                        {"M", "ME", LevelSet::Maternal}},
                       joinCodeTables({additiveDominanceRows(A, D), sexAdditiveRows(As, Slot::I), maternal}));
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& herdgen_sex() {
  static const gen::CropGenerator program(sex());
  return program;
}
}  // namespace marl::programs
