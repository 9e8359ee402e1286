// cropgen_a: the agronomy genotype (A) model generator; genotypes are not paired.
#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"

namespace {

using namespace marl::gen;

// Describes a one-term model as data: genotype() fills a CropProgram with the term and a table of
// weights per code, and cropgen_a() builds one generator from it on the first call and returns
// that same object afterwards.
constexpr marl::ProgramProfile kProfile{.fatalEncoding = marl::TextEncoding::Gbk,
                                        .textEncoding = marl::TextEncoding::Gbk};

constexpr int G = 0;

// The weights of codes 0, 1, 2 and 4 add up to 2, for code 4 as 1.9375 + 0.0625. No term uses pair
// levels, hence pairTerm -1.
CropProgram genotype() {
  return {
      .profile = &kProfile,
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

namespace marl::programs {
const ConsoleProgram& cropgen_a() {
  static const gen::CropGenerator program(genotype());
  return program;
}
}  // namespace marl::programs
