#pragma once
// MINQUE(0/1) estimation and jackknife accumulation of one trait pair over
// the tables of CovarianceJackknife: rows 1 the variance components of trait
// A (the pair's first trait), 2 the covariance components of the pair, 3 the
// variance components of trait B; slots K + 1 ("G+GE": all but the residual)
// and K + 2 ("Phenotypic": all components) hold totals.

#include "arrays.h"
#include "covariance_components.h"
#include "jackknife_helpers.h"
#include "minque.h"
#include "scratch_file.h"

namespace marl {

enum PairRow { kVarianceA = 1, kCovariance = 2, kVarianceB = 3 };

// Correlation of pseudo-values: cov/√varA/√varB when both variances exceed
// `floor`, else 0; beyond ±1 it counts as ±1.
float clippedCorrelation(double covariance, double varianceA, double varianceB, double floor);

// Cross form of a covariance component's two terms over the UQRows of the
// sample in `rows` (from byte 0): for position k of range `first` the row's
// product with yA, times the product of row k of range `second` with yB,
// summed over the positions both ranges have.
float covCrossQuadForm(MinqueSample& s, ScratchFile& rows, LevelRange first, LevelRange second,
                       const FloatVector1& yA, const FloatVector1& yB);

// Row 2 (the cross estimates) of pair.estimates for the sample prepared in
// `s` (covcomp0C): the cross forms of every term, of every covariance
// component (both orders) and of the residual, times the generalized inverse
// of the MINQUE matrix.
void getCovQuadForms0(MinqueSample& s, ScratchFile& rows, const CovarianceComponents& components,
                      const FloatVector1& yA, const FloatVector1& yB, CovarianceJackknife& pair);

// Scaled full-data estimates (covcomp0C): g·w·θ per row; a covariance
// component is zeroed in a row where one of its terms has an estimate of
// exactly 0, and counts twice in the totals.
void estimateCov0C(CovarianceJackknife& pair, const CovarianceComponents& components, int g);

// Adds the pseudo-values of the sample in pair.estimates to the sums
// (covcomp0C). Rows 1 and 3 of the random terms are replaced by their
// pseudo-values on the way, which the covariance components then test.
void accumulateJackCov0(CovarianceJackknife& pair, const CovarianceComponents& components, int df);

}  // namespace marl
