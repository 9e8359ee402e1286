#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engines/covariance/covariance_estimation.h"

namespace marl {
namespace {

// Two random terms, one covariance component pairing them, the residual.
CovarianceComponents twoTermsAndACovariance() {
  CovarianceComponents c;
  c.randomTerms = 2;
  c.nc = 4;
  c.pairs = {{1, 2}};
  c.multiplier = floatVector(1, 4);
  const float w[] = {1, 2, 0.5f, 1};
  for (int i = 1; i <= 4; ++i) c.multiplier[i] = w[i - 1];
  return c;
}

void setRow(CovarianceJackknife& p, int row, std::vector<float> values) {
  for (int i = 1; i <= p.K; ++i) p.estimates[row][i] = values[static_cast<std::size_t>(i - 1)];
}

void expectSlots(const DoubleVector1& v, std::vector<double> expected, const char* what) {
  for (int i = 1; i <= static_cast<int>(expected.size()); ++i)
    EXPECT_NEAR(v[i], expected[static_cast<std::size_t>(i - 1)], 1e-5) << what << " slot " << i;
}

// Full data of the hand-worked case: g = 3, so g·w = (3, 6, 1.5, 3).
CovarianceJackknife handWorkedFullData(const CovarianceComponents& c) {
  CovarianceJackknife p(c.nc);
  setRow(p, kVarianceA, {2, 0, 1, 4});  // term 2 exactly 0: the covariance drops out of row 1
  setRow(p, kCovariance, {1, 0.5f, 0.2f, 2});
  setRow(p, kVarianceB, {3, 1, 0.4f, 5});
  estimateCov0C(p, c, 3);
  return p;
}

TEST(EstimateCov0C, ScalesByGroupsAndMultipliersAndCountsCovariancesTwice) {
  const CovarianceComponents c = twoTermsAndACovariance();
  CovarianceJackknife p = handWorkedFullData(c);
  // Slots 5 = G+GE (total less the residual), 6 = phenotypic total.
  std::vector<double> row1 = {6, 0, 0, 12, 6, 18};
  std::vector<double> row2 = {3, 3, 0.3, 6, 6.6, 12.6};
  std::vector<double> row3 = {9, 6, 0.6, 15, 16.2, 31.2};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NEAR(p.scaled[kVarianceA][i], row1[static_cast<std::size_t>(i - 1)], 1e-5) << i;
    EXPECT_NEAR(p.scaled[kCovariance][i], row2[static_cast<std::size_t>(i - 1)], 1e-5) << i;
    EXPECT_NEAR(p.scaled[kVarianceB][i], row3[static_cast<std::size_t>(i - 1)], 1e-5) << i;
  }
}

TEST(AccumulateJackCov0, PseudoValuesCorrelationsAndTotalsOfOneSample) {
  const CovarianceComponents c = twoTermsAndACovariance();
  CovarianceJackknife p = handWorkedFullData(c);
  setRow(p, kVarianceA, {1.5f, 1, 0.5f, 4});
  setRow(p, kCovariance, {1, 0.25f, 0.1f, 2});
  setRow(p, kVarianceB, {2, 1, 0.2f, 5});
  accumulateJackCov0(p, c, 2);  // df = 2, so u = (2, 4, 1, 2)
  // Pseudo-values V1 = (3, -4, -0.5, 4), W = (1, 2, 0.2, 2), V3 = (5, 2, 0.4, 5); totals count the
  // covariance twice: T1 = 2, T2 = 5.4, T3 = 12.8, less the residual: -2, 3.4, 7.8.
  expectSlots(p.sumVarianceA, {3, -4, -0.5, 4, -2, 2}, "A1");
  expectSlots(p.sumCovariance, {1, 2, 0.2, 2, 3.4, 5.4}, "A2");
  expectSlots(p.sumVarianceB, {5, 2, 0.4, 5, 7.8, 12.8}, "A3");
  expectSlots(p.sumCovarianceSquares, {1, 4, 0.04, 4, 11.56, 29.16}, "S2");
  // r = W/√V1/√V3 with both above 1e-8, else 0; the phenotypic 5.4/√25.6 is clipped to 1.
  expectSlots(p.sumCorrelation, {1 / std::sqrt(15.0), 0, 0, 2 / std::sqrt(20.0), 0, 1}, "R");
  expectSlots(p.sumCorrelationSquares, {1 / 15.0, 0, 0, 0.2, 0, 1}, "R2");
  // Rows 1 and 3 of the terms now hold their pseudo-values.
  EXPECT_FLOAT_EQ(p.estimates[kVarianceA][2], -4.0f);
  EXPECT_FLOAT_EQ(p.estimates[kVarianceB][1], 5.0f);
}

TEST(AccumulateJackCov0, ACovarianceOfATermWithZeroPseudoValueLeavesTotalsAndCorrelation) {
  const CovarianceComponents c = twoTermsAndACovariance();
  CovarianceJackknife p = handWorkedFullData(c);
  setRow(p, kVarianceA, {1.5f, 0, 0.5f, 4});  // term 2: V1 = 0 - 4·0 = 0 exactly
  setRow(p, kCovariance, {1, 0.25f, 0.1f, 2});
  setRow(p, kVarianceB, {2, 1, 0.2f, 5});
  accumulateJackCov0(p, c, 2);
  EXPECT_FLOAT_EQ(p.sumVarianceA[3], -0.5f);  // its own sum still gets the pseudo-value
  // Totals of row 1: 3 + 0 + 2·0 + 4 = 7 (the covariance's -0.5 left out).
  EXPECT_NEAR(p.sumVarianceA[6], 7.0, 1e-5);
  EXPECT_FLOAT_EQ(p.sumCorrelation[3], 0.0f);
}

TEST(AccumulateJackCov0, OneGroupGivesTheScaledEstimatesAsPseudoValues) {
  const CovarianceComponents c = twoTermsAndACovariance();
  CovarianceJackknife p(c.nc);
  setRow(p, kVarianceA, {2, 1, 1, 4});
  setRow(p, kCovariance, {1, 0.5f, 0.2f, 2});
  setRow(p, kVarianceB, {3, 1, 0.4f, 5});
  estimateCov0C(p, c, 1);
  accumulateJackCov0(p, c, 0);
  for (int i = 1; i <= 4; ++i) EXPECT_FLOAT_EQ(p.sumCovariance[i], p.scaled[kCovariance][i]) << i;
}

TEST(ClippedCorrelation, FloorAndClipping) {
  struct Row {
    double cov, vI, vJ, floor, expected;
  };
  const Row rows[] = {
      {1.7, 1, 1, 1e-8, 1},       {-3, 1, 1, 1e-8, -1},     {0.5, 1, 4, 1e-8, 0.25},
      {0.5, 1e-8, 4, 1e-8, 0},    {0.5, 4, 1e-10, 1e-10, 0}, {0.5, 2e-10, 4, 1e-10, 1},
  };
  for (const Row& r : rows) EXPECT_FLOAT_EQ(clippedCorrelation(r.cov, r.vI, r.vJ, r.floor), r.expected);
}

}  // namespace
}  // namespace marl
