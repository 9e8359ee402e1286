#pragma once
// Level lists of a random design for the device-inverse tests, and an
// independent dense inverse of I + sum of z z^T in double precision.

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "run_support/arrays.h"
#include "tests/support/dense_reference.h"

namespace marl::test {

// One level: its (record, coefficient) entries in listing order.
using Level = std::vector<std::pair<int, float>>;

struct LevelLists {
  IntVector1 counts;
  IntMatrix1 records;
  FloatMatrix1 coefs;
  int L = 0;
};

inline LevelLists makeLevelLists(const std::vector<Level>& levels) {
  LevelLists lists;
  lists.L = static_cast<int>(levels.size());
  lists.counts = ivector(1, lists.L);
  for (int l = 1; l <= lists.L; ++l) lists.counts[l] = static_cast<int>(levels[l - 1].size());
  lists.records = imatrix(lists.L, 0, lists.counts);
  lists.coefs = FloatMatrix1(lists.L, 0, lists.counts, "test", "test");
  for (int l = 1; l <= lists.L; ++l)
    for (int j = 1; j <= lists.counts[l]; ++j) {
      lists.records[l][j] = levels[l - 1][j - 1].first;
      lists.coefs[l][j] = levels[l - 1][j - 1].second;
    }
  return lists;
}

// Levels listing random records with coefficients in [0.5, 1.5] (or 1).
inline std::vector<Level> randomLevels(int n, int L, unsigned seed, bool incidence) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> record(1, n);
  std::uniform_int_distribution<int> size(0, std::max(1, n / 2));
  std::uniform_real_distribution<float> coef(0.5f, 1.5f);
  std::vector<Level> levels(L);
  for (Level& level : levels) {
    const int entries = size(random);
    for (int j = 0; j < entries; ++j) level.emplace_back(record(random), incidence ? 1.0f : coef(random));
  }
  return levels;
}

// (I + sum over the level sets of z z^T)^-1 in double (the dense reference
// inverse). A record listed twice for a level keeps its last value.
inline std::vector<std::vector<double>> denseInverse(int n, const std::vector<std::vector<Level>>& levelSets) {
  Dense a = Dense::identity(n);
  for (const auto& levels : levelSets)
    for (const Level& level : levels) {
      Dense z(n, 1);
      for (const auto& [record, coef] : level) z(record, 1) = coef;
      a = a + z * transpose(z);
    }
  return toRows(inverse(a));
}

// The example of one level over records 1 and 2 of three, coefficient 1.
inline std::vector<Level> threeRecordExample() { return {{{1, 1.0f}, {2, 1.0f}}}; }

}  // namespace marl::test
