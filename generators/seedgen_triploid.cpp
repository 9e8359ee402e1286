// seedgen_triploid: the seed model generator with triploid endosperm doses,
// cytoplasm and maternal genotype over generation codes 0 to 7; the terms of
// seedgen_diploid.
#include "program_profiles.h"
#include "seed_models.h"

namespace {

using namespace marl::gen;

CropProgram triploidCytoplasmMaternal() {
  CheckedSeedModel model = cytoplasmMaternalModel(marl::profiles::seedgen_triploid, SeedDoses::Endosperm, 7);
  // Only the closing line: this program does not say that it completed.
  model.completionEnglish = {CropProgram::kCloseEnglish};
  model.completionChinese = {CropProgram::kCloseChinese};
  return checkedSeedProgram(model);
}

}  // namespace

int main(int argc, char** argv) { return runCropGenerator(triploidCytoplasmMaternal(), argc, argv); }
