/*
 * Checks the inverse of the variance matrix V built by rank-one updates, the projection Q made
 * from it, the covariance update and the trial inverse. Most tests use a ten-record design:
 * makeDesign takes the terms and their priors, the error prior last, shermanInverseCPU fills a
 * float matrix with the inverse of V, and getQProjection then replaces it by Q. Results are
 * widened to double and compared with a dense reference, or bit for bit with plain loops. A
 * program name selects the policy, which sets the skip threshold, the sum width and the form of
 * the fixed levels.
 */
#include "engine_core/projection.h"
#include "tests/support/closeness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine_core/sum_width.h"
#include "tests/support/program_table.h"

#include "tests/support/dense_reference.h"

using namespace marl;
using namespace marl::test;

namespace {

// Profiles covering both thresholds, both sum widths and both incidence forms.
const char* const kInverseProfiles[] = {"hetero0R", "locusgxe", "hetero1R", "vcomp1C"};

const NumericPolicy& policy(const char* name) { return policyOf(name); }

constexpr int kN = 10;

// Term A: 3 levels (record r in level (r-1)%3+1, record 4 with coefficient
// 0.5); term B: 2 levels by parity.
TermEntries termA() {
  TermEntries t(3);
  for (int r = 1; r <= kN; ++r) t[(r - 1) % 3].push_back({r, r == 4 ? 0.5f : 1.0f});
  return t;
}
TermEntries termB() {
  TermEntries t(2);
  // Even records go to the first level and odd records to the second, five in each.
  for (int r = 1; r <= kN; ++r) t[r % 2].push_back({r, 1.0f});
  return t;
}
std::vector<std::vector<int>> twoEnvironments() { return {{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}; }

// Drops the success flag of the inverse; tests that care about a bad denominator call
// shermanInverseCPU themselves.
Dense cpuInverse(const RandomDesign& d, const NumericPolicy& p) {
  FloatMatrix1 m = floatMatrix(1, d.n, 1, d.n);
  shermanInverseCPU(d, m, p);
  return fromMatrix(m, d.n, d.n);
}

}  // namespace

TEST(ShermanInverse, TimesVIsIdentity) {
  // This stands for V = 1.5 A A^T + 0.7 B B^T + 1.2 I, with A and B the columns of the two terms.
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  for (const char* name : kInverseProfiles) {
    SCOPED_TRACE(name);
    const Dense vinv = cpuInverse(d, policy(name));
    expectClose(varianceMatrix(d) * vinv, Dense::identity(kN), {.absolute = 2e-5});
    // Symmetry must be exact, not within a tolerance.
    for (int i = 1; i <= kN; ++i)
      for (int j = 1; j < i; ++j) EXPECT_EQ(vinv(i, j), vinv(j, i));
  }
}

TEST(ShermanInverse, ZeroPriorEqualsAbsenceInEitherOrder) {
  const RandomDesign onlyB = makeDesign(kN, {termB()}, {0.7f, 1.2f});
  const RandomDesign aFirst = makeDesign(kN, {termA(), termB()}, {0.0f, 0.7f, 1.2f});
  const RandomDesign aLast = makeDesign(kN, {termB(), termA()}, {0.7f, 0.0f, 1.2f});
  for (const char* name : kInverseProfiles) {
    SCOPED_TRACE(name);
    const Dense reference = cpuInverse(onlyB, policy(name));
    // The difference must be exactly 0: a skipped term does no arithmetic, so it cannot even
    // change the rounding, wherever it stands in the list.
    EXPECT_EQ(maxAbsDiff(cpuInverse(aFirst, policy(name)), reference), 0.0);
    EXPECT_EQ(maxAbsDiff(cpuInverse(aLast, policy(name)), reference), 0.0);
    // Agreement among the three designs would not reveal an error they share, so the common result
    // is also held against the dense inverse.
    expectClose(reference, inverse(varianceMatrix(onlyB)), {.absolute = 1e-5});
  }
}

TEST(ShermanInverse, SkipThresholdIsPerProgramAndInclusive) {
  // Coefficients of 1e4 make a prior of 5e-9 weigh 0.5, visible in float.
  TermEntries big(2);
  for (int r = 1; r <= kN; ++r) big[r % 2].push_back({r, 1e4f});
  const RandomDesign d = makeDesign(kN, {big, termB()}, {5e-9f, 0.7f, 1.2f});
  // The list names the terms to include, so this is V without the large first term.
  const Dense without = inverse(varianceMatrix(d, {2}));
  const Dense with = inverse(varianceMatrix(d));
  // Makes sure the two candidates differ by far more than the 1e-5 used below; otherwise both
  // answers would pass for every program.
  ASSERT_GT(maxAbsDiff(with, without), 1e-2);
  struct Case {
    const char* program;
    bool kept;
  };
  for (const Case c : {Case{"hetero0R", false}, Case{"locusgxe", false}, Case{"hetero1R", true},
                       Case{"vcomp1C", true}}) {
    SCOPED_TRACE(c.program);
    expectClose(cpuInverse(d, policy(c.program)), c.kept ? with : without, {.absolute = 1e-5});
  }
}

TEST(ShermanInverse, PriorsAtOrBelowThresholdGiveScaledIdentity) {
  for (const char* name : kInverseProfiles) {
    SCOPED_TRACE(name);
    const float t = static_cast<float>(policy(name).inverseSkipThreshold);
    // The float nearest the threshold may lie just above it: step down one ulp.
    const float atThreshold = static_cast<double>(t) > policy(name).inverseSkipThreshold
                                  ? std::nextafter(t, 0.0f)
                                  : t;
    // The negative prior shows that the threshold applies to the absolute value, and both show
    // that equality counts as skipped. Just the error prior 2 remains, so the inverse is 0.5 on
    // the diagonal, which float holds exactly.
    const RandomDesign d = makeDesign(kN, {termA(), termB()}, {atThreshold, -atThreshold, 2.0f});
    const Dense vinv = cpuInverse(d, policy(name));
    EXPECT_EQ(maxAbsDiff(vinv, scaled(Dense::identity(kN), 0.5)), 0.0);
  }
}

namespace {

// The projection Q and, beside it, V^-1 X as the routine returns it.
struct Projected {
  Dense q;
  Dense vx;
};

Projected cpuProjection(const RandomDesign& d, const FixedIncidence& f, const NumericPolicy& p) {
  FloatMatrix1 m = floatMatrix(1, d.n, 1, d.n);
  FloatMatrix1 vx = floatMatrix(1, d.n, 1, f.a);
  FloatMatrix1 w = floatMatrix(1, f.a, 1, f.a);
  // The inverse has to be in m first, since getQProjection reads it from there and overwrites it
  // with Q.
  shermanInverseCPU(d, m, p);
  EXPECT_EQ(getQProjection(m, d.n, f, vx, w, p), NumericStatus::Ok);
  return {fromMatrix(m, d.n, d.n), fromMatrix(vx, d.n, f.a)};
}

// Every profile with a projection form, by name: list and grouped, float and double.
const char* const kProjectionProfiles[] = {"hetero0R", "vcomp0C", "hetero1R", "locusgxe", "vcomp1C", "contrib0C"};

}  // namespace

TEST(QProjection, IsTheDenseProjection) {
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  const FixedIncidence f = makeFixed(twoEnvironments());
  const Dense v = varianceMatrix(d);
  const Dense x = fixedColumns(f, kN);
  const Dense reference = projection(v, x);
  for (const char* name : kProjectionProfiles) {
    SCOPED_TRACE(name);
    const Projected p = cpuProjection(d, f, policy(name));
    const Dense& q = p.q;
    for (int i = 1; i <= kN; ++i)
      for (int j = 1; j < i; ++j) EXPECT_EQ(q(i, j), q(j, i));
    // The three checks complement each other: Q X = 0 means the environment effects are removed, Q
    // V Q = Q ties Q to this V, and the reference settles the elements themselves.
    expectClose(q * x, Dense(kN, 2), {.absolute = 1e-5});
    expectClose(q * v * q, q, {.absolute = 1e-5});
    expectClose(q, reference, {.absolute = 1e-5});
    expectClose(p.vx, inverse(v) * x, {.absolute = 1e-5});
  }
}

// An empty environment gives X a zero column, and X^T V^-1 X a zero row and column, so that matrix
// has no ordinary inverse. Q must come out as if the environment were not listed.
TEST(QProjection, EnvironmentWithoutRecordsIsDropped) {
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  const FixedIncidence two = makeFixed(twoEnvironments());
  const FixedIncidence withEmpty = makeFixed({{1, 2, 3, 4, 5}, {}, {6, 7, 8, 9, 10}});
  for (const char* name : kProjectionProfiles) {
    SCOPED_TRACE(name);
    expectClose(cpuProjection(d, withEmpty, policy(name)).q, cpuProjection(d, two, policy(name)).q, {.absolute = 1e-5});
  }
}

TEST(QProjection, ListAndGroupedFormsAgreeOnGroupedData) {
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  // The environments are runs of consecutive records, which both forms can describe.
  const FixedIncidence f = makeFixed({{1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10}});
  NumericPolicy grouped = policy("hetero1R");
  // Both policies are copies of the same profile and differ in fixedForm alone, so any difference
  // in Q would come from the form.
  NumericPolicy list = grouped;
  grouped.fixedForm = FixedForm::Grouped;
  list.fixedForm = FixedForm::List;
  EXPECT_EQ(maxAbsDiff(cpuProjection(d, f, grouped).q, cpuProjection(d, f, list).q), 0.0);
}

TEST(QProjection, ListFormTakesRecordsInAnyOrder) {
  // Environments interleaved: only the list form can describe them.
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  const FixedIncidence f = makeFixed({{1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}});
  const Dense reference = projection(varianceMatrix(d), fixedColumns(f, kN));
  expectClose(cpuProjection(d, f, policy("hetero0R")).q, reference, {.absolute = 1e-5});
}

namespace {

// The inverse and the projection as the plain loops state them: every update
// over the whole matrix, each element written to both triangles.
template <class Acc>
void loopInverse(const RandomDesign& design, FloatMatrix1& v, double skipThreshold) {
  const int n = design.n;
  // The updates start from the inverse of the error part alone. The division is done in double and
  // rounded once, which an exact comparison depends on.
  const float diagonal = static_cast<float>(1.0 / static_cast<double>(design.errorPrior()));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) v[i][j] = i == j ? diagonal : 0.0f;
  FloatVector1 d = floatVector(1, n);
  // Levels are taken from the last to the first. Any order gives the same inverse in exact
  // arithmetic, but rounding depends on it, so the order is part of what is compared.
  for (int l = design.L; l >= 1; --l) {
    // Finds the term that owns level l; termOffset[t] is the number of levels before term t. With
    // terms of 3 and 2 levels, level 3 belongs to term 1 and level 4, above the offset 3, to term
    // 2.
    int t = design.randomTermCount;
    while (t > 1 && l <= design.termOffset[t]) --t;
    const float prior = design.priors[t];
    if (std::fabs(static_cast<double>(prior)) <= skipThreshold) continue;
    for (int j = 1; j <= n; ++j) {
      Acc sum = 0;
      for (int k = 1; k <= design.recordCount[l]; ++k) sum += Acc(v[j][design.records[l][k]]) * Acc(design.coefs[l][k]);
      // d is the current inverse times the column z of this level, summed in Acc but stored as
      // float, so the rounding happens here for both widths.
      d[j] = static_cast<float>(sum);
    }
    Acc s = 0;
    for (int k = 1; k <= design.recordCount[l]; ++k) s += Acc(d[design.records[l][k]]) * Acc(design.coefs[l][k]);
    const Acc h = prior;
    // The Sherman-Morrison factor, with s = z^T V^-1 z. With error prior 1, prior 1 and a level of
    // one record with coefficient 1, s is 1 and the factor 1 / 2, so that diagonal element goes
    // from 1 to 1 - 0.5 = 0.5, the inverse of 1 + 1.
    const Acc factor = h / (h * s + Acc(1));
    for (int j = 1; j <= n; ++j) {
      const Acc f = factor * Acc(d[j]);
      // The new value is computed once from the lower triangle and copied to the upper. Computing
      // both could break symmetry, because (factor * d[j]) * d[i] may round differently from
      // (factor * d[i]) * d[j].
      for (int i = 1; i <= j; ++i) v[j][i] = v[i][j] = static_cast<float>(Acc(v[j][i]) - f * Acc(d[i]));
    }
  }
}

// A design of n records: term 1 of `levels` small levels, term 2 of a few
// levels that each hold many records (wider than one block of copied
// columns when n is large), coefficients other than 1, shuffled records.
RandomDesign variedDesign(int n, int levels, const std::vector<float>& priors, unsigned seed) {
  // The standard fixes the output of mt19937, and using it with % instead of a library
  // distribution gives the same design everywhere.
  std::mt19937 random(seed);
  TermEntries small(static_cast<std::size_t>(levels)), large(3);
  for (int r = 1; r <= n; ++r) {
    // Levels are drawn at random, so one may stay empty when there are few records.
    small[random() % static_cast<unsigned>(levels)].push_back({r, r % 7 == 0 ? 0.5f : 1.0f});
    // Splits the records into three consecutive stretches; with n = 1100 the first holds records 1
    // to 367.
    large[static_cast<std::size_t>((r - 1) * 3 / n)].push_back({r, r % 5 == 0 ? 2.0f : 1.0f});
  }
  return makeDesign(n, {small, large}, priors);
}

// Compares bytes, so even 0.0 and -0.0 count as different. It goes row by row from column 1, so
// memory outside the used columns plays no part.
bool sameFloats(const FloatMatrix1& a, const FloatMatrix1& b, int n) {
  for (int i = 1; i <= n; ++i)
    if (std::memcmp(&a[i][1], &b[i][1], static_cast<std::size_t>(n) * sizeof(float)) != 0) return false;
  return true;
}

}  // namespace

