/*
 * Checks how the jackknife turns a sample's variance components and level effects into
 * pseudo-values and adds them to running sums, and how per-sample estimates are kept in a binary
 * record file. The accumulation tests derive coefficients from a small model, preset the full-data
 * part in the sums, add one sample and compare with hand-worked numbers. The file test appends
 * records, then reads one back through the index functions that map sample and trait to a
 * position.
 */
#include "engines/common/variance_jackknife.h"

#include <gtest/gtest.h>

#include <numeric>

#include "engines/common/estimate_file.h"
#include "run_support/run_error.h"
#include "tests/support/process_runner.h"

using namespace marl;

namespace {

// A D model in two environments: A (2), D (3), AE (4), DE (6), Blk (2).
VarianceModel twoEnvironmentModel() {
  // The 17 columns are 2 + 3 + 4 + 6 + 2 levels and stay without entries; the sixth component is
  // the error. Keep the counts in step when changing a level count.
  ModelFile m;
  m.environmentCount = 2;
  m.modelCode = 4;
  m.trailingTermCount = 1;
  m.levelCounts = {2, 3, 4, 6, 2};
  m.randomTermCount = 5;
  m.componentCount = 6;
  m.columnCount = 17;
  m.columns.resize(17);
  return deriveVarianceModel(m);
}

}  // namespace

TEST(VarianceJackknife, PseudoValuesOfOneSample) {
  const VarianceModel v = twoEnvironmentModel();  // c = 2, 1, 2, 1, 0, 1
  const int g = 4;
  const int df = 3;
  JackknifeSums sums = makeJackknifeSums(v.K, v.J);
  const float full[] = {0, 1.0f, 2.0f, 0.5f, 1.5f, 9.0f, 3.0f};
  // The start holds the full-data part g c full, so accumulating a sample only has to subtract df
  // c sample. For component 1 that is 4 * 2 * 1.0 = 8.
  for (int i = 1; i <= v.K; ++i) sums.start[i] = g * v.coefficient[i] * full[i];
  sums.levelStart[1] = 4.0f;
  FloatVector1 theta = floatVector(1, v.K);
  const float sample[] = {0, 1.2f, 3.0f, 0.4f, 1.0f, 7.0f, 2.0f};
  for (int i = 1; i <= v.K; ++i) theta[i] = sample[i];
  FloatVector1 predicted = floatVector(1, v.J);
  predicted[1] = 2.0f;
  accumulateJackknife(sums, v, theta, predicted, df);

  // b = g c full - df c sample: 8 - 7.2 = 0.8; 8 - 9 < 0 -> 0; 4 - 2.4 = 1.6; 6 - 3 = 3; 0; 12 - 6 = 6.
  const float b[] = {0, 0.8f, 0.0f, 1.6f, 3.0f, 0.0f, 6.0f};
  // The total is 11.4. The clamped component 2 and the block, whose coefficient is 0 despite its
  // estimate of 9, add nothing.
  const float total = 0.8f + 1.6f + 3.0f + 6.0f;
  for (int i = 1; i <= v.K; ++i) {
    EXPECT_NEAR(sums.sum[i], b[i], 1e-5) << i;
    EXPECT_NEAR(sums.sumOfSquares[i], b[i] * b[i], 1e-5) << i;
    EXPECT_NEAR(sums.proportionSum[i], b[i] / total, 1e-6) << i;
  }
  EXPECT_NEAR(sums.sum[0], total, 1e-5);
  // N = b1 / b0, B = N + b2 / b0; with h = 5 / 2 + 1 = 3: NE = b3 / b0, BE = NE + b4 / b0.
  EXPECT_NEAR(sums.sum[v.K + 1], 0.8 / total, 1e-6);
  // B equals N here because b2 was clamped to 0.
  EXPECT_NEAR(sums.sum[v.K + 2], 0.8 / total, 1e-6);
  EXPECT_NEAR(sums.sum[v.K + 3], 1.6 / total, 1e-6);
  EXPECT_NEAR(sums.sum[v.K + 4], 4.6 / total, 1e-6);
  // Levels are not clamped: 4 - 3 * 2 = -2.
  EXPECT_NEAR(sums.levelSum[1], -2.0f, 1e-6);
  // With one sample added, the sum of squares is the square of the single pseudo-value, (-2)^2.
  EXPECT_NEAR(sums.levelSumOfSquares[1], 4.0f, 1e-6);
}

// With a total of 0 the shares have no divisor, so their sums must stay at 0 rather than become
// NaN.
TEST(VarianceJackknife, NoTotalLeavesProportionsAlone) {
  const VarianceModel v = twoEnvironmentModel();
  JackknifeSums sums = makeJackknifeSums(v.K, v.J);
  FloatVector1 theta = floatVector(1, v.K);
  theta.fill(1.0f);  // every pseudo-value 0 - 3 c < 0 becomes 0
  accumulateJackknife(sums, v, theta, floatVector(1, v.J), 3);
  for (int i = 1; i <= v.K; ++i) EXPECT_EQ(sums.proportionSum[i], 0.0f);
  EXPECT_EQ(sums.sum[0], 0.0f);
  EXPECT_EQ(sums.sum[v.K + 2], 0.0f);
}

TEST(EstimateFile, AppendsAndReadsRecordsByIndex) {
  marl::test::TempDir dir;
  // A record is four floats, 16 bytes, with slot 0 included although the loop below fills only
  // slots 1 to 3.
  FloatRecordFile file(CheckedFile(dir.file("MATKVX.var"), "w+b", "no file"), 4);
  FloatVector1 record = floatVector(0, 3);
  for (int r = 0; r < 5; ++r) {
    for (int i = 1; i <= 3; ++i) record[i] = static_cast<float>(10 * r + i);
    file.append(record);
  }
  EXPECT_EQ(file.recordCount(), 5);
  file.read(cellRecordIndex(2, 1, 2), record);  // sample 2, trait 1 of 2: record 4
  EXPECT_EQ(record[0], 0.0f);
  EXPECT_EQ(record[3], 43.0f);
  EXPECT_EQ(blockRecordIndex(4, 2, 10), 15);
  EXPECT_EQ(cellRecordIndex(3, 2, 2) * 7 * 4, 196);  // K = 6: trait 2 of group 3 starts at byte 196
  // Five records have indices 0 to 4, so 5 is the first index past the end.
  EXPECT_THROW(file.read(5, record), RunError);
  file.close();
  EXPECT_EQ(marl::test::readFile(dir.file("MATKVX.var")).size(), 5u * 4 * 4);
}
