/*
 * Holds the estimates and jackknife sums of one trait pair and carries out the MINQUE(0/1) steps
 * on them. The caller fills `estimate` with the full data and calls estimateCov0C, which leaves
 * the scaled values and their totals in `scaled`. It then loads each sample into the same
 * `estimate` table and calls accumulateJackCov0, which measures the sample against `scaled` and
 * adds to the sums. clearSums belongs before the first sample of a pair.
 */
#include "covariance_pair.h"

#include <cmath>

namespace marl {
namespace {

constexpr double kCorrelationFloor0 = 1e-8;

struct RowTotals {
  double varianceI = 0.0, covariance = 0.0, varianceJ = 0.0;
};

// Squares are formed in double and rounded to float when they are added, as the sums are float
// vectors.
void addTotals(CovariancePair& p, int slot, double vI, double cov, double vJ, double floor) {
  p.sumVarianceI[slot] += static_cast<float>(vI);
  p.sumCovariance[slot] += static_cast<float>(cov);
  p.sumVarianceJ[slot] += static_cast<float>(vJ);
  p.sumCovarianceSquares[slot] += static_cast<float>(cov * cov);
  const float r = clippedCorrelation(cov, vI, vJ, floor);
  p.sumCorrelation[slot] += r;
  p.sumCorrelationSquares[slot] += r * r;
}

}  // namespace

// `estimate` has one slot per component; the other tables have two more for the totals at nc + 1
// and nc + 2.
CovariancePair::CovariancePair(int components)
    : nc(components),
      estimate(dmatrix(1, 3, 1, components)),
      scaled(dmatrix(1, 3, 1, components + 2)),
      sumVarianceI(dvector(1, components + 2)),
      sumCovariance(dvector(1, components + 2)),
      sumVarianceJ(dvector(1, components + 2)),
      sumCovarianceSquares(dvector(1, components + 2)),
      sumCorrelation(dvector(1, components + 2)),
      sumCorrelationSquares(dvector(1, components + 2)) {}

// Leaves `estimate` and `scaled` untouched, so the scaled full data survive a reset of the sums.
void CovariancePair::clearSums() {
  for (FloatVector1* v : {&sumVarianceI, &sumCovariance, &sumVarianceJ, &sumCovarianceSquares, &sumCorrelation,
                          &sumCorrelationSquares})
    v->fill(0.0f);
}

float clippedCorrelation(double covariance, double varianceI, double varianceJ, double floor) {
  // Fails for NaN variances as well, and keeps both square roots below on positive numbers.
  if (!(varianceI > floor && varianceJ > floor)) return 0.0f;
  const double r = covariance / std::sqrt(varianceI) / std::sqrt(varianceJ);
  if (r > 1.0) return 1.0f;
  if (r < -1.0) return -1.0f;
  return static_cast<float>(r);
}

void estimateCov0C(CovariancePair& p, const CovarianceComponents& c, int g) {
  const int nc = c.nc;
  double total[4] = {0.0, 0.0, 0.0, 0.0};
  for (int i = 1; i <= nc; ++i) {
    // With g = 10, a multiplier of 1 and an estimate of 0.6 the scaled value is 6.
    const float s = static_cast<float>(g) * c.multiplier[i];
    for (int row = kVarianceI; row <= kVarianceJ; ++row)
      p.scaled[row][i] = static_cast<float>(static_cast<double>(s) * p.estimate[row][i]);
    int times = 1;
    if (c.isCovariance(i)) {
      const TermPair& terms = c.pairOf(i);
      for (int row : {kVarianceI, kVarianceJ})
        if (p.estimate[row][terms.a] == 0.0f || p.estimate[row][terms.b] == 0.0f) p.scaled[row][i] = 0.0f;
      times = 2;
    }
    for (int row = kVarianceI; row <= kVarianceJ; ++row) total[row] += times * static_cast<double>(p.scaled[row][i]);
  }
  for (int row = kVarianceI; row <= kVarianceJ; ++row) {
    // The total is built in double and the residual taken off before rounding, so slot nc + 1 does
    // not inherit the rounding of slot nc + 2.
    p.scaled[row][nc + 2] = static_cast<float>(total[row]);
    p.scaled[row][nc + 1] = static_cast<float>(total[row] - p.scaled[row][nc]);
  }
}

void accumulateJackCov0(CovariancePair& p, const CovarianceComponents& c, int df) {
  const int nc = c.nc;
  RowTotals totals;
  double residualI = 0.0, residualCov = 0.0, residualJ = 0.0;
  for (int i = 1; i <= nc; ++i) {
    const double u = static_cast<double>(static_cast<float>(df) * c.multiplier[i]);
    double vI = static_cast<float>(p.scaled[kVarianceI][i] - u * p.estimate[kVarianceI][i]);
    const double w = static_cast<float>(p.scaled[kCovariance][i] - u * p.estimate[kCovariance][i]);
    double vJ = static_cast<float>(p.scaled[kVarianceJ][i] - u * p.estimate[kVarianceJ][i]);
    p.sumCovariance[i] += static_cast<float>(w);
    p.sumCovarianceSquares[i] += static_cast<float>(w * w);
    p.sumVarianceI[i] += static_cast<float>(vI);
    p.sumVarianceJ[i] += static_cast<float>(vJ);
    int times = 1;
    // Random terms have the lowest slots, so their pseudo-values are in place when a covariance
    // component looks them up.
    if (i <= c.randomTerms) {
      // Later covariance components test their terms' pseudo-values.
      p.estimate[kVarianceI][i] = static_cast<float>(vI);
      p.estimate[kVarianceJ][i] = static_cast<float>(vJ);
    } else if (c.isCovariance(i)) {
      const TermPair& terms = c.pairOf(i);
      // Changes the local values after the sums took them; the correlation and the totals below
      // see the zero.
      if (p.estimate[kVarianceI][terms.a] == 0.0f || p.estimate[kVarianceI][terms.b] == 0.0f) vI = 0.0;
      if (p.estimate[kVarianceJ][terms.a] == 0.0f || p.estimate[kVarianceJ][terms.b] == 0.0f) vJ = 0.0;
      times = 2;
    }
    const float r = clippedCorrelation(w, vI, vJ, kCorrelationFloor0);
    p.sumCorrelation[i] += r;
    p.sumCorrelationSquares[i] += r * r;
    totals.varianceI += times * vI;
    totals.covariance += times * w;
    totals.varianceJ += times * vJ;
    if (i == nc) {
      residualI = vI;
      residualCov = w;
      residualJ = vJ;
    }
  }
  addTotals(p, nc + 2, totals.varianceI, totals.covariance, totals.varianceJ, kCorrelationFloor0);
  addTotals(p, nc + 1, totals.varianceI - residualI, totals.covariance - residualCov, totals.varianceJ - residualJ,
            kCorrelationFloor0);
}

}  // namespace marl
