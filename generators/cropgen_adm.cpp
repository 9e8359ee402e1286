// cropgen_adm: the agronomy additive, dominance and maternal (ADM) model generator.
#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"

namespace {

using namespace marl::gen;

// Combines two shared row sets, one for A and D and one for M, into a three-term model served by a
// single static generator; no weight is written out here.
constexpr marl::ProgramProfile kProfile{.fatalEncoding = marl::TextEncoding::Gbk,
                                        .textEncoding = marl::TextEncoding::Gbk};

// These indices are positions in .terms and also go to the row builders, so reordering the terms
// alone would attach weights to the wrong term.
constexpr int A = 0;
constexpr int D = 1;
constexpr int M = 2;

CropProgram additiveDominanceMaternal() {
  return {
      .profile = &kProfile,
      .modelCode = 5,
      .terms = {{"A", "AE", LevelSet::Parents}, {"D", "DE", LevelSet::PairLevels}, {"M", "ME", LevelSet::Maternal}},
      .codeTable = joinCodeTables({additiveDominanceRows(A, D), maternalGenotypeRows(M)}),
      .pairTerm = D,
      .additiveTerm = A,
      .completionChinese = {"\n 电脑运算已完毕. \n ", CropProgram::kCloseChinese},
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& cropgen_adm() {
  static const gen::CropGenerator program(additiveDominanceMaternal());
  return program;
}
}  // namespace marl::programs
