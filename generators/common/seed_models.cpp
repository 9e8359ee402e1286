/*
 * Turns a fixed table of seed generations into the code rows of a particular model, and assembles
 * complete program descriptions around them. Each table row says how strongly a generation loads
 * the mother, the pollen parent and their pair for seven kinds of effect. A model picks the
 * effects it has by giving each a term number, and limits the generations by its last code. The
 * term numbers must agree with the order of the model's term list, because loads refer to terms by
 * position.
 */
#include "generators/common/seed_models.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "generators/common/design_templates.h"

namespace marl::gen {
namespace {

// Loads of one column: the level of the mother (i, or (i, i) in a pair
// term), of the pollen parent (j, (j, j)) or of the pair (i x j).
struct Dose {
  Slot slot;
  float coefficient;
};
using Cell = std::vector<Dose>;

// One set of loads shared by the listed codes. The table fills the cells by position, so their
// order here must match the order in each initializer.
struct SeedRow {
  std::vector<int> codes;
  Cell embryoAdditive, embryoDominance, endospermAdditive, endospermDominance, cytoplasm, maternalAdditive,
      maternalDominance;
};

constexpr Slot I = Slot::I;
constexpr Slot J = Slot::J;
constexpr Slot IJ = Slot::IJ;

// Rows 9 and 11 are the same; rows 10 and 12 differ in the cytoplasm only.
const std::vector<SeedRow>& seedRows() {
  static const std::vector<SeedRow> rows = {
      {{0}, {{I, 2}}, {{I, 1}}, {{I, 3}}, {{I, 3}}, {{I, 1}}, {{I, 2}}, {{I, 1}}},
      {{1}, {{I, 1}, {J, 1}}, {{IJ, 1}}, {{I, 2}, {J, 1}}, {{I, 1}, {IJ, 2}}, {{I, 1}}, {{I, 2}}, {{I, 1}}},
      {{2},
       {{I, 1}, {J, 1}},
       {{I, 0.25f}, {J, 0.25f}, {IJ, 0.5f}},
       {{I, 1.5f}, {J, 1.5f}},
       {{I, 1}, {J, 1}, {IJ, 1}},
       {{I, 1}},
       {{I, 1}, {J, 1}},
       {{IJ, 1}}},
      {{3},
       {{I, 1.5f}, {J, 0.5f}},
       {{I, 0.5f}, {IJ, 0.5f}},
       {{I, 2}, {J, 1}},
       {{I, 1.5f}, {J, 0.5f}, {IJ, 1}},
       {{I, 1}},
       {{I, 1}, {J, 1}},
       {{IJ, 1}}},
      {{4},
       {{I, 0.5f}, {J, 1.5f}},
       {{J, 0.5f}, {IJ, 0.5f}},
       {{I, 1}, {J, 2}},
       {{I, 0.5f}, {J, 1.5f}, {IJ, 1}},
       {{I, 1}},
       {{I, 1}, {J, 1}},
       {{IJ, 1}}},
      {{5},
       {{I, 1.5f}, {J, 0.5f}},
       {{I, 0.5f}, {IJ, 0.5f}},
       {{I, 2.5f}, {J, 0.5f}},
       {{I, 2}, {IJ, 1}},
       {{I, 1}},
       {{I, 2}},
       {{I, 1}}},
      {{6},
       {{I, 0.5f}, {J, 1.5f}},
       {{J, 0.5f}, {IJ, 0.5f}},
       {{I, 0.5f}, {J, 2.5f}},
       {{J, 2}, {IJ, 1}},
       {{J, 1}},
       {{J, 2}},
       {{J, 1}}},
      {{7},
       {{I, 1}, {J, 1}},
       {{I, 0.375f}, {J, 0.375f}, {IJ, 0.25f}},
       {{I, 1.5f}, {J, 1.5f}},
       {{I, 1.25f}, {J, 1.25f}, {IJ, 0.5f}},
       {{I, 1}},
       {{I, 1}, {J, 1}},
       {{I, 0.25f}, {J, 0.25f}, {IJ, 0.5f}}},
      {{8},
       {{I, 1}, {J, 1}},
       {{I, 0.4375f}, {J, 0.4375f}, {IJ, 0.125f}},
       {{I, 1.5f}, {J, 1.5f}},
       {{I, 1.375f}, {J, 1.375f}, {IJ, 0.25f}},
       {{I, 1}},
       {{I, 1}, {J, 1}},
       {{I, 0.375f}, {J, 0.375f}, {IJ, 0.25f}}},
      {{9, 11},
       {{I, 1.75f}, {J, 0.25f}},
       {{I, 0.625f}, {J, 0.125f}, {IJ, 0.25f}},
       {{I, 2.25f}, {J, 0.75f}},
       {{I, 2}, {J, 0.5f}, {IJ, 0.5f}},
       {{I, 1}},
       {{I, 1.5f}, {J, 0.5f}},
       {{I, 0.5f}, {IJ, 0.5f}}},
      {{10},
       {{I, 0.25f}, {J, 1.75f}},
       {{I, 0.125f}, {J, 0.625f}, {IJ, 0.25f}},
       {{I, 0.75f}, {J, 2.25f}},
       {{I, 0.5f}, {J, 2}, {IJ, 0.5f}},
       {{I, 1}},
       {{I, 0.5f}, {J, 1.5f}},
       {{J, 0.5f}, {IJ, 0.5f}}},
      {{12},
       {{I, 0.25f}, {J, 1.75f}},
       {{I, 0.125f}, {J, 0.625f}, {IJ, 0.25f}},
       {{I, 0.75f}, {J, 2.25f}},
       {{I, 0.5f}, {J, 2}, {IJ, 0.5f}},
       {{J, 1}},
       {{I, 0.5f}, {J, 1.5f}},
       {{J, 0.5f}, {IJ, 0.5f}}},
  };
  return rows;
}

}  // namespace

// Filters the table by code and flattens the chosen cells of each row into one list of loads. With
// lastCode 10 the shared row {9, 11} stays with code 9 alone, and the row of code 12 is left out.
std::vector<CodeRow> seedCodeRows(const SeedColumns& columns, int lastCode) {
  std::vector<CodeRow> table;
  for (const SeedRow& seed : seedRows()) {
    CodeRow row;
    std::copy_if(seed.codes.begin(), seed.codes.end(), std::back_inserter(row.codes),
                 [&](int code) { return code <= lastCode; });
    if (row.codes.empty()) continue;
    // Pairs each effect's term number in this model with its cell, so that one loop handles the
    // seven effects.
    const std::pair<int, const Cell*> cells[] = {
        {columns.embryoAdditive, &seed.embryoAdditive},         {columns.embryoDominance, &seed.embryoDominance},
        {columns.endospermAdditive, &seed.endospermAdditive},   {columns.endospermDominance, &seed.endospermDominance},
        {columns.cytoplasm, &seed.cytoplasm},                   {columns.maternalAdditive, &seed.maternalAdditive},
        {columns.maternalDominance, &seed.maternalDominance},
    };
    for (const auto& [term, cell] : cells) {
      // A negative number means that the model has no such term, and its cell is passed over.
      if (term < 0) continue;
      for (const Dose& dose : *cell) row.loads.push_back({term, dose.slot, dose.coefficient});
    }
    table.push_back(std::move(row));
  }
  return table;
}

// Joins what differs between the seed models with the settings they share. The code table is built
// here, so the columns and the last code must be final before the call.
CropProgram checkedSeedProgram(const CheckedSeedModel& model) {
  return {
      .profile = model.profile,
      .modelCode = model.modelCode,
      .terms = model.terms,
      .codeTable = seedCodeRows(model.columns, model.lastCode),
      .pairTerm = model.pairTerm,
      .requiredArguments = 6,
      .argumentError = kSeedArgumentError,
      .seedDialect = SeedDialect{model.covarianceLabels, model.checkTerm},
      .randomTermLines = false,
      .varianceCountLine = true,
      .blankLinesAfterIncidence = true,
      .errorPriorPrompt = model.errorPriorPrompt,
      .completionEnglish = model.completionEnglish,
      .completionChinese = model.completionChinese,
      .writeTemplate = writeDesignTemplate,
  };
}

// Describes a five-term model whose first two terms take either embryo or endosperm doses. For
// code 1 the embryo form loads A with I 1 and J 1 and D with IJ 1; the endosperm form loads A with
// I 2 and J 1 and D with I 1 and IJ 2. The other three terms load the same in both forms.
CheckedSeedModel cytoplasmMaternalModel(const ProgramProfile& profile, SeedDoses doses, int lastCode) {
  // These numbers are positions in the term list below; reordering that list without changing them
  // would send loads to the wrong terms.
  constexpr int A = 0, D = 1, C = 2, Am = 3, Dm = 4;
  SeedColumns columns{.cytoplasm = C, .maternalAdditive = Am, .maternalDominance = Dm};
  (doses == SeedDoses::Embryo ? columns.embryoAdditive : columns.endospermAdditive) = A;
  (doses == SeedDoses::Embryo ? columns.embryoDominance : columns.endospermDominance) = D;
  // The model keeps the address of the profile, so the profile must outlive it and the programs
  // made from it.
  return {
      .profile = &profile,
      .modelCode = 1,
      .terms = {{"A", "AE", LevelSet::Parents},
                {"D", "DE", LevelSet::PairLevels},
                {"C", "CE", LevelSet::Parents},
                {"Am", "AmE", LevelSet::Parents},
                {"Dm", "DmE", LevelSet::PairLevels}},
      .columns = columns,
      .lastCode = lastCode,
      .covarianceLabels = kMaternalCovarianceLabels,
      .pairTerm = D,
      .checkTerm = Dm,
  };
}

}  // namespace marl::gen
