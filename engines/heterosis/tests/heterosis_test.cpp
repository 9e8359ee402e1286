// The heterosis engines' rules as tables: the component weights and pairs,
// the five heterosis arrays of a cross from hand-made effects, and the
// crosses read from the model's pair tables.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engines/heterosis/heterosis.h"
#include "engines/variance/tests/variance_fixtures.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

// One row of the component table: the integers and levels are copied into a SeedModelShape, while
// weights and pairs are what covcomp0Components must return for it.
struct WeightCase {
  const char* name;
  int environments, terms, trailing, modelCode, triploid;
  std::vector<int> levels;
  bool covariances;
  // The layout is one weight per random term, then one per covariance pair, then a last one of 1,
  // so five terms with two pairs give 5 + 2 + 1 = 8 weights. Dropping the covariances leaves 6.
  // The first and third rows differ only in the levels of term 3 (4 against 8), which moves w(2)
  // from 0.375 to 1.
  std::vector<float> weights;               // w(1..V)
  std::vector<std::pair<int, int>> pairs;   // the covariance components' terms
};

// Worked by hand from the weight rules of the heterosis engines.
const WeightCase kWeightCases[] = {
    {"one environment, diploid", 1, 5, 1, 0, 0, {4, 10, 4, 10, 3}, true, {2, 0.375, 2, 1, 0, 2, 0.5, 1}, {{1, 3}, {2, 4}}},
    {"no covariance argument", 1, 5, 1, 0, 0, {4, 10, 4, 10, 3}, false, {2, 0.375, 2, 1, 0, 1}, {}},
    {"more levels in term 3", 1, 5, 1, 0, 0, {4, 10, 8, 10, 3}, true, {2, 1, 2, 1, 0, 2, 0.5, 1}, {{1, 3}, {2, 4}}},
    // Triploid from term 3 (the flag 2) also gives the triploid weights.
    {"two environments, triploid", 2, 9, 1, 0, 2, {4, 10, 4, 10, 8, 20, 8, 20, 4}, true,
     {4.5, 3, 2, 1, 4.5, 3, 2, 1, 0, 3, 1, 3, 1, 1}, {{1, 3}, {2, 4}, {5, 7}, {6, 8}}},
    // Six genetic terms with model code 1: the full covariance set.
    {"full covariances, model code 1", 1, 8, 1, 1, 0, {4, 10, 8, 4, 10, 4, 10, 3}, true,
     {2, 0.375, 4.5, 3, 1, 2, 1, 0, 3, 1, 2, 0.5, 3, 1, 1}, {{1, 3}, {2, 4}, {1, 6}, {2, 7}, {3, 6}, {4, 7}}},
};

TEST(HeterosisWeights, FollowTheRulesOfTheHeterosisEngines) {
  for (const WeightCase& c : kWeightCases) {
    SCOPED_TRACE(c.name);
    SeedModelShape shape;
    shape.environments = c.environments;
    shape.randomTerms = c.terms;
    shape.trailingTerms = c.trailing;
    shape.modelCode = c.modelCode;
    shape.triploidCase = c.triploid;
    // The shape counts terms from 1 and the case's vector from 0, hence the t - 1 in the copy
    // below.
    shape.termLevels = ivector(1, c.terms);
    for (int t = 1; t <= c.terms; ++t) shape.termLevels[t] = c.levels[static_cast<std::size_t>(t - 1)];
    const CovarianceComponents components = covcomp0Components(shape, c.covariances, kHeterosisComponentRules);
    // Stops the test on a wrong count, because the loop below indexes the expected weights up to
    // nc.
    ASSERT_EQ(components.nc, static_cast<int>(c.weights.size()));
    // Exact comparison holds because every weight in the table, such as 0.375 or 4.5, is a binary
    // fraction that a float stores without rounding.
    for (int i = 1; i <= components.nc; ++i) EXPECT_EQ(components.multiplier[i], c.weights[static_cast<std::size_t>(i - 1)]) << "w(" << i << ")";
    ASSERT_EQ(components.pairs.size(), c.pairs.size());
    for (std::size_t p = 0; p < c.pairs.size(); ++p) {
      EXPECT_EQ(components.pairs[p].termA, c.pairs[p].first);
      EXPECT_EQ(components.pairs[p].termB, c.pairs[p].second);
    }
  }
}

