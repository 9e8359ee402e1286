// seedgen_triploid: the seed model generator with triploid endosperm doses,
// cytoplasm and maternal genotype over generation codes 0 to 7; the terms of
// seedgen_diploid.
#include "generators/common/seed_models.h"

namespace {

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{};

CropProgram triploidCytoplasmMaternal() {
  CheckedSeedModel model = cytoplasmMaternalModel(kProfile, SeedDoses::Endosperm, 7);
  // Only the closing line: this program does not say that it completed.
  model.completionEnglish = {CropProgram::kCloseEnglish};
  model.completionChinese = {CropProgram::kCloseChinese};
  return checkedSeedProgram(model);
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& seedgen_triploid() {
  static const gen::CropGenerator program(triploidCytoplasmMaternal());
  return program;
}
}  // namespace marl::programs
