#pragma once
// Jackknife helpers shared by the MINQUE(1) variance and covariance engines.
//
// With g samples, a full-data estimate theta and a sample estimate theta_k,
// the pseudo-value of sample k is g theta - (g - 1) theta_k. The helpers keep
// the full-data part scaled by g and add the pseudo-values sample by sample,
// every component i multiplied by its coefficient coef[i]. Component K is the
// error.

#include "engine_core/minque.h"
#include "engine_core/numeric_policy.h"
#include "engine_core/scratch_file.h"
#include "run_support/arrays.h"

namespace marl {

// Variance engines, after the full-data estimation of a trait:
//   start[i] = g coef[i] est[i] (i = 1..K), start[0] = sum of coef[i] est[i]
//   (unscaled); predictionSums[t][k] = g pred[next level] for the levels of
//   each term t = 1..F in order; predictionSums[t][0] = g pred[L + t].
// est: 1..K; pred: 1..L + F; start: 0..K; predictionSums: rows 1..F, row t
// 0..termLevels[t] (a term without levels keeps its row but element 0).
// Returns the last summary value written.
float jackknifeBegin(int g, int K, const FloatVector1& coef, const FloatVector1& est, const FloatVector1& pred,
                     const IntVector1& termLevels, int F, FloatVector1& start, FloatMatrix1& predictionSums);

// Covariance engines, per pair of traits A and B. Rows of the estimate
// tables: 1 variances of A, 2 covariances of A and B, 3 variances of B.
// Column K + 1 holds the totals without the error ("G+GE"), K + 2 the totals.
struct CovarianceJackknife {
  explicit CovarianceJackknife(int components);

  int K;
  FloatMatrix1 estimates;  // E: 1..3 x 1..K, the current sample
  FloatMatrix1 scaled;     // S: 1..3 x 1..K + 2, the full data scaled by g coef
  // Sums over the samples, 1..K + 2, kept in double.
  DoubleVector1 sumVarianceA, sumCovariance, sumVarianceB, sumCovarianceSquares, sumCorrelation,
      sumCorrelationSquares;
};

// Row r of E for the current sample: q[t] = the cross forms over the rows of
// term t (row file from byte 0), q[K] = the error cross form over Q in
// memory, E[r][i] = sum_k M^-[i][k] q[k] with M^- from prepareMinque.
void getCovQuadForms1(MinqueSample& s, ScratchFile& rows, int r, const FloatVector1& y1, const FloatVector1& y2,
                      CovarianceJackknife& jack);

// After the full-data estimation of a pair: S[row][i] = g coef[i] E[row][i],
// S[row][K + 2] the row's total, S[row][K + 1] the total less the scaled
// error S[row][K].
void estimateCov1(CovarianceJackknife& jack, int g, const FloatVector1& coef);

// After each sample's estimation: adds the pseudo-values S - df coef E
// (variances clipped at 0), their squares and their correlations (0 unless
// both variances exceed 1e-10, clipped to +-1); column K + 2 from the
// sample's totals, column K + 1 from the totals less the error's pseudo-values.
void accumulateJackCov1(CovarianceJackknife& jack, int df, const FloatVector1& coef);

}  // namespace marl
