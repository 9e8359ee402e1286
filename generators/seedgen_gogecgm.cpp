// seedgen_gogecgm: the seed model generator with embryo effects, cytoplasm
// and maternal genotype over generation codes 0 to 12 (GoGeCGm).
#include "program_profiles.h"
#include "seed_models.h"

using namespace marl::gen;

int main(int argc, char** argv) {
  return runCropGenerator(
      checkedSeedProgram(cytoplasmMaternalModel(marl::profiles::seedgen_gogecgm, SeedDoses::Embryo, 12)), argc, argv);
}
