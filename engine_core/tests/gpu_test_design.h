#pragma once
// Level lists of a random design for the device-inverse tests, and an
// independent dense inverse of I + sum of z z^T in double precision.

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "arrays.h"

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

// (I + sum over the level sets of z z^T)^-1 in double, by Gauss-Jordan with
// partial pivoting. A record listed twice for a level keeps its last value.
inline std::vector<std::vector<double>> denseInverse(int n, const std::vector<std::vector<Level>>& levelSets) {
  std::vector<std::vector<double>> a(n, std::vector<double>(2 * n, 0.0));
  for (int i = 0; i < n; ++i) a[i][i] = a[i][n + i] = 1.0;
  for (const auto& levels : levelSets)
    for (const Level& level : levels) {
      std::vector<double> z(n, 0.0);
      for (const auto& [record, coef] : level) z[record - 1] = coef;
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i][j] += z[i] * z[j];
    }
  for (int c = 0; c < n; ++c) {
    int pivot = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    std::swap(a[c], a[pivot]);
    const double p = a[c][c];
    for (double& v : a[c]) v /= p;
    for (int r = 0; r < n; ++r)
      if (r != c && a[r][c] != 0.0) {
        const double f = a[r][c];
        for (int k = 0; k < 2 * n; ++k) a[r][k] -= f * a[c][k];
      }
  }
  std::vector<std::vector<double>> inverse(n, std::vector<double>(n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) inverse[i][j] = a[i][n + j];
  return inverse;
}

// The example of one level over records 1 and 2 of three, coefficient 1.
inline std::vector<Level> threeRecordExample() { return {{{1, 1.0f}, {2, 1.0f}}}; }

}  // namespace marl::test
