#pragma once
// Independent dense double-precision reference computations for the tests of
// the inverse, the projection and the MINQUE routines (engine core and
// engines), written from the definitions, and small builders of sparse designs.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine_core/random_design.h"
#include "run_support/arrays.h"

namespace marl::test {

// Dense matrix in double, indices 1..rows x 1..cols.
class Dense {
 public:
  Dense(int rows, int cols) : rows_(rows), cols_(cols), a_(static_cast<size_t>(rows) * cols, 0.0) {}
  static Dense identity(int n) {
    Dense d(n, n);
    for (int i = 1; i <= n; ++i) d(i, i) = 1.0;
    return d;
  }
  double& operator()(int i, int j) { return a_[static_cast<size_t>(i - 1) * cols_ + (j - 1)]; }
  double operator()(int i, int j) const { return a_[static_cast<size_t>(i - 1) * cols_ + (j - 1)]; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  int rows_, cols_;
  std::vector<double> a_;
};

inline Dense operator*(const Dense& x, const Dense& y) {
  Dense r(x.rows(), y.cols());
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= y.cols(); ++j) {
      double s = 0;
      for (int k = 1; k <= x.cols(); ++k) s += x(i, k) * y(k, j);
      r(i, j) = s;
    }
  return r;
}
inline Dense operator+(Dense x, const Dense& y) {
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= x.cols(); ++j) x(i, j) += y(i, j);
  return x;
}
inline Dense operator-(Dense x, const Dense& y) {
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= x.cols(); ++j) x(i, j) -= y(i, j);
  return x;
}
inline Dense scaled(Dense x, double f) {
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= x.cols(); ++j) x(i, j) *= f;
  return x;
}
inline Dense transpose(const Dense& x) {
  Dense r(x.cols(), x.rows());
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= x.cols(); ++j) r(j, i) = x(i, j);
  return r;
}
inline double trace(const Dense& x) {
  double s = 0;
  for (int i = 1; i <= x.rows(); ++i) s += x(i, i);
  return s;
}

// Gauss-Jordan with partial pivoting; the matrix must be regular.
inline Dense inverse(Dense a) {
  const int n = a.rows();
  Dense r = Dense::identity(n);
  for (int c = 1; c <= n; ++c) {
    int p = c;
    for (int i = c + 1; i <= n; ++i)
      if (std::fabs(a(i, c)) > std::fabs(a(p, c))) p = i;
    for (int j = 1; j <= n; ++j) {
      std::swap(a(c, j), a(p, j));
      std::swap(r(c, j), r(p, j));
    }
    const double piv = a(c, c);
    for (int j = 1; j <= n; ++j) {
      a(c, j) /= piv;
      r(c, j) /= piv;
    }
    for (int i = 1; i <= n; ++i) {
      if (i == c) continue;
      const double f = a(i, c);
      for (int j = 1; j <= n; ++j) {
        a(i, j) -= f * a(c, j);
        r(i, j) -= f * r(c, j);
      }
    }
  }
  return r;
}

// Rows as nested vectors (row i - 1, column j - 1) and back.
inline Dense fromRows(const std::vector<std::vector<double>>& rows) {
  Dense d(static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()));
  for (int i = 1; i <= d.rows(); ++i)
    for (int j = 1; j <= d.cols(); ++j) d(i, j) = rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)];
  return d;
}
inline std::vector<std::vector<double>> toRows(const Dense& d) {
  std::vector<std::vector<double>> rows(static_cast<size_t>(d.rows()), std::vector<double>(static_cast<size_t>(d.cols())));
  for (int i = 1; i <= d.rows(); ++i)
    for (int j = 1; j <= d.cols(); ++j) rows[static_cast<size_t>(i - 1)][static_cast<size_t>(j - 1)] = d(i, j);
  return rows;
}

inline Dense fromMatrix(const FloatMatrix1& m, int rows, int cols) {
  Dense d(rows, cols);
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= cols; ++j) d(i, j) = m[i][j];
  return d;
}
inline Dense column(const FloatVector1& v, int n) {
  Dense d(n, 1);
  for (int i = 1; i <= n; ++i) d(i, 1) = v[i];
  return d;
}

