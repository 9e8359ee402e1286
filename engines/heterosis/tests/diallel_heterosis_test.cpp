// The diallel heterosis rules as tables: the component weights and the AA
// flag of the models, and the nine items of a cross from hand-made effects.

#include <gtest/gtest.h>

#include <cmath>

#include "engines/heterosis/diallel_heterosis.h"

namespace marl {
namespace {

struct ModelCase {
  const char* name;
  int environments, trailing, modelCode;
  std::vector<int> levels;
  float recordOneDose;  // record 1's coefficients over the levels of term 1
  bool interaction, aa;
  std::vector<float> weights;  // w(1..V)
};

// Worked by hand from the weight rules.
const ModelCase kModelCases[] = {
    {"AD, one environment", 1, 1, 4, {4, 10, 3}, 2, false, false, {2, 1, 0, 1}},
    {"AD, two environments", 2, 1, 4, {4, 10, 8, 20, 5}, 2, true, false, {2, 1, 2, 1, 0, 1}},
    {"ADAA, two environments", 2, 1, 5, {4, 10, 10, 8, 20, 20, 5}, 2, true, true, {2, 1, 4, 2, 1, 4, 0, 1}},
    {"ADAA, one environment", 1, 1, 5, {4, 10, 10, 3}, 2, false, true, {2, 1, 4, 0, 1}},
    // Five parents in three environments: D and AE both have 15 levels, yet
    // an AD model has only two main terms.
    {"AD, levels alike by coincidence", 3, 1, 4, {5, 15, 15, 45, 6}, 2, true, false, {2, 1, 2, 1, 0, 1}},
    {"model code 6", 1, 1, 6, {4, 10, 10, 3}, 2, false, false, {2, 1, 1, 0, 1}},
    {"triploid, two environments", 2, 1, 4, {4, 10, 8, 20, 5}, 3, true, false, {4.5, 3, 4.5, 3, 0, 1}},
    {"no trailing term", 1, 0, 4, {4, 10, 3}, 2, false, false, {2, 1, 1, 1}},
    {"eight terms in one environment", 1, 0, 4, {4, 10, 10, 4, 10, 10, 3, 3}, 2, true, true, {2, 1, 4, 1, 2, 1, 4, 1, 1}},
};

ModelFile modelOf(const ModelCase& c) {
  ModelFile m;
  m.environmentCount = c.environments;
  m.randomTermCount = static_cast<int>(c.levels.size());
  m.componentCount = m.randomTermCount + 1;
  m.trailingTermCount = c.trailing;
  m.modelCode = c.modelCode;
  m.levelCounts = c.levels;
  for (const int l : c.levels) m.columnCount += l;
  m.columns.resize(static_cast<std::size_t>(m.columnCount));
  // Record 1 in the first two levels of term 1, its coefficients summing to the dose.
  m.columns[0] = {{1}, {c.recordOneDose - 1}};
  m.columns[1] = {{1}, {1}};
  return m;
}

TEST(DiallelHeterosis, WeightsAndFlagsFollowTheModel) {
  for (const ModelCase& c : kModelCases) {
    SCOPED_TRACE(c.name);
    const ModelFile m = modelOf(c);
    const DiallelShape shape = diallelShape(m);
    EXPECT_EQ(shape.interaction, c.interaction);
    EXPECT_EQ(shape.aa, c.aa);
    EXPECT_EQ(shape.items(), c.aa ? 9 : 7);
    const VarianceModel v = diallelVarianceModel(m, shape);
    ASSERT_EQ(v.K, static_cast<int>(c.weights.size()));
    for (int i = 1; i <= v.K; ++i) EXPECT_EQ(v.coefficient[i], c.weights[static_cast<std::size_t>(i - 1)]) << "w(" << i << ")";
  }
}

struct ItemCase {
  const char* name;
  DiallelEffects effects;
  double mean, w;
  std::array<double, kDiallelItems> items;
};

// Worked by hand: Pre(F1), Pre(F2), Hpm(F1), Hpm(F2), Hpb(F1), Hpb(F2),
// Generation n, 0.5 Omiga(AA), 2Delta(AA).
const ItemCase kItemCases[] = {
    // Hd = 1.1 w = 0.11, Dp = |2.2 - 0.6| w = 0.16, r = 0.11 / 0.26.
    {"without AA", {1, 0.5, 0.2, -0.4, 1.0, 0, 0, 0}, 10, 0.1,
     {12.5, 11.95, 0.11, 0.055, 0.03, -0.025, std::log2(0.11 / 0.26) + 2, 0, 0}},
    // AA = 0.5, Haa = 0.07, Pi = 2.6, Pj = -0.2, Dp = 0.28, r = 0.11 / 0.24.
    {"with AA", {1, 0.5, 0.2, -0.4, 1.0, 0.1, -0.2, 0.3}, 10, 0.1,
     {13.0, 12.45, 0.18, 0.125, 0.04, -0.015, std::log2(0.11 / 0.24) + 2, 0.06, 0.07}},
    // Within an environment: no mean in the predicted values; parents alike, r = 0.4 / 0.1.
    {"four generations", {0.5, 0.5, 0, 0, 4, 0, 0, 0}, 0, 0.1, {5, 3, 0.4, 0.2, 0.4, 0.2, 4, 0, 0}},
    // Hd = 0: r = 0.
    {"r exactly 0", {0.5, 0.5, 1, 1, 1, 0, 0, 0}, 0, 0.1, {2, 2, 0, 0, 0, 0, 0, 0, 0}},
    // Hd < 0: r < 0.
    {"r negative", {0.5, 0.5, 1, 1, 0, 0, 0, 0}, 0, 0.1, {1, 1.5, -0.1, -0.05, -0.1, -0.05, 0, 0, 0}},
    // r = 0.02 / 0.1: log2 r + 2 < 0.
    {"too few generations", {0.5, 0.5, 1, 1, 1.2, 0, 0, 0}, 0, 0.1, {2.2, 2.1, 0.02, 0.01, 0.02, 0.01, 0, 0, 0}},
    // A zero mean gives the relative items as 0.
    {"no scale", {1, 0.5, 0.2, -0.4, 1.0, 0.1, -0.2, 0.3}, 0, 0, {3.0, 2.45, 0, 0, 0, 0, 0, 0, 0}},
};

TEST(DiallelHeterosis, ItemsOfACrossFromHandMadeEffects) {
  for (const ItemCase& c : kItemCases) {
    SCOPED_TRACE(c.name);
    const std::array<double, kDiallelItems> items = diallelItems(c.effects, c.mean, c.w);
    for (std::size_t k = 0; k < kDiallelItems; ++k) EXPECT_NEAR(items[k], c.items[k], 1e-12) << kDiallelItemLabels[k];
  }
}

}  // namespace
}  // namespace marl