TEST(ShermanInverse, EqualsThePlainLoopExactly) {
  struct Case {
    const char* what;
    int n, levels;
    std::vector<float> priors;
    const char* program;  // float or double sums, its skip threshold
  };
  const Case cases[] = {
      {"float sums", 40, 9, {1.0f, 1.0f, 1.0f}, "vcomp1C"},
      {"double sums", 40, 9, {1.0f, 1.0f, 1.0f}, "covcomp1C"},
      {"priors other than 1", 40, 9, {0.7f, 2.5f, 1.3f}, "vcomp1C"},
      {"a skipped term", 40, 9, {0.0f, 1.0f, 1.0f}, "covcomp1C"},
      {"all priors zero", 40, 9, {0.0f, 0.0f, 1.0f}, "vcomp1C"},
      {"more columns than one block", 1100, 60, {1.0f, 1.0f, 1.0f}, "vcomp1C"},
      {"more columns than one block, double", 1100, 60, {0.9f, 1.1f, 1.0f}, "hetero1C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The seed depends on n alone, so the cases of 40 records share one design and differ only in
    // priors and policy.
    const RandomDesign d = variedDesign(c.n, c.levels, c.priors, 7u + static_cast<unsigned>(c.n));
    const NumericPolicy& p = policy(c.program);
    FloatMatrix1 want = floatMatrix(1, c.n, 1, c.n);
    // The reference must add up in the same width as the policy under test, or the last bits would
    // differ.
    withSumWidth(p.sums.inverse, [&]<class Acc>() { loopInverse<Acc>(d, want, p.inverseSkipThreshold); });
    // Splitting the work among threads must not change a single bit of the result.
    for (const int threads : {1, 3}) {
      FloatMatrix1 got = floatMatrix(1, c.n, 1, c.n);
      shermanInverseCPU(d, got, p, threads);
      EXPECT_TRUE(sameFloats(got, want, c.n)) << threads << " threads";
    }
  }
}

// Z_g Z_h^T over positions j (level j of g with level j of h, up to the
// shorter term), in double.
static Dense pairedCovariance(const RandomDesign& d, int g, int h) {
  const Dense zg = termColumns(d, g);
  const Dense zh = termColumns(d, h);
  Dense c(d.n, d.n);
  // Levels without a partner add nothing: for terms of 3 and 2 levels, j stops at 2 and the third
  // level of the first term is left out.
  for (int j = 1; j <= std::min(zg.cols(), zh.cols()); ++j)
    for (int r = 1; r <= d.n; ++r)
      for (int s = 1; s <= d.n; ++s) c(r, s) += zg(r, j) * zh(s, j);
  return c;
}

TEST(ShermanCovarianceUpdate, EachOrderAddsItsTermAndBothGiveTheSymmetricInverse) {
  // Terms A (3 levels) and B (2 levels) paired by position: levels 1, 2 only.
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f});
  const float alpha = 0.3f;
  for (const char* name : kInverseProfiles) {
    SCOPED_TRACE(name);
    const NumericPolicy& p = policy(name);
    for (const int threads : {1, 3}) {
      // Each thread count starts from a fresh inverse, because the updates below build on each
      // other in place.
      FloatMatrix1 m = floatMatrix(1, kN, 1, kN);
      ASSERT_TRUE(shermanInverseCPU(d, m, p));
      const Dense ab = pairedCovariance(d, 1, 2);
      ASSERT_TRUE(shermanCovarianceUpdate(d, d.termRange(1), d.termRange(2), alpha, m, p, threads));
      // One order: the inverse of an unsymmetric matrix.
      expectClose(fromMatrix(m, kN, kN), inverse(varianceMatrix(d) + scaled(ab, alpha)), {.absolute = 2e-5});
      // Works on the matrix left by the first call; swapping the ranges adds the transposed part,
      // which makes the total symmetric again.
      ASSERT_TRUE(shermanCovarianceUpdate(d, d.termRange(2), d.termRange(1), alpha, m, p, threads));
      expectClose(fromMatrix(m, kN, kN), inverse(varianceMatrix(d) + scaled(ab + transpose(ab), alpha)),
                  {.absolute = 2e-5});
    }
  }
}

