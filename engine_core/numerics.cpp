#include "engine_core/numerics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run_support/text_format.h"

#include "run_support/fatal.h"

extern "C" void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
                       double* work, const int* lwork, int* info, std::size_t jobzLength, std::size_t uploLength);

namespace marl {
namespace {

constexpr int kMaxSvdIterations = 30;

std::FILE* gSingularValueLog = nullptr;

// |a| with the sign of b (b = -0 counts as positive).
float withSignOf(float a, float b) { return b >= 0.0f ? std::fabs(a) : -std::fabs(a); }

// sqrt(a^2 + b^2) without overflow or destructive underflow.
float hypotenuse(float a, float b) {
  const float x = std::fabs(a);
  const float y = std::fabs(b);
  if (x > y) {
    const float r = y / x;
    return x * std::sqrt(1.0f + r * r);
  }
  if (y == 0.0f) return 0.0f;
  const float r = x / y;
  return y * std::sqrt(1.0f + r * r);
}

// Plane rotation of columns p and q of M (rows 1..n).
void rotateColumns(FloatMatrix1& M, int n, int p, int q, float c, float s) {
  for (int r = 1; r <= n; ++r) {
    const float x = M[r][p];
    const float y = M[r][q];
    M[r][p] = x * c + y * s;
    M[r][q] = y * c - x * s;
  }
}

// Golub-Reinsch singular value decomposition A = U diag(w) V^T in single
// precision; U overwrites A. The singular values come out non-negative and
// unsorted.
class GolubReinsch {
 public:
  GolubReinsch(FloatMatrix1& A, FloatVector1& w, FloatMatrix1& V, int n)
      : a_(A), w_(w), v_(V), e_(floatVector(1, n)), n_(n) {}

  // False when the decomposition does not converge.
  [[nodiscard]] bool run() {
    bidiagonalize();
    accumulateRight();
    accumulateLeft();
    for (int k = n_; k >= 1; --k)
      if (!diagonalize(k)) return false;
    return true;
  }

 private:
  // An element counts as zero once adding it to the norm of the bidiagonal
  // matrix changes nothing in float. The store keeps the sum in float.
  bool negligible(float x) const {
    volatile float sum = std::fabs(x) + norm_;
    return sum == norm_;
  }

  // Scales x(from..n) by its 1-norm and turns it into the Householder vector
  // that maps it onto a multiple of the first unit vector. Returns the scale
  // (0: x is zero, nothing to reflect); g is the new first element before
  // scaling back and h the reflector's normaliser.
  template <class Element>
  float makeReflector(Element&& x, int from, float& g, float& h) {
    float scale = 0.0f;
    for (int k = from; k <= n_; ++k) scale += std::fabs(x(k));
    g = 0.0f;
    if (scale == 0.0f) return scale;
    float s = 0.0f;
    for (int k = from; k <= n_; ++k) {
      x(k) /= scale;
      s += x(k) * x(k);
    }
    const float f = x(from);
    g = -withSignOf(std::sqrt(s), f);
    h = f * g - s;
    x(from) = f - g;
    return scale;
  }

  // Householder reflections from the left (columns) and right (rows) reduce A
  // to upper bidiagonal form: diagonal in w, superdiagonal in e[2..n].
  void bidiagonalize() {
    float g = 0.0f;
    float scale = 0.0f;
    for (int i = 1; i <= n_; ++i) {
      const int l = i + 1;
      e_[i] = scale * g;
      float h = 0.0f;
      auto column = [&](int k) -> float& { return a_[k][i]; };
      scale = makeReflector(column, i, g, h);
      if (scale != 0.0f) {
        for (int j = l; j <= n_; ++j) {
          float dot = 0.0f;
          for (int k = i; k <= n_; ++k) dot += a_[k][i] * a_[k][j];
          const float factor = dot / h;
          for (int k = i; k <= n_; ++k) a_[k][j] += factor * a_[k][i];
        }
        for (int k = i; k <= n_; ++k) a_[k][i] *= scale;
      }
      w_[i] = scale * g;

      g = 0.0f;
      scale = 0.0f;
      if (i < n_) {
        auto row = [&](int k) -> float& { return a_[i][k]; };
        scale = makeReflector(row, l, g, h);
        if (scale != 0.0f) {
          for (int k = l; k <= n_; ++k) e_[k] = a_[i][k] / h;
          for (int j = l; j <= n_; ++j) {
            float dot = 0.0f;
            for (int k = l; k <= n_; ++k) dot += a_[j][k] * a_[i][k];
            for (int k = l; k <= n_; ++k) a_[j][k] += dot * e_[k];
          }
          for (int k = l; k <= n_; ++k) a_[i][k] *= scale;
        }
      }
      const float rowNorm = std::fabs(w_[i]) + std::fabs(e_[i]);
      if (rowNorm > norm_) norm_ = rowNorm;
    }
  }

