#pragma once
// The numerical policy of an analysis engine: small-value thresholds, the
// width of every running sum and the MINQUE variants that decide its
// results. The routines of the engine core take it as an argument (the
// MINQUE sample carries it); each engine's policy is in its own source file.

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

// The width of the running sum of each loop of the engine core whose
// results depend on it.
struct SumWidths {
  SumWidth inverse = SumWidth::Double;     // the CPU inverse of V
  SumWidth projection = SumWidth::Double;  // the Q projection
  SumWidth uqRows = SumWidth::Double;      // the UQRows
  // The traces of the MINQUE coefficient matrix: term by term, term by
  // error, of the covariance components, error by error.
  SumWidth factorTraces = SumWidth::Double;
  SumWidth factorErrorTraces = SumWidth::Double;
  SumWidth covTraces = SumWidth::Double;
  SumWidth errorErrorTraces = SumWidth::Double;
  // The quadratic forms: of a term; of the error with Q in memory; of a term
  // for two traits; of a covariance component; of the error from the rows of
  // Q in a file; of the error for two traits, from a file and in memory.
  SumWidth factorQuad = SumWidth::Double;
  SumWidth errorQuadInMemory = SumWidth::Double;
  SumWidth factorCrossQuad = SumWidth::Double;
  SumWidth covQuad = SumWidth::Double;
  SumWidth errorQuad = SumWidth::Double;
  SumWidth errorCrossQuad = SumWidth::Double;
  SumWidth errorCrossQuadInMemory = SumWidth::Double;
};

struct NumericPolicy {
  SvdRule svd;
  // CPU inverse of V: a level is skipped when |prior| <= inverseSkipThreshold.
  double inverseSkipThreshold = 1e-8;
  // The inverse also takes the fixed levels: V + X X^T (the two-block
  // inverse of the regional-trial engines).
  bool inverseAddsFixedLevels = false;
  // V^-1 is halved before the projection (so Q is halved too).
  bool halvesInverse = false;
  // Q projection.
  FixedForm fixedForm = FixedForm::Grouped;
  // MINQUE coefficient matrix and its traces.
  MinqueBuilder builder = MinqueBuilder::None;
  bool incidenceTraces = false;  // factor traces take every coefficient as 1
  SumWidths sums;
  // prepareMinque sets every prior to 1 before the inverse.
  bool resetPriors = false;
  // prepareMinqueSample prints "Mat Done! \n" before the pseudo-inverse.
  bool matDone = false;
};

}  // namespace marl