// ---- sparse design builders ----

// One random level: (record, coefficient) entries.
using LevelEntries = std::vector<std::pair<int, float>>;
// One term: its levels.
using TermEntries = std::vector<LevelEntries>;

// priors: one per term, then the error prior.
inline RandomDesign makeDesign(int n, const std::vector<TermEntries>& terms, const std::vector<float>& priors) {
  RandomDesign d;
  d.n = n;
  d.randomTermCount = static_cast<int>(terms.size());
  d.termLevels = ivector(1, d.randomTermCount);
  d.termOffset = ivector(1, d.randomTermCount);
  for (int t = 1; t <= d.randomTermCount; ++t) {
    d.termOffset[t] = d.L;
    d.termLevels[t] = static_cast<int>(terms[t - 1].size());
    d.L += d.termLevels[t];
  }
  d.recordCount = ivector(1, d.L);
  int l = 0;
  for (const TermEntries& t : terms)
    for (const LevelEntries& lv : t) d.recordCount[++l] = static_cast<int>(lv.size());
  d.records = IntMatrix1(d.L, 1, d.recordCount, "records", "records");
  d.coefs = FloatMatrix1(d.L, 1, d.recordCount, "coefs", "coefs");
  l = 0;
  for (const TermEntries& t : terms)
    for (const LevelEntries& lv : t) {
      ++l;
      for (size_t k = 0; k < lv.size(); ++k) {
        d.records[l][static_cast<long>(k) + 1] = lv[k].first;
        d.coefs[l][static_cast<long>(k) + 1] = lv[k].second;
      }
    }
  d.priors = floatVector(1, d.randomTermCount + 1);
  for (int i = 1; i <= d.randomTermCount + 1; ++i) d.priors[i] = priors[static_cast<size_t>(i) - 1];
  return d;
}

// Fixed levels with their record lists (usable in both forms when the records
// of each level are consecutive and in level order).
inline FixedIncidence makeFixed(const std::vector<std::vector<int>>& levels) {
  FixedIncidence f;
  f.a = static_cast<int>(levels.size());
  f.recordCount = ivector(1, f.a);
  for (int k = 1; k <= f.a; ++k) f.recordCount[k] = static_cast<int>(levels[k - 1].size());
  f.records = IntMatrix1(f.a, 1, f.recordCount, "fixed", "fixed");
  for (int k = 1; k <= f.a; ++k)
    for (size_t i = 0; i < levels[k - 1].size(); ++i) f.records[k][static_cast<long>(i) + 1] = levels[k - 1][i];
  return f;
}

// Dense Z (n x m_t) of term t.
inline Dense termColumns(const RandomDesign& d, int t) {
  Dense z(d.n, d.termLevels[t]);
  for (int c = 1; c <= d.termLevels[t]; ++c) {
    const int l = d.termOffset[t] + c;
    for (int k = 1; k <= d.recordCount[l]; ++k) z(d.records[l][k], c) += d.coefs[l][k];
  }
  return z;
}
// V_t = Z_t Z_t^T.
inline Dense termCovariance(const RandomDesign& d, int t) {
  const Dense z = termColumns(d, t);
  return z * transpose(z);
}
// V = theta_e I + sum of theta_t V_t over the terms listed in `kept` (all when empty).
inline Dense varianceMatrix(const RandomDesign& d, std::vector<int> kept = {}) {
  if (kept.empty())
    for (int t = 1; t <= d.randomTermCount; ++t) kept.push_back(t);
  Dense v = scaled(Dense::identity(d.n), d.priors[d.randomTermCount + 1]);
  for (int t : kept) v = v + scaled(termCovariance(d, t), d.priors[t]);
  return v;
}
inline Dense fixedColumns(const FixedIncidence& f, int n) {
  Dense x(n, f.a);
  for (int k = 1; k <= f.a; ++k)
    for (int i = 1; i <= f.recordCount[k]; ++i) x(f.records[k][i], k) = 1.0;
  return x;
}
// Which eigenvalues a pseudo-inverse keeps: |w| above the absolute floor
// and above `relative` times the largest |w|.
struct PinvFloor {
  double absolute = 0;
  double relative = 0;
};

