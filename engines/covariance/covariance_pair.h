#pragma once
// Estimates and jackknife sums of one trait pair, and the MINQUE(0/1)
// estimation and accumulation steps over them.
//
// Rows of the estimate and scaled tables: 1 the variance components of trait
// I, 2 the covariance components of the pair, 3 the variance components of
// trait J. Slots nc + 1 ("G+GE": all but the residual) and nc + 2
// ("Phenotypic": all components) hold totals.

#include "arrays.h"
#include "covariance_components.h"

namespace marl {

enum PairRow { kVarianceI = 1, kCovariance = 2, kVarianceJ = 3 };

struct CovariancePair {
  explicit CovariancePair(int components);

  int nc;
  FloatMatrix1 estimate;  // rows 1..3, slots 1..nc: the sample being read
  FloatMatrix1 scaled;    // rows 1..3, slots 1..nc + 2: full data times g·w
  // Jackknife sums over the samples, slots 1..nc + 2.
  FloatVector1 sumVarianceI, sumCovariance, sumVarianceJ;
  FloatVector1 sumCovarianceSquares;
  FloatVector1 sumCorrelation, sumCorrelationSquares;

  void clearSums();
  int geTotal() const { return nc + 1; }
  int phenotypicTotal() const { return nc + 2; }
};

// Pearson-style correlation of jackknife pseudo-values: cov/√varI/√varJ when
// both variances exceed `floor`, else 0; beyond ±1 it counts as ±1.
float clippedCorrelation(double covariance, double varianceI, double varianceJ, double floor);

// Scaled full-data estimates (covcomp0C): g·w·θ per row, a covariance
// component zeroed in a row where one of its terms has an estimate of exactly
// 0 and counted twice in the totals.
void estimateCov0C(CovariancePair& pair, const CovarianceComponents& components, int g);

// Adds the pseudo-values of the sample in pair.estimate to the sums
// (covcomp0C). Rows 1 and 3 of the random terms are replaced by their
// pseudo-values on the way.
void accumulateJackCov0(CovariancePair& pair, const CovarianceComponents& components, int df);

}  // namespace marl
