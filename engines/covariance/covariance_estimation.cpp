/*
 * Turns the data of a trait pair into covariance components and jackknife sums. For each sample
 * getSampleCovQuadForms fills the covariance row of the estimates; the variance rows are expected
 * there already when the MINQUE(0/1) steps run. An estimate function first scales the full-data
 * estimates into `scaled`, then the matching accumulate function subtracts each sample's share
 * from them and adds the pseudo-values to the sums. The full data therefore have to come before
 * the first sample, because `scaled` is the minuend of every pseudo-value.
 */
#include "engines/covariance/covariance_estimation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_core/quad_forms.h"

namespace marl {
namespace {

// Pseudo-values of a variance can be tiny or negative; at or below this floor the correlation
// counts as 0 instead of being divided by a root near zero.
constexpr double kCorrelationFloor0 = 1e-8;

struct RowTotals {
  double varianceI = 0.0, covariance = 0.0, varianceJ = 0.0;
};

// The correlation of a total is formed from the summed variances and covariance, not by adding up
// the correlations of the components.
void addTotals(CovarianceJackknife& p, int slot, double vI, double cov, double vJ, double floor) {
  p.sumVarianceA[slot] += vI;
  p.sumCovariance[slot] += cov;
  p.sumVarianceB[slot] += vJ;
  p.sumCovarianceSquares[slot] += cov * cov;
  const double r = clippedCorrelation(cov, vI, vJ, floor);
  p.sumCorrelation[slot] += r;
  p.sumCorrelationSquares[slot] += r * r;
}

}  // namespace

void getSampleCovQuadForms(PreparedSample& sample, const CovarianceComponents& c, const FloatVector1& yA,
                           const FloatVector1& yB, CovarianceJackknife& pair) {
  MinqueSample& s = *sample.minque;
  const int nc = c.nc;
  // Slot 0 stays unused, so that the forms share the 1-based numbering of the components and of
  // the inverse.
  std::vector<float> q(static_cast<std::size_t>(nc) + 1, 0.0f);
  // Swapping the terms swaps which trait each one meets, so both orders are added.
  const auto pairForm = [&](const CovariancePair& pair) {
    const LevelRange a = s.design.termRange(pair.termA);
    const LevelRange b = s.design.termRange(pair.termB);
    return sample.covCrossQuadForm(a, b, yA, yB) + sample.covCrossQuadForm(b, a, yA, yB);
  };
  const bool folded = !c.foldedPairs.empty();
  // A pair form is a sum of two orders; with folded pairs the term and error forms are doubled to
  // stand beside it in one system.
  const float ownForms = folded ? 2.0f : 1.0f;
  for (int t = 1; t <= c.randomTerms; ++t) {
    const float form = sample.factorCrossQuadForm(s.design.termRange(t), yA, yB);
    q[static_cast<std::size_t>(t)] = folded && c.multiplier[t] == 0.0f ? 0.0f : ownForms * form;
  }
  q[static_cast<std::size_t>(nc)] = ownForms * sample.errorCrossQuadForm(yA, yB);
  for (int i = c.randomTerms + 1; i < nc; ++i) q[static_cast<std::size_t>(i)] = pairForm(c.pairOf(i));
  // Has to follow the term loop, since it overwrites the form that loop stored for the pair's
  // first term.
  for (const CovariancePair& pair : c.foldedPairs) q[static_cast<std::size_t>(pair.termA)] = pairForm(pair);
  const FloatMatrix1& inverse = sample.minqueInverse();
  // Each estimate is one row of the inverse times the forms, summed in double and rounded to float
  // at the end.
  for (int i = 1; i <= nc; ++i) {
    double sum = 0.0;
    for (int k = 1; k <= nc; ++k) sum += static_cast<double>(inverse[i][k]) * q[static_cast<std::size_t>(k)];
    pair.estimates[kCovariance][i] = static_cast<float>(sum);
  }
}

float clippedCorrelation(double covariance, double varianceI, double varianceJ, double floor) {
  // Written as a negation so that a NaN variance also gives 0. With covariance 3 and variances 4
  // and 1 the quotient is 1.5, which is returned as 1.
  if (!(varianceI > floor && varianceJ > floor)) return 0.0f;
  const double r = covariance / std::sqrt(varianceI) / std::sqrt(varianceJ);
  if (r > 1.0) return 1.0f;
  if (r < -1.0) return -1.0f;
  return static_cast<float>(r);
}

namespace {

void estimateCov0(CovarianceJackknife& p, const CovarianceComponents& c, int g, bool clampTermVariances) {
  const int nc = c.nc;  // == pair.K
  double total[4] = {0.0, 0.0, 0.0, 0.0};
  for (int i = 1; i <= nc; ++i) {
    const float s = static_cast<float>(g) * c.multiplier[i];
    for (int row = kVarianceA; row <= kVarianceB; ++row)
      p.scaled[row][i] = static_cast<float>(static_cast<double>(s) * p.estimates[row][i]);
    // Clamps before the totals are added, so a negative variance does not lower them. The raw
    // estimates stay as they are, and the zero test below reads those: a clamped term does not
    // cancel its covariances here.
    if (clampTermVariances && i <= c.randomTerms)
      for (int row : {kVarianceA, kVarianceB})
        if (p.scaled[row][i] < 0.0f) p.scaled[row][i] = 0.0f;
    int times = 1;
    if (c.isCovariance(i)) {
      const CovariancePair& terms = c.pairOf(i);
      for (int row : {kVarianceA, kVarianceB})
        if (p.estimates[row][terms.termA] == 0.0f || p.estimates[row][terms.termB] == 0.0f) p.scaled[row][i] = 0.0f;
      // The variance of a sum holds each covariance twice, hence the double weight in the totals.
      times = 2;
    }
    for (int row = kVarianceA; row <= kVarianceB; ++row) total[row] += times * static_cast<double>(p.scaled[row][i]);
  }
  for (int row = kVarianceA; row <= kVarianceB; ++row) {
    p.scaled[row][nc + 2] = static_cast<float>(total[row]);
    p.scaled[row][nc + 1] = static_cast<float>(total[row] - p.scaled[row][nc]);
  }
}

}  // namespace

void estimateCov0C(CovarianceJackknife& p, const CovarianceComponents& c, int g) { estimateCov0(p, c, g, false); }

void estimateCov0R(CovarianceJackknife& p, const CovarianceComponents& c, int g) { estimateCov0(p, c, g, true); }

// With a scaled value of 20, df 9, multiplier 1 and a sample estimate of 1.9, the pseudo-value is
// 20 - 17.1 = 2.9. The variance rows are overwritten on the way, so a sample's estimates must be
// loaded afresh before another call.
void accumulateJackCov0(CovarianceJackknife& p, const CovarianceComponents& c, int df) {
  const int nc = c.nc;  // == pair.K
  RowTotals totals;
  double residualI = 0.0, residualCov = 0.0, residualJ = 0.0;
  for (int i = 1; i <= nc; ++i) {
    const double u = static_cast<double>(static_cast<float>(df) * c.multiplier[i]);
    double vI = static_cast<float>(p.scaled[kVarianceA][i] - u * p.estimates[kVarianceA][i]);
    const double w = static_cast<float>(p.scaled[kCovariance][i] - u * p.estimates[kCovariance][i]);
    double vJ = static_cast<float>(p.scaled[kVarianceB][i] - u * p.estimates[kVarianceB][i]);
    p.sumCovariance[i] += w;
    p.sumCovarianceSquares[i] += w * w;
    // Summed before the zero test below, which therefore alters just the correlation and the
    // totals of this sample.
    p.sumVarianceA[i] += vI;
    p.sumVarianceB[i] += vJ;
    int times = 1;
    if (i <= c.randomTerms) {
      // Later covariance components test their terms' pseudo-values.
      p.estimates[kVarianceA][i] = static_cast<float>(vI);
      p.estimates[kVarianceB][i] = static_cast<float>(vJ);
    } else if (c.isCovariance(i)) {
      const CovariancePair& terms = c.pairOf(i);
      if (p.estimates[kVarianceA][terms.termA] == 0.0f || p.estimates[kVarianceA][terms.termB] == 0.0f) vI = 0.0;
      if (p.estimates[kVarianceB][terms.termA] == 0.0f || p.estimates[kVarianceB][terms.termB] == 0.0f) vJ = 0.0;
      times = 2;
    }
    const double r = clippedCorrelation(w, vI, vJ, kCorrelationFloor0);
    p.sumCorrelation[i] += r;
    p.sumCorrelationSquares[i] += r * r;
    totals.varianceI += times * vI;
    totals.covariance += times * w;
    totals.varianceJ += times * vJ;
    // Kept aside because slot nc + 1 is the full total without the residual.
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

void estimateSeedAgro(CovarianceJackknife& p, const CovarianceComponents& c, int g) {
  for (int i = 1; i <= c.nc; ++i)
    p.scaled[kCovariance][i] =
        static_cast<float>(static_cast<double>(g) * c.multiplier[i] * p.estimates[kCovariance][i]);
}

void accumulateJackSeedAgro(CovarianceJackknife& p, const CovarianceComponents& c, int df) {
  const int nc = c.nc;
  double phenotypic = 0.0;
  double residual = 0.0;
  for (int i = 1; i <= nc; ++i) {
    const double pseudo =
        static_cast<double>(p.scaled[kCovariance][i]) - static_cast<double>(df) * c.multiplier[i] * p.estimates[kCovariance][i];
    p.sumCovariance[i] += pseudo;
    p.sumCovarianceSquares[i] += pseudo * pseudo;
    // Every component counts once here, unlike in accumulateJackCov0: a folded pair has no slot of
    // its own to double.
    phenotypic += pseudo;
    if (i == nc) residual = pseudo;
  }
  const double genotypic = phenotypic - residual;
  p.sumCovariance[nc + 1] += genotypic;
  p.sumCovarianceSquares[nc + 1] += genotypic * genotypic;
  p.sumCovariance[nc + 2] += phenotypic;
  p.sumCovarianceSquares[nc + 2] += phenotypic * phenotypic;
}

}  // namespace marl
