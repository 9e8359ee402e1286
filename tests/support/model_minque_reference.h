#pragma once
// Dense double-precision MINQUE with every prior 1 of one sample of a model
// file, written from the definitions, for checking the engines end to end:
// for a sample (the records kept), V = I + sum_t Z_t Z_t', the fixed effects
// the environments, Q = V^-1 - V^-1 X (X'V^-1 X)^+ X'V^-1,
// M[i][j] = tr(Q V_i Q V_j), q_i = y'Q V_i Q y and theta = M^+ q; components:
// the random terms, the covariances asked for, then the error (V = I).
// Header only; for test programs that link the engines' shared library.

#include <algorithm>
#include <vector>

#include "engines/common/model_file.h"
#include "tests/support/dense_reference.h"

namespace marl::test {

// A covariance component between two random terms (levels paired by
// position): V = Z_A Z_B' + Z_B Z_A'.
struct TermPairing {
  int a = 0;
  int b = 0;
};

class MinqueReference {
 public:
  // kept: the records of the sample (1-based, ascending). floor: the
  // eigenvalues the pseudo-inverses keep.
  MinqueReference(const ModelFile& m, const std::vector<int>& kept, const std::vector<TermPairing>& pairings = {},
                  PinvFloor floor = {.absolute = 0, .relative = 1e-10})
      : kept_(kept), q_(1, 1), minqueInverse_(1, 1) {
    const int n = static_cast<int>(kept.size());
    std::vector<int> row(static_cast<std::size_t>(m.recordCount) + 1, 0);
    for (int i = 1; i <= n; ++i) row[static_cast<std::size_t>(kept[static_cast<std::size_t>(i - 1)])] = i;
    Dense x(n, m.environmentCount);
    const std::vector<std::vector<int>> fixedLevels = m.fixedLevelRecords();
    for (int e = 1; e <= m.environmentCount; ++e)
      for (const int r : fixedLevels[static_cast<std::size_t>(e - 1)])
        if (row[static_cast<std::size_t>(r)]) x(row[static_cast<std::size_t>(r)], e) = 1;
    std::vector<Dense> v;
    Dense total = Dense::identity(n);
    for (int t = 1; t <= m.randomTermCount; ++t) {
      z_.emplace_back(n, std::max(1, m.levels(t)));
      for (int c = 0; c < m.levels(t); ++c) {
        const ColumnIncidence& column = m.columns[static_cast<std::size_t>(m.firstColumn(t) - 1 + c)];
        for (std::size_t k = 0; k < column.records.size(); ++k)
          if (const int i = row[static_cast<std::size_t>(column.records[k])]) z_.back()(i, c + 1) = column.coefficients[k];
      }
      v.push_back(z_.back() * transpose(z_.back()));
      total = total + v.back();
    }
    for (const TermPairing& p : pairings) {
      const Dense& za = z_[static_cast<std::size_t>(p.a - 1)];
      const Dense& zb = z_[static_cast<std::size_t>(p.b - 1)];
      Dense ab(n, n);
      for (int l = 1; l <= std::min(za.cols(), zb.cols()); ++l)
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) ab(i, j) += za(i, l) * zb(j, l) + zb(i, l) * za(j, l);
      v.push_back(ab);
    }
    v.push_back(Dense::identity(n));
    q_ = projection(total, x, floor);
    const Dense minque = minqueMatrix(q_, v);
    singularity_ = smallestEigenvalueRatio(minque);
    minqueInverse_ = symmetricPseudoInverse(minque, floor);
    v_ = std::move(v);
  }

  // theta (index i - 1 for component i) of a trait given on all records
  // (index r - 1 for record r).
  std::vector<double> theta(const std::vector<double>& allRecords) const { return crossTheta(allRecords, allRecords); }
  // The cross estimates of two traits: M^+ q with q(i) = y1' Q V_i Q y2.
  std::vector<double> crossTheta(const std::vector<double>& first, const std::vector<double>& second) const {
    const Dense t = minqueInverse_ * minqueRightSide(q_, v_, sampleColumn(first), sampleColumn(second));
    std::vector<double> out;
    for (int i = 1; i <= t.rows(); ++i) out.push_back(t(i, 1));
    return out;
  }

  // The trait values of the sample's records as a column.
  Dense sampleColumn(const std::vector<double>& allRecords) const {
    Dense y(static_cast<int>(kept_.size()), 1);
    for (int i = 1; i <= y.rows(); ++i) y(i, 1) = allRecords[static_cast<std::size_t>(kept_[static_cast<std::size_t>(i - 1)] - 1)];
    return y;
  }
  const Dense& q() const { return q_; }
  // |smallest eigenvalue| / |largest| of the MINQUE matrix M.
  double singularity() const { return singularity_; }
  // Z of random term t (1-based) on the sample's records.
  const Dense& termColumns(int t) const { return z_[static_cast<std::size_t>(t - 1)]; }

 private:
  std::vector<int> kept_;
  std::vector<Dense> z_;  // Z_t
  std::vector<Dense> v_;  // V_i of the components
  Dense q_;
  Dense minqueInverse_;
  double singularity_ = 0;
};

// Records of cell-jackknife sample j (0: the full data): all but group j.
inline std::vector<int> keptRecords(int n, int groupSize, int j) {
  std::vector<int> kept;
  for (int r = 1; r <= n; ++r)
    if (j == 0 || r <= (j - 1) * groupSize || r > j * groupSize) kept.push_back(r);
  return kept;
}

}  // namespace marl::test
