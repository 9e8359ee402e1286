/*
 * Estimates variance components by MINQUE with every prior weight 1, using plain dense matrices.
 * minque1 gets one matrix per random term plus the identity for error, takes from projection the
 * matrix Q that removes the environment means, and solves a small linear system built from Q, the
 * component matrices and y. The error component stays last throughout, and both projection and
 * minque1 rely on that position. Nothing is shared between calls, so minque1 rebuilds the
 * component matrices that projection also builds.
 */
#include "minque_reference.h"

#include <cmath>
#include <stdexcept>

namespace reference {
namespace {

Matrix zeros(std::size_t rows, std::size_t columns) { return Matrix(rows, std::vector<double>(columns, 0.0)); }

Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix c = zeros(a.size(), b.empty() ? 0 : b[0].size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t k = 0; k < b.size(); ++k)
      for (std::size_t j = 0; j < c[i].size(); ++j) c[i][j] += a[i][k] * b[k][j];
  return c;
}

Matrix transpose(const Matrix& a) {
  Matrix t = zeros(a.empty() ? 0 : a[0].size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    for (std::size_t j = 0; j < a[i].size(); ++j) t[j][i] = a[i][j];
  return t;
}

// Inverse of a symmetric positive definite matrix by Gauss-Jordan with
// partial pivoting.
Matrix inverse(Matrix a) {
  const std::size_t n = a.size();
  Matrix inv = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) inv[i][i] = 1;
  for (std::size_t col = 0; col < n; ++col) {
    std::size_t pivot = col;
    for (std::size_t r = col + 1; r < n; ++r)
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    if (a[pivot][col] == 0) throw std::runtime_error("singular");
    std::swap(a[col], a[pivot]);
    std::swap(inv[col], inv[pivot]);
    // Copied first, because the loop overwrites a[col][col] when j reaches col.
    const double d = a[col][col];
    for (std::size_t j = 0; j < n; ++j) {
      a[col][j] /= d;
      inv[col][j] /= d;
    }
    for (std::size_t r = 0; r < n; ++r) {
      if (r == col || a[r][col] == 0) continue;
      const double f = a[r][col];
      for (std::size_t j = 0; j < n; ++j) {
        a[r][j] -= f * a[col][j];
        inv[r][j] -= f * inv[col][j];
      }
    }
  }
  return inv;
}

}  // namespace

// Pseudo-inverse from eigenvalues; keepAbove is an absolute cut, not relative to the largest
// eigenvalue. The input must be symmetric, since the rotation angles are taken from the upper
// triangle alone.
Matrix symmetricPinv(const Matrix& input, double keepAbove) {
  // Cyclic Jacobi: A = V diag(w) V'; for a PSD matrix the singular values are |w|.
  const std::size_t n = input.size();
  Matrix a = input;
  Matrix v = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) v[i][i] = 1;
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) off += a[p][q] * a[p][q];
    if (off < 1e-30) break;
    for (std::size_t p = 0; p < n; ++p)
      for (std::size_t q = p + 1; q < n; ++q) {
        if (a[p][q] == 0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
        // The smaller root keeps the rotation within 45 degrees. Theta 0 must count as positive,
        // or equal diagonals would never rotate: {{2,1},{1,2}} gives t = 1 and eigenvalues 1 and
        // 3.
        const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1);
        const double s = t * c;
        for (std::size_t k = 0; k < n; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        // Rows are rotated after columns, on the already updated values, which completes J'AJ and
        // clears a[p][q] up to rounding.
        for (std::size_t k = 0; k < n; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
        for (std::size_t k = 0; k < n; ++k) {
          const double vkp = v[k][p], vkq = v[k][q];
          v[k][p] = c * vkp - s * vkq;
          v[k][q] = s * vkp + c * vkq;
        }
      }
  }
  Matrix pinv = zeros(n, n);
  for (std::size_t k = 0; k < n; ++k) {
    // The negated test also drops a NaN. With eigenvalues 1 and 3 from {{2,1},{1,2}} and keepAbove
    // 1.5, only 3 stays and every entry becomes 0.5 / 3.
    if (!(std::fabs(a[k][k]) > keepAbove)) continue;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) pinv[i][j] += v[i][k] * v[j][k] / a[k][k];
  }
  return pinv;
}