TEST(ShermanCovarianceUpdate, ADenominatorNotPositiveStopsTheUpdate) {
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1.0f, 1.0f, 1.0f});
  const NumericPolicy& p = policy("vcomp1C");
  FloatMatrix1 m = floatMatrix(1, kN, 1, kN);
  // The plain inverse has to succeed first, so that the failure below can come from the covariance
  // weight alone.
  ASSERT_TRUE(shermanInverseCPU(d, m, p));
  // A weight far below -1 / (z_h^T V^-1 z_g) turns the denominator negative.
  EXPECT_FALSE(shermanCovarianceUpdate(d, d.termRange(1), d.termRange(2), -50.0f, m, p));
}

// Term B is last and so updated first, when the inverse is still the identity. A level of five
// records then gives z^T V^-1 z = 5, and the denominator is -2 * 5 + 1 = -9 for the first design
// but -0.05 * 5 + 1 = 0.75 for the second. A negative prior alone is therefore no failure.
TEST(ShermanInverse, ReportsADenominatorNotPositive) {
  // A negative prior whose level weighs more than the error: h z^T V^-1 z + 1 < 0.
  const RandomDesign negative = makeDesign(kN, {termA(), termB()}, {1.0f, -2.0f, 1.0f});
  const RandomDesign positive = makeDesign(kN, {termA(), termB()}, {1.0f, -0.05f, 1.0f});
  for (const char* name : kInverseProfiles) {
    SCOPED_TRACE(name);
    FloatMatrix1 m = floatMatrix(1, kN, 1, kN);
    EXPECT_FALSE(shermanInverseCPU(negative, m, policy(name)));
    EXPECT_TRUE(shermanInverseCPU(positive, m, policy(name)));
  }
}

