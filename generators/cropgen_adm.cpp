// cropgen_adm: the agronomy additive, dominance and maternal (ADM) model generator.
#include "crop_generator.h"
#include "program_profiles.h"
#include "design_templates.h"

namespace {

using namespace marl::gen;

constexpr int A = 0;
constexpr int D = 1;
constexpr int M = 2;

CropProgram additiveDominanceMaternal() {
  return {
      .profile = &marl::profiles::cropgen_adm,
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

int main(int argc, char** argv) { return runCropGenerator(additiveDominanceMaternal(), argc, argv); }
