#pragma once
// Student t tests, significance marks and the jackknife variance of the
// variance engines' reports.

namespace marl {

// One-tailed P of an estimate x with standard error se on df degrees of
// freedom: t = x / se; 0.5 when t is 0; else half the two-sided Student
// probability of |t|, and one less that when t < 0. No standard error
// (se <= 0) or df < 1 gives `untested` (1 in the MINQUE(1) reports, 0.5 in
// the MINQUE(0/1) ones).
double oneTailedP(double x, double se, int df, double untested = 1.0);

// Two-tailed P of |t|: twice the one-tailed P of |t|, at most 1; no standard
// error or df < 1 gives 1.
double twoTailedP(double x, double se, int df);

// Marks by P-value: above 0.10, at most 0.10, 0.05, 0.01.
struct SignificanceMarks {
  const char* notSignificant;
  const char* at10;
  const char* at05;
  const char* at01;
};
// The marks of the digit-1 variance reports.
inline constexpr SignificanceMarks kVarianceMarks{" NS \n", " S+\n", " S*\n", " S**\n"};
const char* significanceMark(double p, const SignificanceMarks& marks = kVarianceMarks);

// Jackknife variance of the mean of g pseudo-values with sum s and sum of
// squares q: (q - (s / g) s) / (g (g - 1)).
double jackknifeVariance(double sum, double sumOfSquares, int g);

// Standard error of the jackknife: scaled to the estimate e by the mean
// pseudo-value m = s / g, or as it stands. 0 where none can be formed.
double scaledStandardError(double e, double sum, double sumOfSquares, int g);
double plainStandardError(double sum, double sumOfSquares, int g);

}  // namespace marl
