/*
 * Checks the steps of a jackknife with small hand-computed numbers: scaling the full-sample
 * estimates, turning them into pseudo-values and summing those with their correlations. In
 * CovarianceJackknife, rows 1, 2 and 3 stand for the variance of A, the covariance and the
 * variance of B. The columns hold the components with the error last, followed by the total
 * without the error and the total with it. The final test compares estimates solved from prepared
 * scratch rows with a dense reference computation.
 */
#include "engine_core/jackknife_helpers.h"

#include <gtest/gtest.h>

#include "tests/support/program_table.h"

#include <cmath>

#include "engine_core/projection.h"
#include "tests/support/dense_reference.h"
#include "tests/support/process_runner.h"

using namespace marl;
using namespace marl::test;

namespace {

// The first value goes to index lo and the last to lo + size - 1, matching the vectors of the
// engine that start at 1.
FloatVector1 vec(long lo, std::initializer_list<float> values) {
  FloatVector1 v = floatVector(lo, lo + static_cast<long>(values.size()) - 1);
  long i = lo;
  for (float x : values) v[i++] = x;
  return v;
}

}  // namespace

TEST(JackknifeBegin, ScalesEstimatesAndPredictions) {
  // Terms of 2, 0 and 1 levels: L = 3; pred holds the 3 levels then 3 summaries.
  const IntVector1 termLevels = [] {
    IntVector1 v = ivector(1, 3);
    v[1] = 2;
    v[3] = 1;
    return v;
  }();
  FloatVector1 start = floatVector(0, 3);
  // Row i has columns 0 up to the number of levels of term i; column 0 takes the summary of the
  // term.
  FloatMatrix1 predictions(3, 0, termLevels, "p", "p");
  // The start value of -1 differs from the expected 80, so the test notices if the summary of the
  // term without levels is skipped.
  predictions[2][0] = -1.0f;
  const FloatVector1 pred = vec(1, {0.5f, -1.5f, 2.0f, 7.0f, 8.0f, 9.0f});
  // The factor 10 multiplies everything: start[0] is the factor itself, and start[3] is 10 * 1 * 5
  // = 50. Levels are taken from pred in order, so pred[3] = 2 goes to term 3 because term 2 has
  // none. The return value is the last scaled summary, 10 * 9.
  const float last =
      jackknifeBegin(10, 3, vec(1, {1, 1, 1}), vec(1, {2, 3, 5}), pred, termLevels, 3, start, predictions);
  EXPECT_EQ(start[0], 10.0f);
  EXPECT_EQ(start[1], 20.0f);
  EXPECT_EQ(start[2], 30.0f);
  EXPECT_EQ(start[3], 50.0f);
  EXPECT_EQ(predictions[1][1], 5.0f);
  EXPECT_EQ(predictions[1][2], -15.0f);
  EXPECT_EQ(predictions[3][1], 20.0f);
  EXPECT_EQ(predictions[1][0], 70.0f);
  EXPECT_EQ(predictions[2][0], 80.0f);  // a term without levels gets its summary only
  EXPECT_EQ(predictions[3][0], 90.0f);
  EXPECT_EQ(last, 90.0f);
}

TEST(EstimateCov1, ScalesAndTotalsWithoutErrorOnOneScale) {
  CovarianceJackknife jack(3);
  for (int row = 1; row <= 3; ++row)
    for (int i = 1; i <= 3; ++i) jack.estimates[row][i] = static_cast<float>(i + (row - 2) * 0.5);
  jack.estimates[2][1] = 1;
  jack.estimates[2][2] = 2;
  jack.estimates[2][3] = 3;
  estimateCov1(jack, 4, vec(1, {1, 1, 1}));
  // The factor 4 turns 1, 2, 3 into 4, 8, 12. Then come the total without the error, 4 + 8 = 12,
  // and the total with it, 24.
  const float want[] = {4, 8, 12, 12, 24};
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(jack.scaled[2][i], want[i - 1]) << i;
  // Coefficients scale each component, the error included.
  estimateCov1(jack, 4, vec(1, {0.5f, 2, 1}));
  // Row 2 is now 4 * 0.5 * 1 = 2, 4 * 2 * 2 = 16 and 4 * 1 * 3 = 12. The totals 18 and 30 show
  // that a second call replaces the earlier results and does not add to them.
  EXPECT_EQ(jack.scaled[2][1], 2.0f);
  EXPECT_EQ(jack.scaled[2][2], 16.0f);
  EXPECT_EQ(jack.scaled[2][4], 18.0f);
  EXPECT_EQ(jack.scaled[2][5], 30.0f);
}