namespace {

std::vector<Matrix> componentMatrices(const Sample& s) {
  const std::size_t n = static_cast<std::size_t>(s.n);
  std::vector<Matrix> vmat;
  for (const Matrix& u : s.terms) vmat.push_back(multiply(u, transpose(u)));
  Matrix identity = zeros(n, n);
  for (std::size_t i = 0; i < n; ++i) identity[i][i] = 1;
  vmat.push_back(identity);
  return vmat;
}

}  // namespace

Matrix projection(const Sample& s, double keepAbove) {
  const std::size_t n = static_cast<std::size_t>(s.n);
  const std::vector<Matrix> vmat = componentMatrices(s);
  // Starts from the identity, so the loop stops before the last component. The sum is then
  // positive definite, as inverse needs.
  Matrix v = vmat.back();
  for (std::size_t k = 0; k + 1 < vmat.size(); ++k)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) v[i][j] += vmat[k][i][j];
  const Matrix vi = inverse(v);

  // Records must be grouped by environment, with counts adding up to n: counts 2 and 3 put rows
  // 0-1 in column 0 and rows 2-4 in column 1.
  Matrix x = zeros(n, s.environmentCounts.size());
  for (std::size_t e = 0, r = 0; e < s.environmentCounts.size(); ++e)
    for (int k = 0; k < s.environmentCounts[e]; ++k) x[r++][e] = 1;
  const Matrix vix = multiply(vi, x);
  const Matrix w = symmetricPinv(multiply(transpose(x), vix), keepAbove);
  // The transpose of vix serves as X'V^-1 because V^-1 is symmetric.
  const Matrix correction = multiply(multiply(vix, w), transpose(vix));
  Matrix q = vi;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) q[i][j] -= correction[i][j];
  return q;
}

std::vector<double> minque1(const Sample& s, const std::vector<double>& y, double keepAbove) {
  const std::size_t n = static_cast<std::size_t>(s.n);
  const std::vector<Matrix> vmat = componentMatrices(s);
  const Matrix q = projection(s, keepAbove);

  const std::size_t K = vmat.size();
  std::vector<Matrix> qv;
  for (const Matrix& m : vmat) qv.push_back(multiply(q, m));
  // Entry (i, j) is the trace of Q Vi Q Vj, summed directly without forming the product.
  Matrix minqueMatrix = zeros(K, K);
  for (std::size_t i = 0; i < K; ++i)
    for (std::size_t j = 0; j < K; ++j)
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) minqueMatrix[i][j] += qv[i][a][b] * qv[j][b][a];

  std::vector<double> qy(n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) qy[i] += q[i][j] * y[j];
  std::vector<double> rhs(K, 0.0);
  for (std::size_t k = 0; k < K; ++k)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) rhs[k] += qy[i] * vmat[k][i][j] * qy[j];

  // The pseudo-inverse still gives an answer when components cannot be told apart: two identical
  // terms share their variance equally.
  const Matrix mi = symmetricPinv(minqueMatrix, keepAbove);
  std::vector<double> theta(K, 0.0);
  for (std::size_t i = 0; i < K; ++i)
    for (std::size_t j = 0; j < K; ++j) theta[i] += mi[i][j] * rhs[j];
  // An error estimate of exactly 0 becomes a twentieth of the sum, so {3, 1, 0} ends as {3, 1,
  // 0.2}. Negative estimates are returned as they are.
  if (theta[K - 1] == 0) {
    double total = 0;
    for (const double t : theta) total += t;
    theta[K - 1] = total / 20;
  }
  return theta;
}

}  // namespace reference