  // V = product of the right-hand reflections, built from the last one back.
  void accumulateRight() {
    float g = 0.0f;  // no reflection to the right of the last row
    for (int i = n_; i >= 1; --i) {
      const int l = i + 1;
      if (i < n_) {
        if (g != 0.0f) {
          // Two divisions rather than one product, against underflow.
          for (int j = l; j <= n_; ++j) v_[j][i] = (a_[i][j] / a_[i][l]) / g;
          for (int j = l; j <= n_; ++j) {
            float dot = 0.0f;
            for (int k = l; k <= n_; ++k) dot += a_[i][k] * v_[k][j];
            for (int k = l; k <= n_; ++k) v_[k][j] += dot * v_[k][i];
          }
        }
        for (int j = l; j <= n_; ++j) v_[i][j] = v_[j][i] = 0.0f;
      }
      v_[i][i] = 1.0f;
      g = e_[i];
    }
  }

  // U = product of the left-hand reflections, in place of A.
  void accumulateLeft() {
    for (int i = n_; i >= 1; --i) {
      const int l = i + 1;
      float g = w_[i];
      for (int j = l; j <= n_; ++j) a_[i][j] = 0.0f;
      if (g != 0.0f) {
        g = 1.0f / g;
        for (int j = l; j <= n_; ++j) {
          float dot = 0.0f;
          for (int k = l; k <= n_; ++k) dot += a_[k][i] * a_[k][j];
          const float factor = (dot / a_[i][i]) * g;
          for (int k = i; k <= n_; ++k) a_[k][j] += factor * a_[k][i];
        }
        for (int j = i; j <= n_; ++j) a_[j][i] *= g;
      } else {
        for (int j = i; j <= n_; ++j) a_[j][i] = 0.0f;
      }
      a_[i][i] += 1.0f;
    }
  }

  // Implicit-shift QR steps on the bidiagonal block ending at k until e[k]
  // vanishes; w[k] is then the singular value.
  [[nodiscard]] bool diagonalize(int k) {
    for (int iteration = 1;; ++iteration) {
      // Find the block start l: e[l] negligible (e[1] is zero by construction),
      // or w[l - 1] negligible, in which case e[l] is cancelled first.
      int l = k;
      bool cancel = false;
      for (; l >= 1; --l) {
        if (l == 1 || negligible(e_[l])) break;
        if (negligible(w_[l - 1])) {
          cancel = true;
          break;
        }
      }
      if (cancel) cancelSuperdiagonal(l, k);

      const float z = w_[k];
      if (l == k) {
        // A value that is not a finite number has not converged (NaN input).
        if (!std::isfinite(z)) return false;
        if (z < 0.0f) {
          w_[k] = -z;
          for (int j = 1; j <= n_; ++j) v_[j][k] = -v_[j][k];
        }
        return true;
      }
      if (iteration >= kMaxSvdIterations) return false;
      qrStep(l, k);
    }
  }

  // w[l - 1] is zero: rotations from the left chase e[l] out of rows l..k.
  void cancelSuperdiagonal(int l, int k) {
    const int nm = l - 1;
    float c = 0.0f;
    float s = 1.0f;
    for (int i = l; i <= k; ++i) {
      const float f = s * e_[i];
      e_[i] = c * e_[i];
      if (negligible(f)) break;
      const float g = w_[i];
      const float h = hypotenuse(f, g);
      w_[i] = h;
      c = g / h;
      s = -f / h;
      rotateColumns(a_, n_, nm, i, c, s);
    }
  }