TEST(AccumulateJackCov1, PseudoValuesClipsAndCorrelations) {
  // One component (df 1, coefficient 1), E = 0: the pseudo-values are S.
  struct Case {
    float varA, cov, varB;       // pseudo-values before clipping
    float sumA, sumCov, sumB, rho;
  };
  // The cases cover a negative variance set to 0, correlations of 2 and -2 cut to 1 and -1, and
  // the plain 0.5 / sqrt(1 * 4) = 0.25. The variance 1e-11 stays in the sum but is too small to
  // divide by, so its correlation is 0 and not 1.
  for (const Case c : {Case{-0.3f, 0.5f, 1, 0, 0.5f, 1, 0}, Case{1, 2, 1, 1, 2, 1, 1}, Case{1, -2, 1, 1, -2, 1, -1},
                       Case{1, 0.5f, 4, 1, 0.5f, 4, 0.25f}, Case{1e-11f, 0.5f, 1, 1e-11f, 0.5f, 1, 0}}) {
    SCOPED_TRACE(testing::Message() << c.varA << " " << c.cov << " " << c.varB);
    // The sums grow with each call, so each case needs a fresh object. The squares can be checked
    // as squares of the sums because a single replicate was added.
    CovarianceJackknife jack(1);
    jack.scaled[1][1] = c.varA;
    jack.scaled[2][1] = c.cov;
    jack.scaled[3][1] = c.varB;
    accumulateJackCov1(jack, 1, vec(1, {1}));
    EXPECT_FLOAT_EQ(jack.sumVarianceA[1], c.sumA);
    EXPECT_FLOAT_EQ(jack.sumCovariance[1], c.sumCov);
    EXPECT_FLOAT_EQ(jack.sumVarianceB[1], c.sumB);
    EXPECT_FLOAT_EQ(jack.sumCovarianceSquares[1], c.sumCov * c.sumCov);
    EXPECT_FLOAT_EQ(jack.sumCorrelation[1], c.rho);
    EXPECT_FLOAT_EQ(jack.sumCorrelationSquares[1], c.rho * c.rho);
  }
}

TEST(AccumulateJackCov1, TotalsWithoutErrorTakeTheErrorsPseudoValues) {
  // Two components, df 1, coefficients 1. Pseudo-values:
  //   variances of A (-0.3 -> 0, 1.5), covariances (2, 1), variances of B (1, 2).
  CovarianceJackknife jack(2);
  // With df 1 and coefficients 1 a pseudo-value is s - e: the first variance of A is 0.7 - 1 =
  // -0.3 and the second covariance 1.5 - 0.5 = 1.
  const float s[3][2] = {{0.7f, 2}, {2, 1.5f}, {2, 3}};
  const float e[3][2] = {{1, 0.5f}, {0, 0.5f}, {1, 1}};
  for (int row = 1; row <= 3; ++row)
    for (int i = 1; i <= 2; ++i) {
      jack.scaled[row][i] = s[row - 1][i - 1];
      jack.estimates[row][i] = e[row - 1][i - 1];
    }
  accumulateJackCov1(jack, 1, vec(1, {1, 1}));
  EXPECT_FLOAT_EQ(jack.sumCorrelation[2], static_cast<float>(1 / std::sqrt(3.0)));
  // Totals: A 1.5, B 3, covariance 3: correlation 3 / sqrt(4.5) clipped to 1.
  EXPECT_FLOAT_EQ(jack.sumVarianceA[4], 1.5f);
  EXPECT_FLOAT_EQ(jack.sumCovariance[4], 3.0f);
  EXPECT_FLOAT_EQ(jack.sumCorrelation[4], 1.0f);
  // Without the error: A 1.5 - 1.5, B 3 - 2, covariance 3 - 1.
  EXPECT_FLOAT_EQ(jack.sumVarianceA[3], 0.0f);
  EXPECT_FLOAT_EQ(jack.sumVarianceB[3], 1.0f);
  EXPECT_FLOAT_EQ(jack.sumCovariance[3], 2.0f);
  EXPECT_FLOAT_EQ(jack.sumCovarianceSquares[3], 4.0f);
  // The remaining variance of A is 0, so the correlation is set to 0 and no division takes place.
  EXPECT_FLOAT_EQ(jack.sumCorrelation[3], 0.0f);
}

