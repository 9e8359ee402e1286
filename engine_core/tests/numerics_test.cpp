#include "engine_core/numerics.h"

#include <gtest/gtest.h>

#include "tests/support/program_table.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/dense_reference.h"

namespace {

using marl::FloatMatrix1;
using marl::FloatVector1;
using marl::SvdReport;
using marl::SvdRule;

// Cases are written as nested lists; the products and comparisons go
// through the shared dense reference.
using Dense = std::vector<std::vector<double>>;

// The column count comes from the first row, so the list needs at least one row and no row may be
// shorter than the first. Element d[0][0] lands in m[1][1].
FloatMatrix1 toFloat(const Dense& d) {
  const int n = static_cast<int>(d.size());
  const int cols = static_cast<int>(d[0].size());
  FloatMatrix1 m = marl::floatMatrix(1, n, 1, cols);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= cols; ++j) m[i][j] = static_cast<float>(d[i - 1][j - 1]);
  return m;
}

Dense toDouble(const FloatMatrix1& m, int rows, int cols) {
  return marl::test::toRows(marl::test::fromMatrix(m, rows, cols));
}

Dense multiply(const Dense& a, const Dense& b) {
  return marl::test::toRows(marl::test::fromRows(a) * marl::test::fromRows(b));
}

double maxAbs(const Dense& a) {
  double m = 0.0;
  for (const auto& row : a)
    for (double x : row) m = std::max(m, std::fabs(x));
  return m;
}

double maxAbsDifference(const Dense& a, const Dense& b) {
  return marl::test::maxAbsDiff(marl::test::fromRows(a), marl::test::fromRows(b));
}

// The inverse of a by the dense reference (Gauss-Jordan in double).
Dense referenceInverse(const Dense& a) { return marl::test::toRows(marl::test::inverse(marl::test::fromRows(a))); }

// What a run leaves behind: A holds the pseudo-inverse in place of the input, and w the singular
// values, with 0 for those the rule dropped.
struct SvdRun {
  FloatMatrix1 A;
  FloatVector1 w;
  FloatMatrix1 V;
  marl::NumericStatus status = marl::NumericStatus::Ok;
};

// The matrix must be square, since the row count also sizes w and V. The case itself stays
// unchanged because svdPinv works on the float copy.
SvdRun pinv(const Dense& a, const SvdRule& rule) {
  const int n = static_cast<int>(a.size());
  SvdRun run{toFloat(a), marl::floatVector(1, n), marl::floatMatrix(1, n, 1, n)};
  run.status = marl::svdPinv(run.A, run.w, run.V, n, rule);
  return run;
}

SvdRule ruleOf(const char* program) { return marl::test::policyOf(program).svd; }

