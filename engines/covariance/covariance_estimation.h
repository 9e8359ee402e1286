#pragma once
// MINQUE(0/1) estimation and jackknife accumulation of one trait pair over
// the tables of CovarianceJackknife: rows 1 the variance components of trait
// A (the pair's first trait), 2 the covariance components of the pair, 3 the
// variance components of trait B; slots K + 1 ("G+GE": all but the residual)
// and K + 2 ("Phenotypic": all components) hold totals.

#include "engine_core/jackknife_helpers.h"
#include "engine_core/minque.h"
#include "engine_core/scratch_file.h"
#include "engines/common/covariance_components.h"
#include "engines/common/engine_frame.h"
#include "run_support/arrays.h"

namespace marl {

enum PairRow { kVarianceA = 1, kCovariance = 2, kVarianceB = 3 };

// Correlation of pseudo-values: cov/√varA/√varB when both variances exceed
// `floor`, else 0; beyond ±1 it counts as ±1.
float clippedCorrelation(double covariance, double varianceA, double varianceB, double floor);

// Row 2 (the cross estimates) of pair.estimates for a prepared sample (cell:
// Q and M^- in memory; block: read from its QSampleBlock): the cross forms
// of every term, of every covariance component (both orders) and of the
// residual, times the generalized inverse of the MINQUE matrix. Folded
// pairs (seed-agronomy) replace their first term's form, after the term and
// error forms were doubled (terms of multiplier 0: none).
void getSampleCovQuadForms(PreparedSample& sample, const CovarianceComponents& components, const FloatVector1& yA,
                           const FloatVector1& yB, CovarianceJackknife& pair);

// Scaled full-data estimates: g·w·θ per row; a covariance component is
// zeroed in a row where one of its terms has an estimate of exactly 0, and
// counts twice in the totals. covcomp0R also counts negative scaled
// variances of the random terms as 0.
void estimateCov0C(CovarianceJackknife& pair, const CovarianceComponents& components, int g);
void estimateCov0R(CovarianceJackknife& pair, const CovarianceComponents& components, int g);

// Adds the pseudo-values of the sample in pair.estimates to the sums
// (covcomp0C). Rows 1 and 3 of the random terms are replaced by their
// pseudo-values on the way, which the covariance components then test.
void accumulateJackCov0(CovarianceJackknife& pair, const CovarianceComponents& components, int df);

// The seed-agronomy jackknife over row 2 alone: the full data scaled by
// g·w, then each sample's pseudo-values g·w·θ - df·w·θ_s with the
// genotypic (all but the residual) and phenotypic totals.
void estimateSeedAgro(CovarianceJackknife& pair, const CovarianceComponents& components, int g);
void accumulateJackSeedAgro(CovarianceJackknife& pair, const CovarianceComponents& components, int df);

}  // namespace marl
