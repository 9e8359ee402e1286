// seedgen_diploid: the seed model generator with diploid embryo doses,
// cytoplasm and maternal genotype over generation codes 0 to 7 (GoCGm(2n)).
#include "program_profiles.h"
#include "seed_models.h"

using namespace marl::gen;

int main(int argc, char** argv) {
  return runCropGenerator(
      checkedSeedProgram(cytoplasmMaternalModel(marl::profiles::seedgen_diploid, SeedDoses::Embryo, 7)), argc, argv);
}
