// seedgen_gogecgm: the seed model generator with embryo effects, cytoplasm
// and maternal genotype over generation codes 0 to 12 (GoGeCGm).
#include "generators/common/seed_models.h"

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{.fatalEncoding = marl::TextEncoding::Gbk,
                                        .textEncoding = marl::TextEncoding::Gbk};

namespace marl::programs {
const ConsoleProgram& seedgen_gogecgm() {
  static const gen::CropGenerator program(checkedSeedProgram(cytoplasmMaternalModel(kProfile, SeedDoses::Embryo, 12)));
  return program;
}
}  // namespace marl::programs