// Effects by (term, level); the parents are levels 1 and 2, the cross level 9.
using Effects = std::map<std::pair<int, int>, float>;

// The lookup keeps a reference to `values`, so the map must outlive the returned object; a
// temporary map would leave it dangling. A missing (term, level) reads as 0, so a case lists only
// the effects it needs.
CrossEffects effectsOf(const Effects& values) {
  const auto find = [&values](int t, int level) {
    const auto at = values.find({t, level});
    return at == values.end() ? 0.0f : at->second;
  };
  // The second accessor fixes the level at 9, the cross, and copies `find` because the local
  // lambda is gone after the return.
  return {find, [find](int t) { return find(t, 9); }};
}

// A = 1, D = 2, then (model code 1) the cytoplasm 3, then Am, Dm.
Effects handEffects(bool cytoplasm, float crossDominance = 1.0f) {
  // With a cytoplasm, term 3 is taken and the two maternal terms move up to 4 and 5. This also
  // keeps the insert below from meeting existing keys, which it would silently leave unchanged.
  const int am = cytoplasm ? 4 : 3;
  Effects e{{{1, 1}, 1.0f},     {{1, 2}, 0.5f},      {{2, 1}, 0.2f},       {{2, 2}, -0.4f},
            {{2, 9}, crossDominance}, {{am, 1}, 0.3f}, {{am, 2}, 0.1f},   {{am + 1, 1}, 0.05f},
            {{am + 1, 2}, 0.15f}, {{am + 1, 9}, 0.6f}};
  if (cytoplasm) e.insert({{{3, 1}, 0.7f}, {{3, 2}, 0.3f}});
  return e;
}

// Column 0 of each array is the total and the next ones are its parts: direct, cytoplasm (in G and
// Hm only, when the model has one), maternal. G and Hf end with one more column.
struct CrossCase {
  const char* name;
  HeterosisShape shape;
  Effects effects;
  int a, b;
  // Worked by hand with f = 0.5.
  std::vector<float> g, hm, hmReciprocal, hf, hfReciprocal;
};

// Diploid row: direct G = 1 + 0.5 + 1/2 + (0.2 - 0.4)/4 = 1.95 and maternal G = 0.3 + 0.1 + 0.6 =
// 1, total 2.95. Direct Hm = (1 + 0.1)/2 * 0.5 = 0.275, maternal Hm = (0.6 - 0.1) * 0.5 = 0.25. Hf
// subtracts half the parents' difference: 0.275 - 0.8 * 0.5 = -0.125. The generations agree with
// log2(Hm / (Hm - Hf + 0.05)) + 2 on the totals: 0.525 / 0.525 gives 2, and the triploid 0.8 /
// 0.95 gives 1.752.
const CrossCase kCrossCases[] = {
    {"diploid", {.randomTerms = 5, .geneticTerms = 4}, handEffects(false), 1, 2,
     {2.95f, 1.95f, 1.0f}, {0.525f, 0.275f, 0.25f}, {0.525f, 0.275f, 0.25f},
     {0.05f, -0.125f, 0.175f, 2.0f}, {1.0f, 0.675f, 0.325f, 0.0f}},
    {"triploid", {.randomTerms = 5, .geneticTerms = 4, .triploidGroup = 1}, handEffects(false), 1, 2,
     {4.05f, 3.05f, 1.0f}, {0.8f, 0.55f, 0.25f}, {0.8f, 0.55f, 0.25f},
     {-0.1f, -0.275f, 0.175f, 1.752072f}, {1.7f, 1.375f, 0.325f, 0.0f}},
    {"cytoplasm", {.randomTerms = 6, .geneticTerms = 5, .modelCode = 1}, handEffects(true), 1, 2,
     {3.65f, 1.95f, 0.7f, 1.0f}, {0.625f, 0.275f, 0.1f, 0.25f}, {0.425f, 0.275f, -0.1f, 0.25f},
     {0.05f, -0.125f, 0.175f, 2.0f}, {1.0f, 0.675f, 0.325f, 0.0f}},
    // The number of generations only with heterosis x > 0 and z > -0.05.
    {"negative heterosis", {.randomTerms = 5, .geneticTerms = 4}, handEffects(false, -2.0f), 1, 2,
     {1.45f, 0.45f, 1.0f}, {-0.225f, -0.475f, 0.25f}, {-0.225f, -0.475f, 0.25f},
     {-0.7f, -0.875f, 0.175f, 0.0f}, {0.25f, -0.075f, 0.325f, 0.0f}},
    {"reciprocal parents", {.randomTerms = 5, .geneticTerms = 4}, handEffects(false), 2, 1,
     {2.95f, 1.95f, 1.0f}, {0.525f, 0.275f, 0.25f}, {0.525f, 0.275f, 0.25f},
     {1.0f, 0.675f, 0.325f, 0.0f}, {0.05f, -0.125f, 0.175f, 0.0f}},
};

