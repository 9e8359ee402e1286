#pragma once
// Dense double-precision MINQUE with every prior 1, written from the
// definitions, for checking the covariance engines end to end: for a sample
// (the records kept), Q = V^-1 - V^-1 X (X'V^-1 X)^-1 X'V^-1 with
// V = I + sum_t Z_t Z_t', M[i][j] = tr(Q V_i Q V_j), q_i = y'Q V_i Q y and
// theta = M^+ q; components: the random terms, then the error (V = I).

#include <cmath>
#include <vector>

#include "dense_reference.h"
#include "model_file.h"

namespace marl::test {

// Pseudo-inverse of a symmetric matrix from its eigenvectors (cyclic Jacobi);
// eigenvalues at or below 1e-10 times the largest are dropped.
inline Dense symmetricPseudoInverse(Dense a) {
  const int n = a.rows();
  Dense v = Dense::identity(n);
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (int p = 1; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) off += a(p, q) * a(p, q);
    if (off < 1e-30) break;
    for (int p = 1; p <= n; ++p)
      for (int q = p + 1; q <= n; ++q) {
        if (std::fabs(a(p, q)) < 1e-300) continue;
        const double theta = (a(q, q) - a(p, p)) / (2 * a(p, q));
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (int k = 1; k <= n; ++k) {
          const double akp = a(k, p), akq = a(k, q);
          a(k, p) = c * akp - s * akq;
          a(k, q) = s * akp + c * akq;
        }
        for (int k = 1; k <= n; ++k) {
          const double apk = a(p, k), aqk = a(q, k);
          a(p, k) = c * apk - s * aqk;
          a(q, k) = s * apk + c * aqk;
        }
        for (int k = 1; k <= n; ++k) {
          const double vkp = v(k, p), vkq = v(k, q);
          v(k, p) = c * vkp - s * vkq;
          v(k, q) = s * vkp + c * vkq;
        }
      }
  }
  double largest = 0;
  for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(a(i, i)));
  Dense r(n, n);
  for (int k = 1; k <= n; ++k) {
    if (std::fabs(a(k, k)) <= 1e-10 * largest) continue;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) r(i, j) += v(i, k) * v(j, k) / a(k, k);
  }
  return r;
}

// A covariance component between two random terms (levels paired by
// position): V = Z_A Z_B' + Z_B Z_A'.
struct TermPairing {
  int a = 0;
  int b = 0;
};

// The MINQUE solution of one sample of a model file; covariance components,
// when given, follow the random terms.
class MinqueReference {
 public:
  // kept: the records of the sample (1-based, ascending).
  MinqueReference(const ModelFile& m, const std::vector<int>& kept, const std::vector<TermPairing>& pairings = {}) {
    const int n = static_cast<int>(kept.size());
    std::vector<int> row(static_cast<std::size_t>(m.recordCount) + 1, 0);
    for (int i = 1; i <= n; ++i) row[static_cast<std::size_t>(kept[static_cast<std::size_t>(i - 1)])] = i;
    Dense x(n, m.environmentCount);
    for (int e = 1, first = 1; e <= m.environmentCount; ++e) {
      const int count = m.envRecordCounts[static_cast<std::size_t>(e - 1)];
      for (int r = first; r < first + count; ++r)
        if (row[static_cast<std::size_t>(r)]) x(row[static_cast<std::size_t>(r)], e) = 1;
      first += count;
    }
    std::vector<Dense> v, z;
    Dense total = Dense::identity(n);
    for (int t = 1; t <= m.randomTermCount; ++t) {
      z.emplace_back(n, std::max(1, m.levels(t)));
      for (int c = 0; c < m.levels(t); ++c) {
        const ColumnIncidence& column = m.columns[static_cast<std::size_t>(m.firstColumn(t) - 1 + c)];
        for (std::size_t k = 0; k < column.records.size(); ++k)
          if (const int i = row[static_cast<std::size_t>(column.records[k])]) z.back()(i, c + 1) = column.coefficients[k];
      }
      v.push_back(z.back() * transpose(z.back()));
      total = total + v.back();
    }
    for (const TermPairing& p : pairings) {
      const Dense& za = z[static_cast<std::size_t>(p.a - 1)];
      const Dense& zb = z[static_cast<std::size_t>(p.b - 1)];
      Dense ab(n, n);
      for (int l = 1; l <= std::min(za.cols(), zb.cols()); ++l)
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) ab(i, j) += za(i, l) * zb(j, l) + zb(i, l) * za(j, l);
      v.push_back(ab);
    }
    v.push_back(Dense::identity(n));
    const Dense q = projection(total, x);
    for (const Dense& vi : v) qvq_.push_back(q * vi * q);
    const int d = static_cast<int>(v.size());
    Dense mm(d, d);
    for (int i = 1; i <= d; ++i)
      for (int j = 1; j <= d; ++j) mm(i, j) = trace(qvq_[static_cast<std::size_t>(i - 1)] * v[static_cast<std::size_t>(j - 1)]);
    minqueInverse_ = symmetricPseudoInverse(mm);
    kept_ = kept;
  }

  // theta (index i - 1 for component i) of a trait given on all records
  // (index r - 1 for record r).
  std::vector<double> theta(const std::vector<double>& allRecords) const {
    const int n = static_cast<int>(kept_.size());
    Dense y(n, 1);
    for (int i = 1; i <= n; ++i) y(i, 1) = allRecords[static_cast<std::size_t>(kept_[static_cast<std::size_t>(i - 1)] - 1)];
    const int d = static_cast<int>(qvq_.size());
    std::vector<double> q(static_cast<std::size_t>(d));
    for (int i = 0; i < d; ++i) q[static_cast<std::size_t>(i)] = (transpose(y) * qvq_[static_cast<std::size_t>(i)] * y)(1, 1);
    std::vector<double> out(static_cast<std::size_t>(d), 0.0);
    for (int i = 1; i <= d; ++i)
      for (int k = 1; k <= d; ++k) out[static_cast<std::size_t>(i - 1)] += minqueInverse_(i, k) * q[static_cast<std::size_t>(k - 1)];
    return out;
  }

 private:
  std::vector<int> kept_;
  std::vector<Dense> qvq_;  // Q V_i Q
  Dense minqueInverse_{1, 1};
};

// Records of cell-jackknife sample j (0: the full data): all but group j.
inline std::vector<int> keptRecords(int n, int groupSize, int j) {
  std::vector<int> kept;
  for (int r = 1; r <= n; ++r)
    if (j == 0 || r <= (j - 1) * groupSize || r > j * groupSize) kept.push_back(r);
  return kept;
}

}  // namespace marl::test
