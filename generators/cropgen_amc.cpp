// cropgen_amc: the agronomy additive, maternal and cytoplasmic (AMC) model generator.
#include "generators/common/crop_generator.h"
#include "generators/common/design_templates.h"

namespace {

using namespace marl::gen;

// Writes out the whole weight table for three terms and codes 0, 1 and 2 instead of starting from
// shared rows, and passes it to one static generator.
constexpr marl::ProgramProfile kProfile{};

constexpr int A = 0;
constexpr int M = 1;
constexpr int C = 2;

// The weights of each term add up to 1 in every row. In code 2, A is 0.5 + 0.5, M is 0.25 + 0.25 +
// 0.5 and C lies wholly on IJ. M is the term with pair levels here, so pairTerm points to it.
CropProgram additiveMaternalCytoplasmic() {
  return {
      .profile = &kProfile,
      .modelCode = 5,
      .terms = {{"A", "AE", LevelSet::Parents}, {"M", "ME", LevelSet::PairLevels}, {"C", "CE", LevelSet::Maternal}},
      .codeTable =
          {
              {{0}, {{A, Slot::I, 1}, {M, Slot::I, 1}, {C, Slot::I, 1}}},
              {{1}, {{A, Slot::I, 0.5f}, {A, Slot::J, 0.5f}, {M, Slot::IJ, 1}, {C, Slot::I, 1}}},
              {{2},
               {{A, Slot::I, 0.5f},
                {A, Slot::J, 0.5f},
                {M, Slot::I, 0.25f},
                {M, Slot::J, 0.25f},
                {M, Slot::IJ, 0.5f},
                {C, Slot::IJ, 1}}},
          },
      .pairTerm = M,
      .additiveTerm = A,
      .completionChinese = {"\n 电脑运算已完毕. \n ", CropProgram::kCloseChinese},
      .writeTemplate = writeDesignTemplate,
  };
}

}  // namespace

namespace marl::programs {
const ConsoleProgram& cropgen_amc() {
  static const gen::CropGenerator program(additiveMaternalCytoplasmic());
  return program;
}
}  // namespace marl::programs
