// The contrast coefficients of the contribution engine, and the level labels
// of its report in a sex-linked model, on small models built in the test,
// worked by hand.

#include <gtest/gtest.h>

#include "engines/variance/contribution.h"
#include "run_support/text_format.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

// Terms with the given level counts; the pair table of term 2 and, with
// two or more environments, the (parent, parent, environment) table.
ContributionModel model(std::vector<int> levels, int environments, std::vector<std::array<int, 2>> pairs,
                        std::vector<std::array<int, 3>> triples = {}) {
  ContributionModel m;
  m.randomTermCount = static_cast<int>(levels.size());
  m.K = m.randomTermCount + 1;
  m.E = environments;
  m.levelCounts = std::move(levels);
  for (int k = 2; k <= m.randomTermCount; ++k)
    if (m.L(k) > m.L(m.widest)) m.widest = k;
  if (m.widest == 0) m.widest = 1;
  for (int k = 1; k <= m.randomTermCount; ++k) m.J += m.L(k);
  m.tables.pairs = std::move(pairs);
  m.tables.envPairs = std::move(triples);
  return m;
}

std::vector<float> kappa(const ContrastCoefficients& c, int k) { return c.kappa[static_cast<std::size_t>(k - 1)]; }

TEST(ContrastCoefficients, TwoGroupsOfVarietiesWeighTheOtherGroupsSize) {
  // Six varieties; terms of 6, 3 and 21 levels besides the pairs.
  const ContributionModel m = model({6, 4, 6, 3, 21}, 1, {{1, 1}, {1, 2}, {2, 2}, {3, 4}});
  const ContrastCoefficients c = contrastCoefficients(m, {1, 1, -1, -1, -1, 0});
  EXPECT_EQ(kappa(c, 1), (std::vector<float>{3, 3, -2, -2, -2, 0}));
  EXPECT_EQ(c.nz(1), 5);
  EXPECT_EQ(kappa(c, 2), (std::vector<float>{-1, 0, -1, 0}));  // the parental lines
  EXPECT_EQ(kappa(c, 3), kappa(c, 1));                        // as many levels as varieties
  EXPECT_EQ(kappa(c, 4), (std::vector<float>{1, 1, 1}));      // fewer
  EXPECT_EQ(kappa(c, 5), std::vector<float>(21, 0.0f));        // more
  EXPECT_EQ(c.nz(5), 0);
}

TEST(ContrastCoefficients, PairTermsFollowTermTwoAndTheParentalLinesOfEachEnvironmentTheirParent) {
  // Three varieties, two environments: A (3), D (3 pairs), Am (3), Dm (3),
  // AE (6, the widest: first of the most levels), DE (6), Blk (2).
  const std::vector<std::array<int, 2>> pairs = {{1, 1}, {1, 2}, {2, 2}};
  // The pairs of each environment; a parent beyond the varieties (9) is
  // left alone.
  const std::vector<std::array<int, 3>> triples = {{1, 1, 1}, {1, 2, 1}, {9, 9, 1}, {1, 1, 2}, {1, 2, 2}, {2, 2, 2}};
  const ContributionModel m = model({3, 3, 3, 3, 6, 6, 2}, 2, pairs, triples);
  const ContrastCoefficients c = contrastCoefficients(m, {1, -1, 0});
  EXPECT_EQ(kappa(c, 1), (std::vector<float>{1, -1, 0}));
  EXPECT_EQ(kappa(c, 2), (std::vector<float>{-1, 0, -1}));
  // Terms 3 and 4 have the varieties' count: term 3 takes theirs; term 4
  // (up to the last main term, T / 2 + 1 = 4) takes term 2's, and then, as
  // the first term of the interaction half, its parental line 1 the
  // coefficient of parent 1 (line 3 names no variety).
  EXPECT_EQ(kappa(c, 3), kappa(c, 1));
  EXPECT_EQ(kappa(c, 4), (std::vector<float>{1, 0, -1}));
  // Terms of the widest's size: parental lines first -1, then every term's
  // parental lines their parent's coefficient.
  EXPECT_EQ(kappa(c, 5), (std::vector<float>{1, 0, -1, 1, 0, -1}));
  EXPECT_EQ(kappa(c, 6), (std::vector<float>{1, 0, -1, 1, 0, -1}));
  EXPECT_EQ(kappa(c, 7), (std::vector<float>{1, 1}));
  EXPECT_EQ(c.nz(6), 4);
}


