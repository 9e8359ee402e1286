/*
 * Checks the pair table, multipliers and names that the covariance component functions derive from
 * a model's shape. The shape helper builds the input, covcomp0Components turns it into components,
 * and covcomp0ComponentNames labels those from a names line. Components are numbered from 1: the
 * random terms first, then the covariance pairs, then the residual.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engines/common/covariance_components.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

// The number of terms follows from the level list, and termLevels is filled from 1, so levels[0]
// becomes term 1.
SeedModelShape shape(int environments, std::vector<int> levels, int trailing, int code, int triploid = 0) {
  SeedModelShape s;
  s.environments = environments;
  s.randomTerms = static_cast<int>(levels.size());
  s.trailingTerms = trailing;
  s.modelCode = code;
  s.triploidCase = triploid;
  s.termLevels = ivector(1, s.randomTerms);
  for (int t = 1; t <= s.randomTerms; ++t) s.termLevels[t] = levels[static_cast<std::size_t>(t - 1)];
  return s;
}

struct Case {
  const char* what;
  SeedModelShape model;
  bool withCovariances;
  std::vector<CovariancePair> pairs;
  std::vector<float> multipliers;  // 1..nc
};

TEST(Covcomp0Components, PairTablesAndMultipliersFollowTheModelRules) {
  // Multipliers worked by hand from the rules, step by step.
  std::vector<Case> cases;
  const auto add = [&](const char* what, SeedModelShape model, bool withCovariances, std::vector<CovariancePair> pairs,
                       std::vector<float> multipliers) {
    cases.push_back(Case{what, std::move(model), withCovariances, std::move(pairs), std::move(multipliers)});
  };
  // Five terms, two pairs and the residual make eight multipliers; slots 6 and 7 belong to the
  // pairs.
  add("one environment, short pair set", shape(1, {4, 10, 4, 10, 3}, 1, 0), true, {{1, 3}, {2, 4}},
       {2, 0.375f, 2, 1, 0, 2, 0.5f, 1});
  // Same shape without covariances: the pair slots vanish and the residual moves up to slot 6.
  add("no covariance argument", shape(1, {4, 10, 4, 10, 3}, 1, 0), false, {}, {2, 0.375f, 2, 1, 0, 1});
  // Only the triploid flag differs from the first case, which isolates its effect: term 1 goes
  // from 2 to 4.5 and the first pair from 2 to 3.
  add("triploid", shape(1, {4, 10, 4, 10, 3}, 1, 0, 1), true, {{1, 3}, {2, 4}}, {4.5f, 3, 2, 1, 0, 3, 1, 1});
  add("two environments, fewer levels in term 1",
      shape(2, {4, 10, 6, 10, 8, 20, 12, 20, 3, 3}, 0, 0), true, {{1, 3}, {2, 4}, {6, 8}, {7, 9}},     {2, 1, 2, 1, 1, 2, 1, 4, 1, 1, 2, 0.5f, 2, 0.5f, 1});
  // Seven terms, six pairs and the residual give 14 components.
  add("full pair set, model code 1", shape(1, {4, 10, 4, 10, 4, 10, 3}, 1, 1), true,
      {{1, 3}, {2, 4}, {1, 6}, {2, 7}, {3, 6}, {4, 7}}, {2, 0.375f, 4.5f, 3, 1, 2, 0, 3, 1, 2, 0.5f, 3, 1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CovarianceComponents got = covcomp0Components(c.model, c.withCovariances);
    // The sizes are asserted, not just expected, because the loops below index both sides by them.
    ASSERT_EQ(got.nc, static_cast<int>(c.multipliers.size()));
    EXPECT_EQ(got.randomTerms, c.model.randomTerms);
    ASSERT_EQ(got.pairs.size(), c.pairs.size());
    for (std::size_t p = 0; p < c.pairs.size(); ++p) {
      EXPECT_EQ(got.pairs[p].termA, c.pairs[p].termA) << "pair " << p + 1;
      EXPECT_EQ(got.pairs[p].termB, c.pairs[p].termB) << "pair " << p + 1;
    }
    for (int i = 1; i <= got.nc; ++i)
      EXPECT_FLOAT_EQ(got.multiplier[i], c.multipliers[static_cast<std::size_t>(i - 1)]) << "component " << i;
  }
}

TEST(Covcomp0Components, NamesUseLabelsThenPairedTermsAndTheResidualTakesTheLastName) {
  const std::vector<std::string> line = {"A", "D", "Am", "Dm", "Blk", "A.Am", "D.Dm", "AE.AmE", "DE.DmE", "Error"};
  // This set has 8 components, while the line has 10 tokens.
  const CovarianceComponents shortSet = covcomp0Components(shape(1, {4, 10, 4, 10, 3}, 1, 0), true);
  const std::vector<std::string> names = covcomp0ComponentNames(shortSet, line);
  EXPECT_EQ(names[6], "A.Am");
  EXPECT_EQ(names[7], "D.Dm");
  EXPECT_EQ(names[8], "Error");  // not the covariance label in slot 8

  const std::vector<std::string> seven = {"A", "D", "Am", "Dm", "C", "Cm", "Blk", "A.Am", "D.Dm", "x", "y", "Error"};
  // The line has 12 tokens for 14 components. Slots 8 to 11 still find labels, the twelfth token
  // is kept for the residual, and slots 12 and 13 are named after the terms they pair.
  const CovarianceComponents full = covcomp0Components(shape(1, {4, 10, 4, 10, 4, 10, 3}, 1, 1), true);
  const std::vector<std::string> fullNames = covcomp0ComponentNames(full, seven);
  EXPECT_EQ(fullNames[11], "y");
  EXPECT_EQ(fullNames[12], "Am.Cm");  // fifth pair (3, 6): no label left
  EXPECT_EQ(fullNames[13], "Dm.Blk");
  EXPECT_EQ(fullNames[14], "Error");
}

TEST(Covcomp0Components, TheVarianceEnginesRulesWeighTerm4ByLevelsAndTestTerm1Only) {
  const SeedComponentRules variance{.triploidFromTerm3 = false, .term4FollowsLevels = true};
  // Model code 1, L1 < L3: w[4] = 4 (the plain rule: 2).
  const SeedModelShape code1 = shape(1, {4, 10, 6, 10, 3}, 1, 1);
  // The same shape runs under both rule sets, so the difference between 4 and 2 comes from the
  // rules alone. The last check makes L1 equal to L3, and the variance rules then give 2 as well.
  EXPECT_FLOAT_EQ(covcomp0Components(code1, true, variance).multiplier[4], 4.0f);
  EXPECT_FLOAT_EQ(covcomp0Components(code1, true).multiplier[4], 2.0f);
  EXPECT_FLOAT_EQ(covcomp0Components(shape(1, {4, 10, 4, 10, 3}, 1, 1), true, variance).multiplier[4], 2.0f);
}

TEST(Covcomp0Components, APairOutsideTheModelEndsTheRun) {
  // Two environments, four terms: the pair (4 / 2 - 2 + 3, ...) = (3, 5) names term 5.
  EXPECT_THROW(covcomp0Components(shape(2, {4, 10, 4, 10}, 0, 0), true), RunError);
}

}  // namespace
}  // namespace marl
