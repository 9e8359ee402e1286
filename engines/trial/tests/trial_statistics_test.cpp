// Means, contrasts, letters and stability of the fixed-model trial engines
// against computations written here from their definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engines/common/trial_terms.h"
#include "engines/trial/trial_means.h"
#include "engines/trial/trial_stability.h"
#include "tests/support/dense_reference.h"

namespace marl {
namespace {

using test::Dense;

// A small unbalanced model: 5 records, two random terms of 2 and 3 levels.
TrialFixedModel smallModel() {
  TrialFixedModel model;
  model.recordCount = 5;
  model.randomTermCount = 2;
  model.termLevels = {2, 3};
  model.randomRecords = {{1, 2, 5}, {3, 4}, {1, 3}, {2}, {4, 5}};
  model.factorLevels = {2};
  model.fixedRecords = {{1, 2, 3}, {4, 5}};
  return model;
}

TEST(LinearCombinationVariance, EqualsTheQuadraticFormOfTheEstimatedVarianceMatrix) {
  const TrialFixedModel model = smallModel();
  const TrialComponents components{.terms = {1.5f, 0.25f}, .error = 2.0f};
  // V = sum_k theta_k Z_k Z_k^T + theta_e I, built densely.
  Dense v = test::scaled(Dense::identity(5), components.error);
  for (int k = 1, level = 0; k <= 2; ++k)
    for (int l = 0; l < model.termLevels[static_cast<std::size_t>(k - 1)]; ++l, ++level)
      for (const int r : model.randomRecords[static_cast<std::size_t>(level)])
        for (const int s : model.randomRecords[static_cast<std::size_t>(level)])
          v(r, s) += components.terms[static_cast<std::size_t>(k - 1)];
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coefficient(-2.0f, 2.0f);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> c(5);
    Dense column(5, 1);
    float x = 0.0f;
    for (int r = 0; r < 5; ++r) {
      c[static_cast<std::size_t>(r)] = coefficient(random);
      column(r + 1, 1) = c[static_cast<std::size_t>(r)];
      x += c[static_cast<std::size_t>(r)] * c[static_cast<std::size_t>(r)];
    }
    const double expected = (test::transpose(column) * v * column)(1, 1);
    EXPECT_NEAR(linearCombinationVariance(model, components, c, x), expected, 1e-4 * (1.0 + std::fabs(expected)));
  }
}

TEST(ContrastGroupRule, PositivesBecomeTheNegativeCountAndNegativesMinusThePositiveCount) {
  const struct {
    std::vector<float> read, expected;
  } cases[] = {
      {{1, -1, 0}, {1, -1, 0}},
      {{1, 1, -1}, {1, 1, -2}},
      {{2, 0, -0.5f, -3}, {2, 0, -1, -1}},
      {{1, 1, 0}, {0, 0, 0}},  // no second group: nothing is contrasted
      {{0, 0, 0}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::vector<float> coefficients = c.read;
    applyContrastGroupRule(coefficients);
    EXPECT_EQ(coefficients, c.expected);
  }
}

TEST(HeapSortByValue, SortsAscendingAndCarriesTheLevels) {
  std::vector<float> values{3.0f, 1.0f, 4.0f, 1.5f, 9.0f, 2.0f};
  std::vector<int> index{1, 2, 3, 4, 5, 6};
  heapSortByValue(values, index);
  EXPECT_EQ(values, (std::vector<float>{1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 9.0f}));
  EXPECT_EQ(index, (std::vector<int>{2, 4, 6, 1, 3, 5}));
  // Ties: the heap sort's own order (worked by hand for three equal values).
  std::vector<float> ties{5.0f, 5.0f, 5.0f};
  std::vector<int> tieIndex{1, 2, 3};
  heapSortByValue(ties, tieIndex);
  EXPECT_EQ(tieIndex, (std::vector<int>{2, 3, 1}));
}

// z of every two sorted positions from a band: neighbours within `close` of
// each other are not separated.
std::vector<std::vector<float>> zTable(int m, const std::vector<std::pair<int, int>>& together) {
  std::vector<std::vector<float>> z(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(m), 5.0f));
  for (int i = 0; i < m; ++i) z[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 0.0f;
  for (const auto& [i, j] : together)
    z[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] =
        z[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)] = 1.0f;
  return z;
}

TEST(LetterGroups, RunsOfLevelsNotSeparatedShareALetter) {
  const struct {
    int m;
    std::vector<std::pair<int, int>> together;  // sorted positions with z <= threshold
    std::vector<std::string> letters;
  } cases[] = {
      {1, {}, {" "}},                                       // one level: one row, no letter
      {2, {{1, 2}}, {"a", "a"}},                           // equal means
      {3, {}, {"  ", "  ", "  "}},                         // all separated: no run to mark
      {3, {{1, 2}}, {"a ", "a ", "  "}},
      // Each run starts at the level after the last run's end: 1-2, 2-3, 3-4.
      {4, {{1, 2}, {2, 3}, {3, 4}}, {"a  ", "ab ", " bc", "  c"}},
      // The run from 1 passes 2 and 3; from 2 nothing; the run from 3 reaches 4.
      {4, {{1, 2}, {1, 3}, {3, 4}}, {"a  ", "a  ", "a b", "  b"}},
      // Level 1 alone; the run from 2 reaches the last level and ends the grouping.
      {4, {{2, 3}, {2, 4}}, {"  ", " a", " a", " a"}},
      {4, {{1, 2}, {2, 3}, {2, 4}}, {"a ", "ab", " b", " b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> letters;
    const int columns = letterGroups(c.m, 96, 1.96f, zTable(c.m, c.together), letters);
    EXPECT_EQ(letters, c.letters) << "m = " << c.m;
    EXPECT_EQ(columns, static_cast<int>(c.letters.front().size()));
  }
  std::vector<std::string> upper;
  letterGroups(2, 64, 2.576f, zTable(2, {{1, 2}}), upper);
  EXPECT_EQ(upper, (std::vector<std::string>{"A", "A"}));
}

// Least squares and the delete-one jackknife written out: the slope from the
// normal equations by Cramer's rule.
struct Fit {
  double a, b, r;
};
Fit leastSquares(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
    syy += y[i] * y[i];
  }
  const double det = n * sxx - sx * sx;
  const double a = (sy * sxx - sx * sxy) / det, b = (n * sxy - sx * sy) / det;
  const double r = (n * sxy - sx * sy) / std::sqrt((n * sxx - sx * sx) * (n * syy - sy * sy));
  return {a, b, r};
}

TEST(StabilityRegression, EqualsAHandJackknifeOfTheEberhartRussellRegression) {
  // Environment index and one variety's cell values; environment 4 has no
  // positive value and does not count.
  const std::vector<double> x{10.0, 12.5, 9.0, 11.0, 14.0, 8.5};
  const std::vector<double> y{11.2, 13.9, 9.1, -1.0, 15.7, 9.9};
  std::vector<double> xs, ys;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (y[i] > 0) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  const int n = static_cast<int>(xs.size());
  const Fit full = leastSquares(xs, ys);
  std::vector<Fit> pseudo;
  for (int j = 0; j < n; ++j) {
    std::vector<double> xj, yj;
    for (int i = 0; i < n; ++i)
      if (i != j) {
        xj.push_back(xs[static_cast<std::size_t>(i)]);
        yj.push_back(ys[static_cast<std::size_t>(i)]);
      }
    const Fit reduced = leastSquares(xj, yj);
    pseudo.push_back({n * full.a - (n - 1) * reduced.a, n * full.b - (n - 1) * reduced.b,
                      n * full.r - (n - 1) * reduced.r});
  }
  auto meanAndSE = [&](double Fit::*field) {
    double mean = 0;
    for (const Fit& p : pseudo) mean += p.*field / n;
    double ss = 0;
    for (const Fit& p : pseudo) ss += (p.*field - mean) * (p.*field - mean);
    return std::pair{mean, std::sqrt(ss / (n * (n - 1.0)))};
  };
  for (const SumWidth sums : {SumWidth::Double, SumWidth::Float}) {
    const double tolerance = sums == SumWidth::Double ? 1e-9 : 2e-3;
    const StabilityEstimate s = stabilityRegression(x, y, sums);
    EXPECT_NEAR(s.fullB, full.b, tolerance * 10);
    EXPECT_NEAR(s.fullA, full.a, tolerance * 100);
    EXPECT_NEAR(s.fullR, full.r, tolerance);
    const auto [a, aSE] = meanAndSE(&Fit::a);
    const auto [b, bSE] = meanAndSE(&Fit::b);
    const auto [r, rSE] = meanAndSE(&Fit::r);
    EXPECT_NEAR(s.a, a, tolerance * 1000);
    EXPECT_NEAR(s.aSE, aSE, tolerance * 1000);
    EXPECT_NEAR(s.b, b, tolerance * 50);
    EXPECT_NEAR(s.bSE, bSE, tolerance * 50);
    EXPECT_NEAR(s.r, r, tolerance * 10);
    EXPECT_NEAR(s.rSE, rSE, tolerance * 10);
  }
}

TEST(StabilityRegression, NoPairsOrOnePairGiveZerosNotNumbersOfNothing) {
  const StabilityEstimate none = stabilityRegression({1.0, 2.0}, {0.0, -1.0}, SumWidth::Double);
  EXPECT_EQ(none.b, 0.0);
  EXPECT_EQ(none.bSE, 0.0);
  const StabilityEstimate one = stabilityRegression({1.0, 2.0}, {3.0, 0.0}, SumWidth::Double);
  EXPECT_TRUE(std::isfinite(one.a) && std::isfinite(one.b) && std::isfinite(one.r));
  EXPECT_EQ(one.bSE, 0.0);
  // Equal index everywhere: no slope to fit.
  const StabilityEstimate flat = stabilityRegression({2.0, 2.0, 2.0}, {1.0, 2.0, 3.0}, SumWidth::Float);
  EXPECT_EQ(flat.b, 0.0);
  EXPECT_TRUE(std::isfinite(flat.a) && std::isfinite(flat.aSE));
}

TEST(TrialTermCode, JoinsTheFactorsInEitherEncodingOfTheSign) {
  const struct {
    const char* name;
    const char* code;
  } cases[] = {
      {"Var", "G"},
      {"Block", "B"},
      {"Var\u00d7Year", "GY"},                             // UTF-8, random-model generators
      {"Var\xA1\xC1Treat\xA1\xC1Year\xA1\xC1Loc", "GTYL"},  // GBK, fixed-model generators
      {"Year\xA1\xC1Loc", "YL"},
      {"Other", "O"},
  };
  for (const auto& c : cases) EXPECT_EQ(trialTermCode(c.name), c.code) << c.name;
}

}  // namespace
}  // namespace marl