  // One QR step on rows l..k with the shift from the trailing 2x2 block.
  void qrStep(int l, int k) {
    const int nm = k - 1;
    float x = w_[l];
    float y = w_[nm];
    float z = w_[k];
    float g = e_[nm];
    float h = e_[k];
    float f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0f * h * y);
    g = hypotenuse(f, 1.0f);
    f = ((x - z) * (x + z) + h * ((y / (f + withSignOf(g, f))) - h)) / x;

    float c = 1.0f;
    float s = 1.0f;
    for (int j = l; j <= nm; ++j) {
      const int i = j + 1;
      g = e_[i];
      y = w_[i];
      h = s * g;
      g = c * g;
      z = hypotenuse(f, h);
      e_[j] = z;
      c = f / z;
      s = h / z;
      f = x * c + g * s;
      g = g * c - x * s;
      h = y * s;
      y *= c;
      rotateColumns(v_, n_, j, i, c, s);
      z = hypotenuse(f, h);
      w_[j] = z;
      if (z != 0.0f) {
        c = f / z;
        s = h / z;
      }
      f = c * g + s * y;
      x = c * y - s * g;
      rotateColumns(a_, n_, j, i, c, s);
    }
    e_[l] = 0.0f;
    e_[k] = f;
    w_[k] = x;
  }

  FloatMatrix1& a_;
  FloatVector1& w_;
  FloatMatrix1& v_;
  FloatVector1 e_;  // superdiagonal of the bidiagonal form
  int n_;
  float norm_ = 0.0f;
};

// The symmetric matrix a (n x n, row by row) as V diag(|lambda|) V^T, from the
// eigen-decomposition in double precision (LAPACK dsyev): w(k) = |lambda_k|,
// column k of V the eigenvector, its sign turned where lambda_k < 0 as the
// singular value decomposition turns it. False when the decomposition fails
// or a value is not finite.
bool symmetricEigenDecomposition(std::vector<double> a, int n, FloatVector1& w, FloatMatrix1& V) {
  char jobz = 'V', uplo = 'L';
  std::vector<double> lambda(static_cast<std::size_t>(n));
  int lwork = -1, info = 0;
  double query = 0;
  dsyev_(&jobz, &uplo, &n, a.data(), &n, lambda.data(), &query, &lwork, &info, 1, 1);
  if (info != 0) return false;
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
  dsyev_(&jobz, &uplo, &n, a.data(), &n, lambda.data(), work.data(), &lwork, &info, 1, 1);
  if (info != 0) return false;
  for (int k = 1; k <= n; ++k) {
    const double value = lambda[static_cast<std::size_t>(k - 1)];
    if (!std::isfinite(value)) return false;
    w[k] = static_cast<float>(std::fabs(value));
    // Column-major: eigenvector k is a[(k - 1) n .. k n - 1].
    for (int j = 1; j <= n; ++j) {
      const double v = a[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1)];
      V[j][k] = static_cast<float>(value < 0 ? -v : v);
    }
  }
  return true;
}

// w[k] becomes 1/w[k] or 0 by the rule; a dropped value is reported as the
// program does.
void invertSingularValues(FloatVector1& w, int n, const SvdRule& rule, NumericReport* report) {
  for (int k = 1; k <= n; ++k) {
    if (rule.keeps(w[k])) {
      w[k] = static_cast<float>(1.0 / static_cast<double>(w[k]));
      continue;
    }
    const float value = w[k] + 0.0f;  // a -0 prints as 0
    switch (rule.report) {
      case SvdReport::None: break;
      case SvdReport::EigenvalueFlushed:
      case SvdReport::EigenvalueUnflushed: {
        const std::string line = formatText("Eigenvalue Value is Negative (%g) for %d.\n", static_cast<double>(value), k);
        if (report) {
          report->console += line;
        } else {
          std::fputs(line.c_str(), stderr);
          if (rule.report == SvdReport::EigenvalueFlushed) std::fflush(stderr);
        }
        break;
      }
      case SvdReport::Log:
        if (value <= 0.0f) {
          const std::string entry = formatText("%d: %f\t", k, static_cast<double>(value));
          if (report)
            report->singularValues += entry;
          else if (gSingularValueLog)
            std::fputs(entry.c_str(), gSingularValueLog);
        }
        break;
    }
    w[k] = 0.0f;
  }
}

}  // namespace

