/*
 * Checks what is derived from a model's shape alone: the coefficient of each variance component,
 * whether interaction terms are present, and how the third term is treated. Each case is a short
 * description that modelOf expands into an in-memory model, which deriveVarianceModel then reads.
 * Only the counts and the few column entries that the rules look at are filled in.
 */
#include "engines/common/variance_model.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace marl;

namespace {

struct ModelCase {
  const char* what;
  int E;
  int modelCode;
  int trailing;
  std::vector<int> levels;
  std::vector<float> recordOneTerm1;  // record 1's coefficients in term 1's first columns
  std::vector<float> term3Coefficients;  // entries of term 3's first column
  // One value per random term plus a last one for the error, so it is one longer than levels.
  std::vector<float> expected;       // c(1..K)
  bool interaction;
  bool join;
};

ModelFile modelOf(const ModelCase& c) {
  ModelFile m;
  m.environmentCount = c.E;
  m.modelCode = c.modelCode;
  m.trailingTermCount = c.trailing;
  m.randomTermCount = static_cast<int>(c.levels.size());
  m.componentCount = m.randomTermCount + 1;
  m.levelCounts = c.levels;
  m.columnCount = std::accumulate(c.levels.begin(), c.levels.end(), 0);
  m.recordCount = 10;
  m.columns.resize(static_cast<std::size_t>(m.columnCount));
  // Record 2 gets 1 in each of these columns, so in the dose 3 case only record 1 carries the
  // larger dose.
  for (std::size_t i = 0; i < c.recordOneTerm1.size(); ++i) m.columns[i] = {{1, 2}, {c.recordOneTerm1[i], 1.0f}};
  if (!c.term3Coefficients.empty()) {
    // firstColumn counts from 1 and the vector from 0. With levels 3, 6, 6 the third term starts
    // at column 10, index 9.
    ColumnIncidence& column = m.columns[static_cast<std::size_t>(m.firstColumn(3) - 1)];
    for (std::size_t i = 0; i < c.term3Coefficients.size(); ++i) {
      column.records.push_back(static_cast<int>(i) + 1);
      column.coefficients.push_back(c.term3Coefficients[i]);
    }
  }
  return m;
}

}  // namespace

// In the dose 3 row, record 1 has 2 + 1 = 3 and the coefficients are 3 * 3 / 2 = 4.5 and 3 * 2 / 2
// = 3, repeated for the interaction terms. The two ADAA rows with one environment differ in a
// single entry of term 3: {2, 1} does not join it, {2, 2} does.
TEST(VarianceModel, ComponentCoefficientsByModel) {
  const ModelCase cases[] = {
      {"AD, two environments, block", 2, 4, 1, {4, 10, 8, 20, 6}, {1}, {}, {2, 1, 2, 1, 0, 1}, true, false},
      {"AD, one environment", 1, 4, 0, {4, 10}, {1}, {}, {2, 1, 1}, false, false},
      // D and AE have 15 levels each by coincidence: no third main term.
      {"AD, 5 parents, 3 environments", 3, 4, 0, {5, 15, 15, 45}, {1}, {}, {2, 1, 2, 1, 1}, true, false},
      {"ADAA, one environment, one dose above 1", 1, 5, 0, {3, 6, 6}, {1}, {2, 1}, {2, 1, 4, 1}, false, false},
      {"ADAA, one environment, two doses above 1", 1, 5, 0, {3, 6, 6}, {1}, {2, 2}, {2, 1, 4, 1}, false, true},
      {"ADAA, two environments, joined", 2, 5, 0, {3, 6, 6, 6, 12, 12}, {1}, {2, 2}, {2, 1, 4, 2, 1, 4, 1}, true, true},
      {"record 1 dose 3", 2, 4, 0, {2, 3, 4, 6}, {2, 1}, {}, {4.5f, 3, 4.5f, 3, 1}, true, false},
      {"one environment, seven terms", 1, 5, 0, {2, 3, 3, 2, 3, 3, 4}, {1}, {}, {2, 1, 4, 2, 1, 1, 1, 1}, true, false},
  };
  for (const ModelCase& c : cases) {
    const VarianceModel v = deriveVarianceModel(modelOf(c));
    // This must stop the test on a mismatch, since the loop below indexes expected up to K.
    ASSERT_EQ(v.K, static_cast<int>(c.expected.size())) << c.what;
    for (int i = 1; i <= v.K; ++i) EXPECT_FLOAT_EQ(v.coefficient[i], c.expected[static_cast<std::size_t>(i - 1)]) << c.what << " c(" << i << ")";
    EXPECT_EQ(v.hasInteraction, c.interaction) << c.what;
    EXPECT_EQ(v.joinTerm3, c.join) << c.what;
  }
}

TEST(VarianceModel, SexLinkedAndHeritabilityTerm3Rule) {
  // Here L(3) = L(2) = 6, and the model counts as sex-linked. Cutting L(3) to 3 below, with the
  // same model code 6, turns that off.
  ModelCase sexm{"SexM", 1, 6, 0, {3, 6, 6, 3, 6}, {1}, {}, {}, false, false};
  EXPECT_TRUE(deriveVarianceModel(modelOf(sexm)).sexLinked);
  sexm.levels = {3, 6, 3, 3, 6};
  const VarianceModel v = deriveVarianceModel(modelOf(sexm));
  EXPECT_FALSE(v.sexLinked);
  // L(3) = L(1): term 3 joins N from model code 1 in the jackknife, 5 in the estimate.
  EXPECT_TRUE(v.heritabilityJoinsTerm3(5));
  // The argument is the lowest model code that lets term 3 join: code 2 passes the limit 1 but not
  // 5, although L(3) = L(1) holds for both.
  ModelCase seed{"seed", 1, 2, 0, {3, 6, 3}, {1}, {}, {}, false, false};
  const VarianceModel s = deriveVarianceModel(modelOf(seed));
  EXPECT_TRUE(s.heritabilityJoinsTerm3(1));
  EXPECT_FALSE(s.heritabilityJoinsTerm3(5));
}
