#pragma once
// The numerical policy of an analysis engine: small-value thresholds, the
// width of every running sum and the MINQUE variants that decide its
// results. The routines of the engine core take it as an argument (the
// MINQUE sample carries it); the rows of the engines are in
// numeric_policies.h.

namespace marl {

// Accumulator width of a sum.
enum class SumWidth { Float, Double };

// How dropped singular values are reported by svdPinv.
enum class SvdReport {
  None,
  EigenvalueFlushed,    // "Eigenvalue Value is Negative (%g) for %d.\n" on stderr, flushed
  EigenvalueUnflushed,  // the same message, not flushed
  Log,                  // "%d: %f\t" to the singular value log when w <= 0
};

// Form of the fixed-effect incidence used by the Q projection.
enum class FixedForm { List, Grouped };

// MINQUE coefficient-matrix builder.
// SeedAgro: the seed-agronomy matrix of getSeedAgroMinqueMatrix (the
// sample's folded covariances).
enum class MinqueBuilder { None, Matrix, Var, SeedAgro };

struct SvdRule {
  double threshold = 1e-8;
  bool inclusive = false;  // keep when w >= threshold (else w > threshold)
  SvdReport report = SvdReport::None;
  constexpr bool keeps(float w) const {
    const double v = static_cast<double>(w);
    return inclusive ? v >= threshold : v > threshold;
  }
};

struct NumericPolicy {
  SvdRule svd;
  // CPU inverse of V: a level is skipped when |prior| <= skipThreshold.
  double inverseSkipThreshold = 1e-8;
  SumWidth inverseSums = SumWidth::Double;
  // The inverse also takes the fixed levels: V + X X^T (the two-block
  // inverse of the regional-trial engines).
  bool inverseAddsFixedLevels = false;
  // V^-1 is halved before the projection (so Q is halved too).
  bool halvesInverse = false;
  // Q projection.
  FixedForm fixedForm = FixedForm::Grouped;
  SumWidth projectionSums = SumWidth::Double;
  // MINQUE coefficient matrix and its traces.
  MinqueBuilder builder = MinqueBuilder::None;
  bool incidenceTraces = false;  // factor traces take every coefficient as 1
  SumWidth uqRowSums = SumWidth::Double;
  SumWidth factorTraceSums = SumWidth::Double;
  SumWidth factorErrorTraceSums = SumWidth::Double;
  SumWidth covTraceSums = SumWidth::Double;
  SumWidth errorErrorTraceSums = SumWidth::Double;
  // Quadratic forms.
  SumWidth factorQuadSums = SumWidth::Double;
  SumWidth errorQuadMemSums = SumWidth::Double;
  SumWidth factorCrossQuadSums = SumWidth::Double;
  SumWidth covQuadSums = SumWidth::Double;
  SumWidth errorQuadSums = SumWidth::Double;
  SumWidth errorCrossQuadSums = SumWidth::Double;
  SumWidth errorCrossQuadMemSums = SumWidth::Double;
  // prepareMinque sets every prior to 1 before the inverse.
  bool resetPriors = false;
  // prepareMinqueSample prints "Mat Done! \n" before the pseudo-inverse.
  bool matDone = false;
};

}  // namespace marl
