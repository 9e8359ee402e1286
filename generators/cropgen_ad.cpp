// cropgen_ad: the agronomy additive-dominance (AD) model generator.
#include "crop_generator.h"

namespace {

using marl::gen::CropProgram;
using marl::gen::LevelSet;
using marl::gen::Slot;

constexpr int A = 0;
constexpr int D = 1;

CropProgram additiveDominance() {
  return {
      .name = "cropgen_ad",
      .modelCode = 4,
      .terms = {{"A", "AE", LevelSet::Parents}, {"D", "DE", LevelSet::PairLevels}},
      .codeTable =
          {
              {{0}, {{A, Slot::I, 2}, {D, Slot::I, 1}}},
              {{1}, {{A, Slot::I, 1}, {A, Slot::J, 1}, {D, Slot::IJ, 1}}},
              {{2}, {{A, Slot::I, 1}, {A, Slot::J, 1}, {D, Slot::I, 0.25f}, {D, Slot::J, 0.25f}, {D, Slot::IJ, 0.5f}}},
              {{3, 5}, {{A, Slot::I, 1.5f}, {A, Slot::J, 0.5f}, {D, Slot::I, 0.5f}, {D, Slot::IJ, 0.5f}}},
              {{4, 6}, {{A, Slot::I, 0.5f}, {A, Slot::J, 1.5f}, {D, Slot::J, 0.5f}, {D, Slot::IJ, 0.5f}}},
              {{30, 50}, {{A, Slot::I, 1.75f}, {A, Slot::J, 0.25f}, {D, Slot::I, 0.75f}, {D, Slot::IJ, 0.25f}}},
              {{40, 60}, {{A, Slot::I, 0.25f}, {A, Slot::J, 1.75f}, {D, Slot::J, 0.75f}, {D, Slot::IJ, 0.25f}}},
          },
      .pairTerm = D,
      .additiveTerm = A,
      .requiredArguments = 6,
      .completionEnglish = {"\n Analysis Is Completed.\n ", "\n Please Press Alt+F4 to Close This Screen.\n"},
      .completionChinese = {"\n 电脑运算已完毕. ", "\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n"},
  };
}

}  // namespace

int main(int argc, char** argv) { return marl::gen::runCropGenerator(additiveDominance(), argc, argv); }
