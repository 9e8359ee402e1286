/*
 * Turns full-data and per-sample estimates into sums of jackknife pseudo-values. jackknifeBegin()
 * prepares the scaled starting values of a single trait and shares no state with the rest. For a
 * pair of traits, getCovQuadForms1() fills one row of estimates per call, and estimateCov1()
 * stores the scaled full-data rows. Samples then overwrite estimates, so estimateCov1() has to run
 * before the first of them, and accumulateJackCov1() after all three rows of each.
 */
#include "engine_core/jackknife_helpers.h"

#include <cmath>
#include <vector>

#include "engine_core/quad_forms.h"

namespace marl {

float jackknifeBegin(int g, int K, const FloatVector1& coef, const FloatVector1& est, const FloatVector1& pred,
                     const IntVector1& termLevels, int F, FloatVector1& start, FloatMatrix1& predictionSums) {
  const double scale = g;
  double total = 0;
  for (int i = 1; i <= K; ++i) {
    const double v = static_cast<double>(coef[i]) * static_cast<double>(est[i]);
    start[i] = static_cast<float>(scale * v);
    total += v;
  }
  start[0] = static_cast<float>(total);
  // The counter runs on across terms. With termLevels 3 and 2, term 2 reads pred[4] and pred[5];
  // the counter stops at 5, and the summary of term t is pred[5 + t].
  int level = 0;
  for (int t = 1; t <= F; ++t)
    for (int k = 1; k <= termLevels[t]; ++k)
      predictionSums[t][k] = static_cast<float>(scale * static_cast<double>(pred[++level]));
  // With no terms the returned value is the unscaled total.
  float last = start[0];
  for (int t = 1; t <= F; ++t) {
    predictionSums[t][0] = static_cast<float>(scale * static_cast<double>(pred[level + t]));
    last = predictionSums[t][0];
  }
  return last;
}

CovarianceJackknife::CovarianceJackknife(int components)
    : K(components),
      estimates(floatMatrix(1, 3, 1, components)),
      scaled(floatMatrix(1, 3, 1, components + 2)),
      sumVarianceA(doubleVector(1, components + 2)),
      sumCovariance(doubleVector(1, components + 2)),
      sumVarianceB(doubleVector(1, components + 2)),
      sumCovarianceSquares(doubleVector(1, components + 2)),
      sumCorrelation(doubleVector(1, components + 2)),
      sumCorrelationSquares(doubleVector(1, components + 2)) {}

void getCovQuadForms1(MinqueSample& s, ScratchFile& rows, int r, const FloatVector1& y1, const FloatVector1& y2,
                      CovarianceJackknife& jack) {
  const int K = jack.K;
  std::vector<float> q(static_cast<size_t>(K) + 1, 0.0f);
  // The function runs once per row r on the same file, so each run has to begin from the same
  // position.
  rows.rewind();
  for (int t = 1; t <= s.design.randomTermCount; ++t)
    q[static_cast<size_t>(t)] = factorCrossQuadForm(s, rows, s.design.termRange(t), y1, y2);
  // The error uses slot K, which must lie beyond the last random term: three random terms go with
  // K = 4.
  q[static_cast<size_t>(K)] = errorCrossQuadFormMem(s, y1, y2);
  for (int i = 1; i <= K; ++i) {
    double sum = 0;
    for (int k = 1; k <= K; ++k) sum += static_cast<double>(s.minque[i][k]) * q[static_cast<size_t>(k)];
    jack.estimates[r][i] = static_cast<float>(sum);
  }
}

void estimateCov1(CovarianceJackknife& jack, int g, const FloatVector1& coef) {
  const int K = jack.K;
  for (int row = 1; row <= 3; ++row) {
    double total = 0;
    for (int i = 1; i <= K; ++i) {
      // The factor is rounded to float before the double product, just as df * coef is in
      // accumulateJackCov1(); the two should stay alike.
      const float f = static_cast<float>(g) * coef[i];
      const double v = static_cast<double>(f) * static_cast<double>(jack.estimates[row][i]);
      jack.scaled[row][i] = static_cast<float>(v);
      total += v;
    }
    jack.scaled[row][K + 2] = static_cast<float>(total);
    // Without the error: the scaled total less the error's scaled value.
    jack.scaled[row][K + 1] = static_cast<float>(total - static_cast<double>(jack.scaled[row][K]));
  }
}

namespace {

double clippedCorrelation(double cov, double varA, double varB) {
  // The negated test also sends a NaN variance to 0. For varA = 4, varB = 1 and cov = 3 the ratio
  // below is 1.5 and is cut to 1.
  if (!(varA > 1e-10 && varB > 1e-10)) return 0.0;
  const double rho = cov / std::sqrt(varA) / std::sqrt(varB);
  return std::fabs(rho) > 1.0 ? (rho > 0 ? 1.0 : -1.0) : rho;
}

// Adds one column's pseudo-values and their correlation to the sums.
void addToSums(CovarianceJackknife& jack, int column, double varA, double cov, double varB) {
  const double rho = clippedCorrelation(cov, varA, varB);
  jack.sumVarianceA[column] += varA;
  jack.sumVarianceB[column] += varB;
  jack.sumCovariance[column] += cov;
  jack.sumCovarianceSquares[column] += cov * cov;
  jack.sumCorrelation[column] += rho;
  jack.sumCorrelationSquares[column] += rho * rho;
}

}  // namespace

void accumulateJackCov1(CovarianceJackknife& jack, int df, const FloatVector1& coef) {
  const int K = jack.K;
  const FloatMatrix1& S = jack.scaled;
  const FloatMatrix1& E = jack.estimates;
  double totalA = 0, totalCov = 0, totalB = 0;
  double errorA = 0, errorCov = 0, errorB = 0;
  for (int i = 1; i <= K; ++i) {
    const double w = static_cast<double>(static_cast<float>(df) * coef[i]);
    // With g = 10, df = 9, coef 1, a full-data estimate of 0.5 and a sample estimate of 0.4, this
    // is 5 - 3.6 = 1.4.
    double varA = S[1][i] - w * E[1][i];
    double varB = S[3][i] - w * E[3][i];
    const double cov = S[2][i] - w * E[2][i];
    // Clipping comes before the totals are formed, so they add up the clipped variances. The
    // covariance keeps its sign.
    if (!(varA > 0)) varA = 0;
    if (!(varB > 0)) varB = 0;
    addToSums(jack, i, varA, cov, varB);
    totalA += varA;
    totalB += varB;
    totalCov += cov;
    if (i == K) {
      errorA = varA;
      errorB = varB;
      errorCov = cov;
    }
  }
  // The correlation of a total comes from the summed variances and covariance, not from adding the
  // components' correlations.
  addToSums(jack, K + 2, totalA, totalCov, totalB);
  addToSums(jack, K + 1, totalA - errorA, totalCov - errorCov, totalB - errorB);
}

}  // namespace marl