TEST(HeterosisOfACross, FollowsTheFormulasOnHandMadeEffects) {
  for (const CrossCase& c : kCrossCases) {
    SCOPED_TRACE(c.name);
    const CrossHeterosis h = crossHeterosis(c.shape, generalHeterosisTerms(c.shape), effectsOf(c.effects), c.a, c.b, 0.5f);
    const auto expectArray = [](const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
      // A failed ASSERT leaves only this lambda, so the remaining arrays of the cross are still
      // compared; it also guards the indexing below.
      ASSERT_EQ(actual.size(), expected.size()) << what;
      for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5) << what << " column " << i;
    };
    expectArray(h.g, c.g, "G");
    expectArray(h.hm, c.hm, "Hm");
    expectArray(h.hmReciprocal, c.hmReciprocal, "reciprocal Hm");
    expectArray(h.hf, c.hf, "Hf");
    expectArray(h.hfReciprocal, c.hfReciprocal, "reciprocal Hf");
  }
  // Parents of the same cytoplasm: the reciprocal Hm of the cytoplasm is 0,
  // which the report must not print as "-0".
  Effects same = handEffects(true);
  // Both parents now have 0.7, so the difference from their mean is exactly zero and a negated
  // form of it could carry a minus sign.
  same[{3, 2}] = 0.7f;
  const HeterosisShape cytoplasm{.randomTerms = 6, .geneticTerms = 5, .modelCode = 1};
  const CrossHeterosis h = crossHeterosis(cytoplasm, generalHeterosisTerms(cytoplasm), effectsOf(same), 1, 2, 0.5f);
  EXPECT_EQ(h.hmReciprocal[2], 0.0f);
  // The sign bit needs its own check, since -0.0f compares equal to 0.0f above.
  EXPECT_FALSE(std::signbit(h.hmReciprocal[2]));
}

