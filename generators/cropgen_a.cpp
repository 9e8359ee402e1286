// cropgen_a: the agronomy genotype (A) model generator; genotypes are not paired.
#include "crop_generator.h"
#include "program_profiles.h"
#include "design_templates.h"

namespace {

using namespace marl::gen;

constexpr int G = 0;

CropProgram genotype() {
  return {
      .profile = &marl::profiles::cropgen_a,
      .modelCode = 4,
      .terms = {{"G", "GE", LevelSet::Parents}},
      .codeTable =
          {
              {{0}, {{G, Slot::I, 2}}},
              {{1, 2}, {{G, Slot::I, 1}, {G, Slot::J, 1}}},
              {{3}, {{G, Slot::I, 1}}},
              {{4}, {{G, Slot::I, 1.9375f}, {G, Slot::J, 0.0625f}}},
          },
      .pairTerm = -1,
      .additiveTerm = G,
      .flushAfterDropping = true,
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

int main(int argc, char** argv) { return runCropGenerator(genotype(), argc, argv); }