int tTailProbability(int df, int /*df1*/, double x, double& p, double& density) {
  if (df < 1) {
    // No degrees of freedom: nothing can be declared significant.
    p = 1.0;
    density = 0.0;
    return 1;
  }
  const double a = std::sqrt(1.0 - x);
  const double b = std::sqrt(x);
  double d;
  double s;
  int i;
  if (df % 2 == 1) {
    d = a * b * 0.3183098862;
    s = 1.0 - std::atan(a / b) * 0.6366197724;
    i = 1;
  } else {
    d = a * x * 0.5;
    s = 1.0 - a;
    i = 2;
  }
  while (i < df) {
    s -= 2.0 * d / i;
    d = d * x * (i + 1) / i;
    i += 2;
  }
  p = s;
  const double denominator = (1.0 - x) * x;
  density = denominator != 0.0 ? d / denominator : 0.0;
  return 1;
}

void setSingularValueLog(std::FILE* log) { gSingularValueLog = log; }

void NumericReport::flush() {
  if (!console.empty()) std::fputs(console.c_str(), stderr);
  std::fflush(stderr);
  if (!singularValues.empty() && gSingularValueLog) std::fputs(singularValues.c_str(), gSingularValueLog);
  console.clear();
  singularValues.clear();
}
std::FILE* singularValueLog() { return gSingularValueLog; }

NumericStatus svdPinv(FloatMatrix1& A, FloatVector1& w, FloatMatrix1& V, int n, const SvdRule& rule,
                      NumericReport* report) {
  // The single-precision iteration can stall on two singular values of equal
  // size (the last superdiagonal element stays at half a unit of the norm);
  // such a matrix is decomposed once more in double precision instead of
  // ending the run.
  std::vector<double> original;
  original.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) original.push_back(A[i][j]);
  if (!GolubReinsch(A, w, V, n).run() && !symmetricEigenDecomposition(original, n, w, V))
    return NumericStatus::SvdNoConvergence;
  invertSingularValues(w, n, rule, report);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) {
      double sum = 0.0;
      for (int k = 1; k <= n; ++k) sum += V[i][k] * w[k] * V[j][k];
      A[i][j] = A[j][i] = static_cast<float>(sum);
    }
  }
  return NumericStatus::Ok;
}

void sweepInverse(FloatMatrix1& A, int n) {
  for (int i = 1; i <= n; ++i) {
    float pivot = A[i][i];
    if (pivot == 0.0f) pivot = 1e-9f;
    for (int j = 1; j <= n; ++j)
      if (j != i) A[i][j] /= pivot;
    A[i][i] = 1.0f / pivot;
    for (int k = 1; k <= n; ++k) {
      if (k == i) continue;
      for (int j = 1; j <= n; ++j)
        if (j != i) A[k][j] -= A[k][i] * A[i][j];
      A[k][i] = -A[i][i] * A[k][i];
    }
  }
}

void sweepSolve(FloatMatrix1& A, int n) {
  for (int i = 1; i <= n; ++i) {
    double pivot = A[i][i];
    if (pivot <= 1e-6) pivot = 1e-6;
    for (int j = 1; j <= n + 1; ++j)
      if (j != i) A[i][j] = static_cast<float>(A[i][j] / pivot);
    A[i][i] = static_cast<float>(1.0 / pivot);
    for (int k = 1; k <= n; ++k) {
      if (k == i) continue;
      for (int j = 1; j <= n + 1; ++j)
        if (j != i) A[k][j] -= A[k][i] * A[i][j];
      A[k][i] = -A[i][i] * A[k][i];
    }
  }
}

}  // namespace marl