TEST(AccumulateJackCov1, ANegativeErrorPseudoValue) {
  // Estimates 0, so the pseudo-values are the scaled values: component 1
  // (2, 1, 3); the error (-0.4 -> 0, -0.5, 1), its covariance stays negative.
  CovarianceJackknife jack(2);
  const float s[3][2] = {{2, -0.4f}, {1, -0.5f}, {3, 1}};
  for (int row = 1; row <= 3; ++row)
    for (int i = 1; i <= 2; ++i) {
      jack.scaled[row][i] = s[row - 1][i - 1];
      jack.estimates[row][i] = 0;
    }
  accumulateJackCov1(jack, 1, vec(1, {1, 1}));
  // Clipping applies to the variances alone: -0.4 becomes 0 while the covariance keeps its -0.5.
  // With a zero variance the correlation is 0.
  EXPECT_FLOAT_EQ(jack.sumVarianceA[2], 0.0f);
  EXPECT_FLOAT_EQ(jack.sumCovariance[2], -0.5f);
  EXPECT_FLOAT_EQ(jack.sumCorrelation[2], 0.0f);
  // With the error: A 2, covariance 0.5, B 4.
  EXPECT_FLOAT_EQ(jack.sumCovariance[4], 0.5f);
  EXPECT_FLOAT_EQ(jack.sumCorrelation[4], static_cast<float>(0.5 / std::sqrt(8.0)));
  // Without it: A 2, covariance 0.5 + 0.5, B 3.
  EXPECT_FLOAT_EQ(jack.sumVarianceA[3], 2.0f);
  EXPECT_FLOAT_EQ(jack.sumCovariance[3], 1.0f);
  EXPECT_FLOAT_EQ(jack.sumVarianceB[3], 3.0f);
  EXPECT_FLOAT_EQ(jack.sumCorrelation[3], static_cast<float>(1 / std::sqrt(6.0)));
}

TEST(GetCovQuadForms1, SolvesTheCrossFormsWithTheKeptInverse) {
  // Two terms (3 levels with one coefficient 0.5, 2 levels), two environments.
  const int n = 8;
  TermEntries a(3), b(2);
  for (int r = 1; r <= n; ++r) {
    // Records 1, 4, 7 share the first level, 2, 5, 8 the second and 3, 6 the third. Record 5 gets
    // 0.5, so a routine that ignored coefficients would give different results.
    a[(r - 1) % 3].push_back({r, r == 5 ? 0.5f : 1.0f});
    b[r % 2].push_back({r, 1.0f});
  }
  MinqueSample s(test::policyOf("covcomp1C"));
  s.design = makeDesign(n, {a, b}, {1.0f, 1.0f, 1.0f});
  s.fixed = makeFixed({{1, 2, 3, 4}, {5, 6, 7, 8}});
  // The folder is declared before the file, so the file object is destroyed first and the folder
  // last.
  TempDir dir;
  ScratchFile rows(dir.file("MATRIX.UQ2"), ScratchFile::Mode::Create);
  // This must succeed before the call below, which works from what it leaves in s and in the
  // scratch rows.
  ASSERT_EQ(prepareMinque(s, rows), NumericStatus::Ok);
  FloatVector1 y1 = vec(1, {3.1f, 2.4f, 5.0f, 4.2f, 3.3f, 2.9f, 6.1f, 5.5f});
  FloatVector1 y2 = vec(1, {1.0f, 0.5f, 2.0f, 1.5f, 1.1f, 0.9f, 2.2f, 2.5f});
  CovarianceJackknife jack(3);
  rows.seek(5 * uqRowBytes(n));  // anywhere: the routine starts from byte 0
  getCovQuadForms1(s, rows, 2, y1, y2, jack);

  // The reference builds the projection and the covariance matrices in full and solves the system
  // directly. The identity matrix is the error component, which makes three unknowns.
  const Dense q = projection(varianceMatrix(s.design), fixedColumns(s.fixed, n));
  const std::vector<Dense> v = {termCovariance(s.design, 1), termCovariance(s.design, 2), Dense::identity(n)};
  const Dense theta = inverse(minqueMatrix(q, v)) * minqueRightSide(q, v, column(y1, n), column(y2, n));
  // The relative part of the tolerance allows for float rounding, and the absolute 1e-4 keeps the
  // check usable for an estimate close to zero.
  for (int i = 1; i <= 3; ++i) EXPECT_NEAR(jack.estimates[2][i], theta(i, 1), 1e-3 * std::fabs(theta(i, 1)) + 1e-4);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(jack.estimates[1][i], 0.0f);  // other rows untouched
}