// The eigenvalues of a symmetric matrix (left on the diagonal of `a`) and
// its eigenvectors (the columns of `v`), by cyclic Jacobi rotations.
inline void symmetricEigen(Dense& a, Dense& v) {
  const int n = a.rows();
  v = Dense::identity(n);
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
}

// |smallest eigenvalue| / |largest| of a symmetric matrix: how near to
// singular it is.
inline double smallestEigenvalueRatio(Dense a) {
  Dense v(1, 1);
  symmetricEigen(a, v);
  double smallest = 0, largest = 0;
  for (int i = 1; i <= a.rows(); ++i) {
    const double w = std::fabs(a(i, i));
    smallest = i == 1 ? w : std::min(smallest, w);
    largest = std::max(largest, w);
  }
  return largest > 0 ? smallest / largest : 0;
}

// Pseudo-inverse of a symmetric matrix from its eigenvectors.
inline Dense symmetricPseudoInverse(Dense a, PinvFloor floor) {
  const int n = a.rows();
  Dense v(1, 1);
  symmetricEigen(a, v);
  double largest = 0;
  for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(a(i, i)));
  const double keepAbove = std::max(floor.absolute, floor.relative * largest);
  Dense r(n, n);
  for (int k = 1; k <= n; ++k) {
    if (!(std::fabs(a(k, k)) > keepAbove)) continue;
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) r(i, j) += v(i, k) * v(j, k) / a(k, k);
  }
  return r;
}

// Q = V^-1 - V^-1 X (X' V^-1 X)^-1 X' V^-1 for a full-column-rank X.
inline Dense projection(const Dense& v, const Dense& x) {
  const Dense vi = inverse(v);
  const Dense vix = vi * x;
  return vi - vix * inverse(transpose(x) * vix) * transpose(vix);
}
// The same with a pseudo-inverse of X' V^-1 X (any X).
inline Dense projection(const Dense& v, const Dense& x, PinvFloor floor) {
  const Dense vi = inverse(v);
  const Dense vix = vi * x;
  return vi - vix * symmetricPseudoInverse(transpose(x) * vix, floor) * transpose(vix);
}

// The MINQUE matrix M(i, j) = tr(Q V_i Q V_j) of the component matrices v.
inline Dense minqueMatrix(const Dense& q, const std::vector<Dense>& v) {
  const int d = static_cast<int>(v.size());
  std::vector<Dense> qvq;
  for (const Dense& vi : v) qvq.push_back(q * vi * q);
  // tr(A B) as the sum of A(a, b) B(b, a), without the product.
  Dense m(d, d);
  for (int i = 1; i <= d; ++i)
    for (int j = 1; j <= d; ++j) {
      const Dense& a = qvq[static_cast<size_t>(i - 1)];
      const Dense& b = v[static_cast<size_t>(j - 1)];
      double t = 0;
      for (int r = 1; r <= a.rows(); ++r)
        for (int c = 1; c <= a.cols(); ++c) t += a(r, c) * b(c, r);
      m(i, j) = t;
    }
  return m;
}
// Its right side q(i) = y1' Q V_i Q y2 (y1 = y2: the quadratic forms), a column.
inline Dense minqueRightSide(const Dense& q, const std::vector<Dense>& v, const Dense& y1, const Dense& y2) {
  const Dense qy1 = q * y1, qy2 = q * y2;
  Dense r(static_cast<int>(v.size()), 1);
  for (int i = 1; i <= r.rows(); ++i) r(i, 1) = (transpose(qy1) * v[static_cast<size_t>(i - 1)] * qy2)(1, 1);
  return r;
}

inline double maxAbsDiff(const Dense& x, const Dense& y) {
  double m = 0;
  for (int i = 1; i <= x.rows(); ++i)
    for (int j = 1; j <= x.cols(); ++j) m = std::fmax(m, std::fabs(x(i, j) - y(i, j)));
  return m;
}

}  // namespace marl::test