namespace {

// V + X X^T of the two-block inverse, dense.
Dense withFixedLevels(const RandomDesign& d, const FixedIncidence& f) {
  const Dense x = fixedColumns(f, d.n);
  // The fixed levels enter like random levels of prior 1.
  return varianceMatrix(d) + x * transpose(x);
}

Dense trialInverse(const RandomDesign& d, const FixedIncidence& f, const NumericPolicy& p, int threads = 1) {
  FloatMatrix1 m = floatMatrix(1, d.n, 1, d.n);
  trialInverseCPU(d, f, m, p, threads);
  return fromMatrix(m, d.n, d.n);
}

}  // namespace

TEST(TrialInverse, EqualsTheDenseInverseOfEveryVariant) {
  // Varieties interleaved (records 1, 3, 5, ... and 2, 4, ...), the mean
  // alone, an empty fixed level and an empty random level, a term whose
  // prior is 0, priors other than 1, more records than a block of columns.
  TermEntries withEmpty = termB();
  // Adds a third level that holds no records.
  withEmpty.push_back({});
  struct Case {
    const char* what;
    RandomDesign design;
    FixedIncidence fixed;
    RandomDesign withoutZeroTerm;  // the design with the zero-prior term left out
  };
  std::vector<int> everyRecord;
  for (int r = 1; r <= 1100; ++r) everyRecord.push_back(r);
  const Case cases[] = {
      {"priors 1, varieties interleaved", makeDesign(kN, {termA(), termB()}, {1, 1, 1}),
       makeFixed({{1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}}), {}},
      {"the mean alone, priors other than 1", makeDesign(kN, {termA(), termB()}, {1.5f, 0.7f, 1.2f}),
       makeFixed({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}), {}},
      {"an empty fixed and an empty random level", makeDesign(kN, {termA(), withEmpty}, {1, 1, 1}),
       makeFixed({{2, 4, 6, 8, 10}, {}, {1, 3, 5, 7, 9}}), {}},
      {"a term whose prior is 0", makeDesign(kN, {termA(), termB()}, {0.0f, 1.0f, 1.0f}),
       makeFixed({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}}), makeDesign(kN, {termB()}, {1.0f, 1.0f})},
      {"more columns than one block", variedDesign(1100, 60, {1.0f, 1.0f, 1.0f}, 11u), makeFixed({everyRecord}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* program : {"trialr_varcomp1C", "trialr_covcomp1C"}) {
      SCOPED_TRACE(program);
      const NumericPolicy& p = policy(program);
      const Dense got = trialInverse(c.design, c.fixed, p);
      // Cases without a zero-prior term leave the last member empty, with n = 0, and are checked
      // against their own design.
      const RandomDesign& effective = c.withoutZeroTerm.n > 0 ? c.withoutZeroTerm : c.design;
      if (c.design.n <= kN) {
        expectClose(got * withFixedLevels(effective, c.fixed), Dense::identity(c.design.n), {.absolute = 2e-5});
      } else {
        // V X = I checked on a few columns of the large case.
        const Dense v = withFixedLevels(effective, c.fixed);
        // A full product would take about 1100^3, or 1.3 billion, multiplications per program, so
        // the first, an inner and the last column stand in for the rest.
        for (const int j : {1, 517, 1100}) {
          double worst = 0;
          for (int i = 1; i <= c.design.n; ++i) {
            double s = 0;
            for (int k = 1; k <= c.design.n; ++k) s += v(i, k) * got(k, j);
            worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
          }
          EXPECT_LT(worst, 1e-3) << "column " << j;
        }
      }
      // Both triangles must match exactly, as for the other inverse.
      EXPECT_EQ(maxAbsDiff(got, transpose(got)), 0.0);
      if (c.design.n > kN) {
        // The large case is repeated with three threads and must reproduce the single-threaded
        // result exactly.
        EXPECT_EQ(maxAbsDiff(trialInverse(c.design, c.fixed, p, 3), got), 0.0);
      }
    }
  }
}

TEST(TrialInverse, GivesTheSameProjectionAsTheRandomLevelsAlone) {
  // Adding X X^T to V leaves Q unchanged.
  const RandomDesign d = makeDesign(kN, {termA(), termB()}, {1, 1, 1});
  const FixedIncidence f = makeFixed({{1, 3, 5, 7, 9}, {2, 4, 6, 8, 10}});
  const NumericPolicy& p = policy("trialr_varcomp1C");
  FloatMatrix1 m = floatMatrix(1, kN, 1, kN), vx = floatMatrix(1, kN, 1, f.a), w = floatMatrix(1, f.a, 1, f.a);
  trialInverseCPU(d, f, m, p);
  ASSERT_EQ(getQProjection(m, kN, f, vx, w, p), NumericStatus::Ok);
  // Only Q is compared. vx comes from the inverse of V + X X^T here and from that of V in
  // cpuProjection, so the two differ even though Q agrees, since Q X = 0.
  expectClose(fromMatrix(m, kN, kN), cpuProjection(d, f, p).q, {.absolute = 1e-5});
  expectClose(fromMatrix(m, kN, kN), projection(varianceMatrix(d), fixedColumns(f, kN)), {.absolute = 1e-5});
}
