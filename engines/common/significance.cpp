/*
 * Computes the P-values, marks and jackknife standard errors of the reports, with fixed results
 * where a test or an error cannot be formed.
 */
#include "engines/common/significance.h"

#include <algorithm>
#include <cmath>

#include "engine_core/numerics.h"

namespace marl {

double oneTailedP(double x, double se, int df, double untested) {
  // Written as a negation so that a NaN standard error is also untested.
  if (!(se > 0) || df < 1) return untested;
  const double t = x / se;
  if (t == 0) return 0.5;
  double twoSided = 1.0;
  double density = 0.0;
  tTailProbability(df, 1, df / (t * t + df), twoSided, density);
  // The series of the tail loses all its digits for a very large |t|, where
  // it can come out a little below 0.
  const double p = std::clamp(twoSided, 0.0, 1.0) / 2;
  return t < 0 ? 1 - p : p;
}

double twoTailedP(double x, double se, int df) {
  if (!(se > 0) || df < 1) return 1.0;
  const double t = x / se;
  // The error is already divided out, hence 1.0 here.
  return std::min(1.0, 2 * oneTailedP(t < 0 ? -t : t, 1.0, df));
}

const char* significanceMark(double p, const SignificanceMarks& marks) {
  // A P on a limit takes the stronger mark: exactly 0.05 gives at05.
  if (p > 0.10) return marks.notSignificant;
  if (p > 0.05) return marks.at10;
  if (p > 0.01) return marks.at05;
  return marks.at01;
}

double jackknifeVariance(double sum, double sumOfSquares, int g) {
  if (g < 2) return 0;
  // Pseudo-values 1, 2, 3 give (14 - 2 * 6) / (3 * 2) = 1/3.
  return (sumOfSquares - (sum / g) * sum) / (static_cast<double>(g) * (g - 1));
}

double scaledStandardError(double e, double sum, double sumOfSquares, int g) {
  const double m = sum / g;
  if (m == 0) return 0;
  const double v = (e / m) * (e / m) * jackknifeVariance(sum, sumOfSquares, g);
  // Rounding can push the variance slightly below 0, where sqrt would give NaN.
  return v > 0 ? std::sqrt(v) : 0;
}

double plainStandardError(double sum, double sumOfSquares, int g) {
  const double v = jackknifeVariance(sum, sumOfSquares, g);
  return v > 0 ? std::sqrt(v) : 0;
}

}  // namespace marl
