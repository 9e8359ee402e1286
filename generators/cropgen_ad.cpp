// cropgen_ad: the agronomy additive-dominance (AD) model generator.
#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"
#include "run_support/fatal.h"

namespace {

using namespace marl::gen;

// Builds a two-term model from the rows of additiveDominanceRows, appends rows for four more codes
// and hands the result to one static generator. Weights name their term by index, so the table and
// the term list have to agree.
constexpr marl::ProgramProfile kProfile{.fatal = &marl::kFlushedTrailer, .fatalEncoding = marl::TextEncoding::Gbk,
                                       .textEncoding = marl::TextEncoding::Gbk};

constexpr int A = 0;
constexpr int D = 1;

CropProgram additiveDominance() {
  std::vector<CodeRow> table = additiveDominanceRows(A, D);
  // Backcrosses of later generations, accepted by this model only.
  table.push_back({{30, 50}, {{A, Slot::I, 1.75f}, {A, Slot::J, 0.25f}, {D, Slot::I, 0.75f}, {D, Slot::IJ, 0.25f}}});
  table.push_back({{40, 60}, {{A, Slot::I, 0.25f}, {A, Slot::J, 1.75f}, {D, Slot::J, 0.75f}, {D, Slot::IJ, 0.25f}}});
  return {
      .profile = &kProfile,
      .modelCode = 4,
      .terms = {{"A", "AE", LevelSet::Parents}, {"D", "DE", LevelSet::PairLevels}},
      .codeTable = table,
      .pairTerm = D,
      .additiveTerm = A,
      .requiredArguments = 6,
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& cropgen_ad() {
  static const gen::CropGenerator program(additiveDominance());
  return program;
}
}  // namespace marl::programs
