// herdgen_sexm: the animal SexM model generator.
#include "generators/common/animal_models.h"

namespace {

using namespace marl::gen;

// Describes a five-term model: the local table weights Am and Dm, shared rows cover A, D and As,
// and animalProgram makes the program from the term list and the joined table.
constexpr marl::ProgramProfile kProfile{};

constexpr int A = 0;
constexpr int D = 1;
constexpr int As = 2;
constexpr int Am = 3;
constexpr int Dm = 4;

CropProgram sexMaternal() {
  const std::vector<CodeRow> maternal = {
      {{0, 1, 5}, {{Am, Slot::I, 2}, {Dm, Slot::I, 1}}},
      {{2, 3, 4}, {{Am, Slot::I, 1}, {Am, Slot::J, 1}, {Dm, Slot::IJ, 1}}},
      {{6}, {{Am, Slot::J, 2}, {Dm, Slot::J, 1}}},
  };
  return animalProgram(kProfile,
                       {{"A", "AE", LevelSet::Parents},
                        {"D", "DE", LevelSet::PairLevels},
                        {"As", "AsE", LevelSet::SexParents},
                        {"Am", "AmE", LevelSet::Parents},
                        {"Dm", "DmE", LevelSet::PairLevels}},
                       joinCodeTables({additiveDominanceRows(A, D), sexAdditiveRows(As, Slot::J), maternal}));
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& herdgen_sexm() {
  static const gen::CropGenerator program(sexMaternal());
  return program;
}
}  // namespace marl::programs