// A sex-linked model of the MINQUE(1) form: two varieties of each sex, term
// 3 with a level per variety and sex (2 L(1)), and in the interaction half
// term 7 over two environments; every estimate positive, so that every
// term's levels are printed.
TEST(ContributionReport, SexLinkedLabelsCountTheVarietiesOfEachSex) {
  static const ContributionForm form{.minque1Model = true,
                                     .head = kMinque1Head,
                                     .simulationPrompt = "",
                                     .scratchFailure = "",
                                     .againstFinalStart = true,
                                     .untestedContribution = "(%d): %s Var, N/A, N/A, N/A,\n "};
  ContributionModel m = model({2, 3, 4, 2, 2, 3, 8, 10}, 2, {{1, 1}, {1, 2}, {2, 2}});
  m.K = m.randomTermCount + 1;
  m.form = &form;
  m.sexLinked = true;
  m.coefficient = floatVector(1, m.K);
  m.coefficient.fill(1.0f);
  m.names = {"", "A", "D", "As", "Am", "AE", "DE", "AsE", "Blk", "Error"};
  const int g = 3;
  TraitEstimates trait{floatVector(0, m.K), floatVector(0, m.J + m.randomTermCount)},
      final{floatVector(0, m.K), floatVector(0, m.J + m.randomTermCount)};
  for (int i = 1; i <= m.K; ++i) trait.estimates[i] = 1.0f, final.estimates[i] = 2.0f;
  for (int c = 1; c <= m.J; ++c) trait.predictions[c] = 0.25f * static_cast<float>(c), final.predictions[c] = 0.5f * static_cast<float>(c);
  const ContributionSums sums = beginContribution(m, g, trait, final);

  test::TempDir dir;
  const std::string path = dir.file("section.txt");
  CheckedFile report(path, "w", "no report");
  writeContributionSection(report, m, noContrasts(m), sums, g);
  report.close();
  const std::string text = test::readFile(path);
  const auto levels = [&](int k, const std::string& name) {
    std::vector<std::string> labels;
    std::size_t at = text.find(formatText("\n(%d): Contributed  Random Effect is %s Effects \n", k, name.c_str()));
    if (at == std::string::npos) return labels;
    at = text.find('\n', at + 2) + 1;
    for (std::size_t end; (end = text.find(", ", at)) != std::string::npos && text.compare(at, 6, "Linear") != 0 &&
                          text.compare(at, 9, "Heterosis") != 0;
         at = text.find('\n', end) + 1)
      labels.push_back(text.substr(at, end - at));
    return labels;
  };
  // Term 3: the varieties of the first sex, then of the second.
  EXPECT_EQ(levels(3, "As"), (std::vector<std::string>{"1 for Sex1", "2 for Sex1", "1 for Sex2", "2 for Sex2"}));
  // Term 7: the same cycle of term 3's levels in each environment.
  EXPECT_EQ(levels(7, "AsE"), (std::vector<std::string>{"1 for Sex1 in E1", "2 for Sex1 in E1", "1 for Sex2 in E1",
                                                        "2 for Sex2 in E1", "1 for Sex1 in E2", "2 for Sex1 in E2",
                                                        "1 for Sex2 in E2", "2 for Sex2 in E2"}));
  // The first term as usual; the pair term by its parents.
  EXPECT_EQ(levels(1, "A"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(levels(2, "D"), (std::vector<std::string>{"1*1", "1*2", "2*2"}));
  // Contributed predictors: the final trait's less the trait's, 0.25 c.
  EXPECT_NE(text.find("\n1, 0.250000, 0.000000, 1, "), std::string::npos) << text.substr(0, 400);
}

}  // namespace
}  // namespace marl
