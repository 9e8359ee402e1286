// The contrast coefficients of the contribution engine on small models
// built in the test, worked by hand.

#include <gtest/gtest.h>

#include "contribution.h"

namespace marl {
namespace {

// Terms with the given level counts; the pair table of term 2 and, with
// two or more environments, the (parent, parent, environment) table.
ContributionModel model(std::vector<int> levels, int environments, std::vector<std::array<int, 2>> pairs,
                        std::vector<std::array<int, 3>> triples = {}) {
  ContributionModel m;
  m.T = static_cast<int>(levels.size());
  m.K = m.T + 1;
  m.E = environments;
  m.levelCounts = std::move(levels);
  for (int k = 2; k <= m.T; ++k)
    if (m.L(k) > m.L(m.widest)) m.widest = k;
  if (m.widest == 0) m.widest = 1;
  for (int k = 1; k <= m.T; ++k) m.J += m.L(k);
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

}  // namespace
}  // namespace marl