// The log entries svdPinv writes for a, read back from a temporary file.
std::string logEntries(const Dense& a, const SvdRule& rule, SvdRun* out = nullptr) {
  std::FILE* log = std::tmpfile();
  EXPECT_NE(log, nullptr);
  marl::setSingularValueLog(log);
  SvdRun run = pinv(a, rule);
  // The log must be detached before the file is closed below, or a later decomposition would write
  // to a closed stream.
  marl::setSingularValueLog(nullptr);
  // A stream that was just written has to be repositioned before it can be read.
  std::rewind(log);
  std::string text;
  // c is an int so that EOF stays distinct from every character value.
  for (int c; (c = std::fgetc(log)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(log);
  if (out) *out = std::move(run);
  return text;
}

TEST(TTailProbability, KnownTwoSidedValues) {
  struct Case {
    int df;
    double t;
    double p;
  };
  const Case cases[] = {
      {1, 1.0, 0.5},
      {2, std::sqrt(2.0), 1.0 - std::sqrt(0.5)},
      {3, 3.182, 0.05},
      {10, 2.228, 0.05},
      {30, 2.042, 0.05},
      {5, 0.0, 1.0},
      {6, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    // Starts outside the range of a probability, so a call that leaves p unset fails.
    double p = -1.0;
    double density = 0.0;
    const double x = c.df / (c.df + c.t * c.t);
    EXPECT_EQ(marl::tTailProbability(c.df, 1, x, p, density), 1);
    EXPECT_NEAR(p, c.p, 1e-4) << "df " << c.df << " t " << c.t;
    // This must hold at t = 0 too, where x reaches 1, the end of its range.
    EXPECT_TRUE(std::isfinite(density));
  }
}

TEST(TTailProbability, MatchesNumericalIntegralOfTheDensity) {
  // Two-sided tail by Simpson's rule on the t density, in double.
  auto tail = [](int df, double t) {
    // The constant that makes the t density integrate to 1; for df 1 it is 1 / pi.
    const double norm = std::tgamma((df + 1) / 2.0) / (std::sqrt(df * std::numbers::pi) * std::tgamma(df / 2.0));
    // Simpson's rule needs an even number of steps, since its weights run 1, 4, 2, 4, ..., 4, 1.
    const int steps = 20000;
    const double h = t / steps;
    double sum = 0.0;
    for (int i = 0; i <= steps; ++i) {
      const double u = i * h;
      const double f = norm * std::pow(1.0 + u * u / df, -(df + 1) / 2.0);
      sum += f * (i == 0 || i == steps ? 1.0 : (i % 2 ? 4.0 : 2.0));
    }
    // sum * h / 3 is the area from 0 to t. Doubling it covers -t to t by symmetry, and the rest is
    // both tails together.
    return 1.0 - 2.0 * sum * h / 3.0;
  };
  for (int df : {1, 2, 3, 4, 7, 12, 25}) {
    for (double t : {0.3, 1.5, 2.7}) {
      double p = 0.0;
      double density = 0.0;
      marl::tTailProbability(df, 1, df / (df + t * t), p, density);
      EXPECT_NEAR(p, tail(df, t), 1e-8) << "df " << df << " t " << t;
    }
  }
}

// p starts at 0, so the routine has to write the 1.0 itself. The small x of 0.01 stands for a
// large t, which would otherwise give a small p.
TEST(TTailProbability, NoDegreesOfFreedomIsNeverSignificant) {
  for (int df : {0, -1}) {
    double p = 0.0;
    double density = 0.0;
    EXPECT_EQ(marl::tTailProbability(df, 1, 0.01, p, density), 1);
    EXPECT_EQ(p, 1.0);
  }
}

TEST(SvdPinv, SmallWorkedCases) {
  const SvdRule rule = ruleOf("hetero0C");
  struct Case {
    Dense a;
    Dense inverse;
  };
  const Case cases[] = {
      {{{4}}, {{0.25}}},
      {{{2, 0}, {0, 0}}, {{0.5, 0}, {0, 0}}},
      {{{1, 1}, {1, 1}}, {{0.25, 0.25}, {0.25, 0.25}}},
      {{{2, 1}, {1, 2}}, {{2.0 / 3, -1.0 / 3}, {-1.0 / 3, 2.0 / 3}}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.a.size());
    SvdRun run = pinv(c.a, rule);
    EXPECT_LT(maxAbsDifference(toDouble(run.A, n, n), c.inverse), 1e-6) << "n " << n;
    for (int k = 1; k <= n; ++k) EXPECT_GE(run.w[k], 0.0f);
  }
}

TEST(SvdPinv, RankDeficientMatrixSatisfiesThePseudoInverseIdentity) {
  // A = B B^T with B 6 x 4 from a fixed linear congruential sequence. The
  // scale puts the four non-zero singular values between 1e-5 and 1e-3 and the
  // float noise of the null space near 1e-12, far from every threshold: a kept
  // noise value would put 1/noise into a float result and wreck the identity.
  std::uint32_t state = 12345;
  auto next = [&state] {
    // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on every platform.
    state = state * 1664525u + 1013904223u;
    // The upper 24 bits give a fraction in [0, 1), which is centred and scaled to [-0.005, 0.005).
    return (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 1e-2;
  };
  Dense b(6, std::vector<double>(4));
  for (auto& row : b)
    for (double& x : row) x = next();
  Dense bt(4, std::vector<double>(6));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) bt[j][i] = b[i][j];
  Dense a = multiply(b, bt);
  for (auto& row : a)
    for (double& x : row) x = static_cast<float>(x);  // the matrix the routine sees

  for (const char* program : {"hetero0C", "vcomp0C", "hetero0R", "locuscond1", "covcomp1C"}) {
    SvdRun run = pinv(a, ruleOf(program));
    const Dense plus = toDouble(run.A, 6, 6);
    // The bounds scale with the largest element because A and its pseudo-inverse differ hugely in
    // size: an element of A is at most 4 * 0.005^2 = 1e-4, so a fixed tolerance would suit one and
    // not the other.
    EXPECT_LT(maxAbsDifference(multiply(multiply(a, plus), a), a), 1e-4 * maxAbs(a)) << program;
    EXPECT_LT(maxAbsDifference(multiply(multiply(plus, a), plus), plus), 1e-4 * maxAbs(plus)) << program;
    int kept = 0;
    // A dropped value is stored as 0 in w, so the non-zero entries count the rank the rule found.
    for (int k = 1; k <= 6; ++k) kept += run.w[k] != 0.0f;
    EXPECT_EQ(kept, 4) << program;
  }
}

// Widening a float to double is exact, so the outcome depends on which side of the double
// threshold the nearest float falls. No float equals these decimal thresholds, which is why
// programs using > and >= agree on the cases here. nextafter moves by a single float step to reach
// the other side.
TEST(SvdPinv, ThresholdComparesTheFloatWidenedToDouble) {
  // diag(s, 1): s is exact in the decomposition, so A+[1][1] is 1/s or 0.
  const float justBelowMicro = 1e-6f;  // the float nearest 1e-6 lies below it
  const float justAboveMicro = std::nextafter(1e-6f, 1.0f);
  struct Case {
    const char* program;
    float s;
    bool kept;
  };
  const Case cases[] = {
      {"hetero0C", 5e-7f, false},  // >= 1e-6
      {"vcomp0C", 5e-7f, false},   // > 1e-6
      {"hetero0R", 5e-7f, true},   // > 1e-8
      {"locuscond1", 5e-7f, true}, // >= 1e-8
      {"covcomp1C", 5e-7f, true},  // > 1e-10
      {"hetero0C", justBelowMicro, false},
      {"vcomp0C", justBelowMicro, false},
      {"hetero0C", justAboveMicro, true},
      {"vcomp0C", justAboveMicro, true},
      {"hetero0R", 1e-8f, false},    // float(1e-8) lies below 1e-8
      {"locuscond1", 1e-8f, false},
      {"hetero0R", std::nextafter(1e-8f, 1.0f), true},
      {"locuscond1", std::nextafter(1e-8f, 0.0f), false},
      {"covcomp1C", 1e-10f, true},  // float(1e-10) lies above 1e-10
      {"covcomp1C", std::nextafter(1e-10f, 1.0f), true},
      {"covcomp1C", std::nextafter(1e-10f, 0.0f), false},
  };
  for (const Case& c : cases) {
    SvdRun run = pinv({{c.s, 0}, {0, 1}}, ruleOf(c.program));
    // The reciprocal is formed in double and rounded to float once; a reciprocal taken in float
    // could differ in the last bit and fail the exact comparison.
    const float expected = c.kept ? static_cast<float>(1.0 / static_cast<double>(c.s)) : 0.0f;
    EXPECT_EQ(run.A[1][1], expected) << c.program << " " << c.s;
    EXPECT_EQ(run.A[2][2], 1.0f) << c.program << " " << c.s;
  }
}

// An entry is the one-based index, the value with six decimals and a tab. A dropped 5e-9 would
// also print as 0.000000, so the empty text shows that no entry was written for it.
TEST(SvdPinv, LogsOnlyDroppedValuesThatAreNotPositive) {
  for (const char* program : {"vcomp0R", "vcomp1C", "contrib1C"}) {
    SvdRun run;
    EXPECT_EQ(logEntries({{2, 0}, {0, 0}}, ruleOf(program), &run), "2: 0.000000\t") << program;
    EXPECT_EQ(run.w[2], 0.0f);
    EXPECT_EQ(run.A[1][1], 0.5f);
    // Dropped but positive: no entry.
    EXPECT_EQ(logEntries({{5e-9, 0}, {0, 1}}, ruleOf(program)), "") << program;
  }
  // Entries follow each other without line ends.
  EXPECT_EQ(logEntries({{0, 0, 0}, {0, 3, 0}, {0, 0, 0}}, ruleOf("vcomp0R")), "1: 0.000000\t3: 0.000000\t");
  // Programs that do not log write nothing to the log.
  EXPECT_EQ(logEntries({{2, 0}, {0, 0}}, ruleOf("hetero0R")), "");
}

// These programs report a dropped value whatever its sign, so 5e-07 and 0 both appear, in index
// order. The last two cases stay silent because their rules do not report this way.
TEST(SvdPinv, EigenvalueMessageForEveryDroppedValue) {
  struct Case {
    const char* program;
    Dense a;
    std::string expected;
  };
  const Case cases[] = {
      {"hetero1R", {{5e-7, 0}, {0, 1}}, "Eigenvalue Value is Negative (5e-07) for 1.\n"},
      {"seedagrocov", {{2, 0}, {0, 0}}, "Eigenvalue Value is Negative (0) for 2.\n"},
      {"contrib0C", {{0, 0, 0}, {0, 3, 0}, {0, 0, 0}},
       "Eigenvalue Value is Negative (0) for 1.\nEigenvalue Value is Negative (0) for 3.\n"},
      {"locuscond1", {{5e-9, 0}, {0, 1}}, "Eigenvalue Value is Negative (5e-09) for 1.\n"},
      {"hetero0C", {{5e-7, 0}, {0, 1}}, ""},
      {"vcomp0R", {{5e-7, 0}, {0, 1}}, ""},
  };
  for (const Case& c : cases) {
    // Capturing starts anew for each case, and fetching the text ends it, so messages cannot carry
    // over into the next comparison.
    testing::internal::CaptureStderr();
    pinv(c.a, ruleOf(c.program));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.program;
  }
}

// A single NaN on the diagonal is enough, as the 3 x 3 case shows. Failure must come back as a
// status, not as a matrix of NaN that the caller takes for a result.
TEST(SvdPinv, NonFiniteInputDoesNotConverge) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Dense inputs[] = {
      {{nan}},
      {{nan, nan}, {nan, nan}},
      {{1, 0, 0}, {0, nan, 0}, {0, 0, 1}},
      {{inf, 1}, {1, 1}},
  };
  for (const Dense& a : inputs) {
    EXPECT_EQ(pinv(a, ruleOf("hetero0R")).status, marl::NumericStatus::SvdNoConvergence);
  }
  EXPECT_STREQ(marl::numericStatusText(marl::NumericStatus::SvdNoConvergence), "No convergence in 30 SVDCMP iterations");
}

TEST(SweepInverse, WorkedCases) {
  FloatMatrix1 d = toFloat({{2, 0}, {0, 4}});
  marl::sweepInverse(d, 2);
  // Exact equality is possible because 1/2 and 1/4 have exact float values.
  EXPECT_EQ(toDouble(d, 2, 2), (Dense{{0.5, 0}, {0, 0.25}}));

  // An exact zero pivot is taken as 1e-9f.
  FloatMatrix1 z = toFloat({{0, 0}, {0, 2}});
  marl::sweepInverse(z, 2);
  EXPECT_EQ(z[1][1], 1.0f / 1e-9f);
  EXPECT_EQ(z[2][2], 0.5f);

  // With the substitute pivot the exchange matrix still comes out near its inverse.
  FloatMatrix1 swap = toFloat({{0, 1}, {1, 0}});
  marl::sweepInverse(swap, 2);
  EXPECT_NEAR(swap[1][1], 0.0f, 1e-6f);
  EXPECT_NEAR(swap[1][2], 1.0f, 1e-6f);
  EXPECT_NEAR(swap[2][1], 1.0f, 1e-6f);
  // With p in place of the zero pivot, the inverse of {{p, 1}, {1, 0}} is {{0, 1}, {1, -p}}, so
  // the substitute 1e-9 shows up here as -1e-9.
  EXPECT_NEAR(swap[2][2], -1e-9f, 1e-12f);

  // The matrix is not symmetric, so a result with rows and columns exchanged would be caught.
  const Dense a = {{4, 1, 2}, {3, 5, 1}, {1, -2, 6}};
  FloatMatrix1 m = toFloat(a);
  marl::sweepInverse(m, 3);
  const Dense expected = referenceInverse(a);
  EXPECT_LT(maxAbsDifference(toDouble(m, 3, 3), expected), 1e-6 * maxAbs(expected));
}

// The input has n rows and n + 1 columns, the last being the right-hand side. One sweep leaves the
// solution in that column and the inverse in the square part: 2x = 4 and 4y = 8 give 2 and 2,
// beside 0.5 and 0.25.
TEST(SweepSolve, WorkedCases) {
  FloatMatrix1 d = toFloat({{2, 0, 4}, {0, 4, 8}});
  marl::sweepSolve(d, 2);
  EXPECT_EQ(d[1][3], 2.0f);
  EXPECT_EQ(d[2][3], 2.0f);
  EXPECT_EQ(d[1][1], 0.5f);
  EXPECT_EQ(d[2][2], 0.25f);

  const Dense a = {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}};
  const std::vector<double> rhs = {1, 2, 3};
  FloatMatrix1 m = marl::floatMatrix(1, 3, 1, 4);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) m[i][j] = static_cast<float>(a[i - 1][j - 1]);
    m[i][4] = static_cast<float>(rhs[i - 1]);
  }
  marl::sweepSolve(m, 3);
  const Dense inverse = referenceInverse(a);
  for (int i = 1; i <= 3; ++i) {
    double x = 0.0;
    for (int j = 1; j <= 3; ++j) {
      // Builds the expected solution as row i of the reference inverse times the right-hand side,
      // while the same loop checks the inverse itself.
      x += inverse[i - 1][j - 1] * rhs[j - 1];
      EXPECT_NEAR(m[i][j], inverse[i - 1][j - 1], 1e-6) << i << "," << j;
    }
    EXPECT_NEAR(m[i][4], x, 1e-6) << i;
  }

  // Pivots at or below 1e-6, negative ones included, become 1e-6.
  for (float pivot : {0.0f, -3.0f, 1e-7f}) {
    FloatMatrix1 s = toFloat({{pivot, 0, 1}, {0, 2, 4}});
    marl::sweepSolve(s, 2);
    // All three pivots give 1e6, even -3, so neither sign nor size survives the substitution. The
    // second row is not coupled to the first and still solves to 4 / 2 = 2.
    EXPECT_EQ(s[1][1], static_cast<float>(1.0 / 1e-6)) << pivot;
    EXPECT_EQ(s[1][3], static_cast<float>(1.0 / 1e-6)) << pivot;
    EXPECT_EQ(s[2][3], 2.0f) << pivot;
  }
}

}  // namespace

