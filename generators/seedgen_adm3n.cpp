// seedgen_adm3n: the seed model generator with triploid endosperm additive and
// dominance effects and the maternal genotype (ADM(3n)).
#include "generators/common/design_templates.h"
#include "generators/common/seed_models.h"

namespace {

using namespace marl::gen;

// Describes a seed model of three terms as one CropProgram value, from which the accessor builds a
// single CropGenerator on its first call and returns that same object afterwards.
constexpr marl::ProgramProfile kProfile{};

// Positions in .terms; the code table rows and pairTerm refer to terms by them, so both must
// change together.
constexpr int A = 0, D = 1, M = 2;

// M has parent levels only while every generation code is below 2, and pair levels too otherwise:
// 3 or 6 for a three-parent diallel.
CropProgram endospermMaternal() {
  return {
      .profile = &kProfile,
      .modelCode = 2,
      .terms = {{"A", "AE", LevelSet::Parents}, {"D", "DE", LevelSet::PairLevels}, {"M", "ME", LevelSet::Maternal}},
      .codeTable = joinCodeTables(
          {seedCodeRows({.endospermAdditive = A, .endospermDominance = D}, 6), maternalGenotypeRows(M)}),
      .pairTerm = D,
      .argumentError = kSeedArgumentError,
      .seedDialect = SeedDialect{.covarianceLabels = kMaternalCovarianceLabels},
      .uniformBlockCounts = true,
      .completionChinese = {kSeedCompletedChinese, CropProgram::kCloseChinese},
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& seedgen_adm3n() {
  static const gen::CropGenerator program(endospermMaternal());
  return program;
}
}  // namespace marl::programs
