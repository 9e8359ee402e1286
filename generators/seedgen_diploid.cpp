// seedgen_diploid: the seed model generator with diploid embryo doses,
// cytoplasm and maternal genotype over generation codes 0 to 7 (GoCGm(2n)).
#include "generators/common/seed_models.h"

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{};

namespace marl::programs {
const ConsoleProgram& seedgen_diploid() {
  static const gen::CropGenerator program(checkedSeedProgram(cytoplasmMaternalModel(kProfile, SeedDoses::Embryo, 7)));
  return program;
}
}  // namespace marl::programs