// The equal pair comes from the first three rows: for vectors there that sum to zero, such as (1,
// -1, 0, 0), the matrix multiplies by 2.68817043 + 0.12955901, about 2.8177.
TEST(SvdPinv, TwoSingularValuesOfEqualSizeStillGiveThePseudoInverse) {
  // X'V^-1 X of a jackknife sample of a 2,400-record trial: the single-
  // precision iteration stalls on its two equal singular values.
  const Dense a = {{2.68817043, -0.12955901, -0.12955901, -0.129119456},
                   {-0.12955901, 2.68817043, -0.12955901, -0.129119456},
                   {-0.12955901, -0.12955901, 2.68817043, -0.129119456},
                   {-0.129119456, -0.129119456, -0.129119456, 2.67909241}};
  for (const char* program : {"covcomp1C", "vcomp1C", "hetero0R"}) {
    SCOPED_TRACE(program);
    const SvdRun run = pinv(a, ruleOf(program));
    // Without convergence the matrix holds no usable inverse, so the test stops here instead of
    // comparing elements.
    ASSERT_EQ(run.status, marl::NumericStatus::Ok);
    const Dense want = referenceInverse(a);
    for (int i = 1; i <= 4; ++i)
      for (int j = 1; j <= 4; ++j) EXPECT_NEAR(run.A[i][j], want[i - 1][j - 1], 1e-6) << i << "," << j;
  }
}
