// cropgen_adaa: the agronomy additive, dominance and additive-by-additive (AD+AA) model generator.
#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"

namespace {

using namespace marl::gen;

// Adds a third term to the additive-dominance model: the local table holds only the AA weights,
// and joinCodeTables combines it with the shared rows for the one static generator.
constexpr marl::ProgramProfile kProfile{.fatalEncoding = marl::TextEncoding::Gbk,
                                        .textEncoding = marl::TextEncoding::Gbk};

constexpr int A = 0;
constexpr int D = 1;
constexpr int AA = 2;

CropProgram additiveDominanceEpistasis() {
  // The weights are the expanded square of two parent weights i + j = 2: i * i at I, j * j at J
  // and 2 * i * j at IJ, 4 in total. For codes 3 and 5, 1.5 and 0.5 give 2.25, 0.25 and 1.5.
  const std::vector<CodeRow> epistasis = {
      {{0}, {{AA, Slot::I, 4}}},
      {{1, 2}, {{AA, Slot::I, 1}, {AA, Slot::J, 1}, {AA, Slot::IJ, 2}}},
      {{3, 5}, {{AA, Slot::I, 2.25f}, {AA, Slot::J, 0.25f}, {AA, Slot::IJ, 1.5f}}},
      {{4, 6}, {{AA, Slot::I, 0.25f}, {AA, Slot::J, 2.25f}, {AA, Slot::IJ, 1.5f}}},
  };
  return {
      .profile = &kProfile,
      .modelCode = 5,
      .terms = {{"A", "AE", LevelSet::Parents}, {"D", "DE", LevelSet::PairLevels}, {"AA", "AAE", LevelSet::PairLevels}},
      .codeTable = joinCodeTables({additiveDominanceRows(A, D), epistasis}),
      .pairTerm = D,
      .additiveTerm = A,
      .randomTermLines = false,
      .completionEnglish = {"\n Analysis Is Completed.\n", CropProgram::kCloseEnglish},
      .completionChinese = {CropProgram::kCloseChinese},
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& cropgen_adaa() {
  static const gen::CropGenerator program(additiveDominanceEpistasis());
  return program;
}
}  // namespace marl::programs