TEST(HeterosisTerms, GroupsTakeTheirTermsByTheRules) {
  // Full covariances, one environment, model code 0, triploid group 2:
  // Gn = 8, F = 4; group 2 takes Gn - 3, Gn - 2.
  const HeterosisShape full{.randomTerms = 9, .geneticTerms = 8, .fullCovariance = true, .triploidGroup = 2};
  // The triploid flag belongs to one group, not to the model: terms 1 and 2 stay diploid while 8 -
  // 3 = 5 and 8 - 2 = 6 are triploid. The maternal terms are the last two genetic ones, 7 and 8.
  const HeterosisTerms general = generalHeterosisTerms(full);
  ASSERT_EQ(general.parental.size(), 3u);
  EXPECT_EQ(general.parental[0].additive, 1);
  EXPECT_FALSE(general.parental[0].triploid);
  EXPECT_EQ(general.parental[1].additive, 5);
  EXPECT_EQ(general.parental[1].dominance, 6);
  EXPECT_TRUE(general.parental[1].triploid);
  EXPECT_EQ(general.maternalAdditive, 7);
  EXPECT_EQ(general.maternalDominance, 8);
  EXPECT_EQ(general.cytoplasm, 0);
  // Two environments without the full set: the interaction terms R/2 + 1, R/2 + 2.
  const HeterosisShape two{.randomTerms = 9, .geneticTerms = 8, .environments = 2};
  // Integer division matters here: 9 / 2 = 4, so the interaction terms start at 5.
  const HeterosisTerms interaction = interactionHeterosisTerms(two);
  ASSERT_EQ(interaction.parental.size(), 1u);
  EXPECT_EQ(interaction.parental[0].additive, 5);
  EXPECT_EQ(interaction.parental[0].dominance, 6);
  EXPECT_EQ(interaction.maternalAdditive, 7);
  EXPECT_EQ(interaction.maternalDominance, 8);
}

// ---- the crosses of a model ----

ModelFile seedModel() {
  const std::vector<test::Plot> plots = test::diallelPlots(test::fullDiallel(4), {2, 2});
  return parseModelFile(test::seedModelText(plots, 4, 1), "d.MAT");
}

TEST(HeterosisCrosses, ComeFromThePairTables) {
  const ModelFile m = seedModel();
  const HeterosisCrosses crosses = heterosisCrosses(m, heterosisShape(m));
  ASSERT_EQ(crosses.general.size(), 6u);
  EXPECT_EQ(crosses.general[0].a, 1);
  EXPECT_EQ(crosses.general[0].b, 2);
  // Levels 1 to 4 are the parents' own entries, so the first cross, 1 * 2, is level 5.
  EXPECT_EQ(crosses.general[0].level, 5);
  EXPECT_EQ(crosses.entryTerm, 6);
  ASSERT_EQ(crosses.interaction.size(), 12u);
  const HeterosisCross& last = crosses.interaction.back();
  EXPECT_EQ(last.environment, 2);
  // Each environment has 4 own entries and 6 crosses, so the last cross of environment 2 is level
  // 10 + 10 = 20, and parent 3's own entry there is 10 + 3 = 13.
  EXPECT_EQ(last.level, 20);
  EXPECT_EQ(last.ownLevelA, 13);  // the own entry of parent 3 in environment 2
  EXPECT_EQ(last.ownLevelB, 14);
}

TEST(HeterosisCrosses, TablesThatDoNotFitTheTermsEndTheRun) {
  const struct {
    const char* name;
    std::size_t line;
    std::vector<double> values;
  } cases[] = {
      {"a cross before the own entries", 0, {1, 2, 2, 2, 3, 3, 4, 4, 1, 1, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4}},
      {"a parent beyond term 1", 0, {1, 1, 2, 2, 3, 3, 4, 4, 1, 5, 1, 3, 1, 4, 2, 3, 2, 4, 3, 4}},
      {"an interaction cross without its own entries", 1, {1, 2, 1, 1, 1, 1, 2, 2, 1, 3, 3, 1, 4, 4, 1, 1, 3, 1, 1, 4, 1, 2, 3, 1, 2, 4, 1, 3, 4, 1}},
  };
  for (const auto& c : cases) {
    // A fresh model for each case keeps one altered table from causing the next case's error. The
    // table is replaced after parsing, so the error has to come from reading the crosses rather
    // than from the parser.
    ModelFile m = seedModel();
    m.tableLines[c.line] = c.values;
    EXPECT_THROW(heterosisCrosses(m, heterosisShape(m)), RunError) << c.name;
  }
}

}  // namespace
}  // namespace marl
