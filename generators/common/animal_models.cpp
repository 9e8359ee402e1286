/*
 * Supplies the data that steers the shared crop run for animal records: a fixed program frame
 * around the caller's terms and code table, and additive rows whose loads depend on the sex
 * column.
 */
#include "generators/common/animal_models.h"

#include <utility>

#include "generators/common/design_templates.h"

namespace marl::gen {

// Only the address of profile is kept, so it must outlive the program. The pair tables read
// terms[1], which must therefore have pair levels.
CropProgram animalProgram(const ProgramProfile& profile, std::vector<MainTerm> terms, std::vector<CodeRow> codeTable) {
  return {
      .profile = &profile,
      .modelCode = 6,
      .terms = std::move(terms),
      .codeTable = std::move(codeTable),
      .pairTerm = 1,
      .environmentParentTables = false,
      .sexColumn = true,
      .blockQuestion = true,
      .requiredArguments = 2,
      .errorPriorPrompt = " Var <ml> =  ",
      .completionEnglish = {kResultsStoredEnglish, kCloseScreenEnglish},
      .completionChinese = {kResultsStoredChinese, kCloseScreenChinese},
      .writeTemplate = writeAnimalTemplate,
  };
}

// Within a row, each sex's coefficients sum to 1. With 4 parents, code 2, I = 1, J = 3 and sex 2
// load 0.75 on level 7 and 0.25 on level 5 of a SexParents term.
std::vector<CodeRow> sexAdditiveRows(int s, Slot firstSexF1) {
  constexpr Sex first = Sex::First, other = Sex::Other;
  return {
      {{0}, {{s, Slot::I, 1, first}, {s, Slot::I, 1, other}}},
      {{1}, {{s, firstSexF1, 1, first}, {s, Slot::I, 0.5f, other}, {s, Slot::J, 0.5f, other}}},
      {{2}, {{s, Slot::I, 0.5f, first}, {s, Slot::J, 0.5f, first}, {s, Slot::J, 0.75f, other}, {s, Slot::I, 0.25f, other}}},
      {{3}, {{s, Slot::I, 1, first}, {s, Slot::J, 0.5f, other}, {s, Slot::I, 0.5f, other}}},
      {{4}, {{s, Slot::J, 1, first}, {s, Slot::J, 1, other}}},
      {{5}, {{s, Slot::I, 0.5f, first}, {s, Slot::J, 0.5f, first}, {s, Slot::I, 0.75f, other}, {s, Slot::J, 0.25f, other}}},
      {{6}, {{s, Slot::I, 0.5f, first}, {s, Slot::J, 0.5f, first}, {s, Slot::J, 0.75f, other}, {s, Slot::I, 0.25f, other}}},
  };
}

}  // namespace marl::gen
