#include "projection.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "numerics.h"
#include "sum_width.h"

namespace marl {
namespace {

// One rank-one update V^-1 <- V^-1 - h/(h s + 1) d d^T for the level column z.
template <class Acc>
void shermanUpdate(FloatMatrix1& vinv, int n, const RandomDesign& design, int level, float prior,
                   FloatVector1& d) {
  const int count = design.recordCount[level];
  const IntVector1& rec = design.records[level];
  const FloatVector1& coef = design.coefs[level];
  for (int j = 1; j <= n; ++j) {  // d = V^-1 z
    Acc sum = 0;
    for (int k = 1; k <= count; ++k) sum += Acc(vinv[j][rec[k]]) * Acc(coef[k]);
    d[j] = static_cast<float>(sum);
  }
  Acc s = 0;  // z^T V^-1 z
  for (int k = 1; k <= count; ++k) s += Acc(d[rec[k]]) * Acc(coef[k]);
  const Acc h = prior;
  const Acc factor = h / (h * s + Acc(1));
  for (int j = 1; j <= n; ++j) {
    const Acc f = factor * Acc(d[j]);
    for (int i = 1; i <= j; ++i) {
      const float v = static_cast<float>(Acc(vinv[j][i]) - f * Acc(d[i]));
      vinv[j][i] = v;
      vinv[i][j] = v;
    }
  }
}

template <class Acc>
void shermanInverse(const RandomDesign& design, FloatMatrix1& vinv, double skipThreshold) {
  const int n = design.n;
  const float diagonal = static_cast<float>(1.0 / static_cast<double>(design.errorPrior()));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) vinv[i][j] = i == j ? diagonal : 0.0f;
  FloatVector1 d = dvector(1, n);
  for (int t = design.F; t >= 1; --t) {  // terms own consecutive levels: this walks L down to 1
    const float prior = design.priors[t];
    if (std::fabs(static_cast<double>(prior)) <= skipThreshold) continue;
    const LevelRange levels = design.termRange(t);
    for (int l = levels.last; l >= levels.first; --l) shermanUpdate<Acc>(vinv, n, design, l, prior, d);
  }
}

// Record numbers of each fixed level in either form.
class FixedLevels {
 public:
  FixedLevels(const FixedIncidence& fixed, FixedForm form) : fixed_(fixed), list_(form == FixedForm::List) {
    if (!list_) {
      start_.assign(fixed.a + 1, 0);
      for (int k = 2; k <= fixed.a; ++k) start_[k] = start_[k - 1] + fixed.recordCount[k - 1];
    }
  }
  int count(int k) const { return fixed_.recordCount[k]; }
  // Record number of the i-th record (1-based) of level k.
  int record(int k, int i) const { return list_ ? fixed_.records[k][i] : start_[k] + i; }

 private:
  const FixedIncidence& fixed_;
  bool list_;
  std::vector<int> start_;  // grouped form: records before level k at start_[k]
};

template <class Acc>
NumericStatus project(FloatMatrix1& m, int n, const FixedIncidence& fixed, FloatMatrix1& vx, FloatMatrix1& w,
             const NumericPolicy& policy) {
  const int a = fixed.a;
  if (a < 1) return NumericStatus::Ok;  // no fixed effect: Q = V^-1
  const FixedLevels levels(fixed, policy.fixedForm);
  for (int i = 1; i <= n; ++i)
    for (int k = 1; k <= a; ++k) {
      Acc sum = 0;
      for (int r = 1; r <= levels.count(k); ++r) sum += Acc(m[i][levels.record(k, r)]);
      vx[i][k] = static_cast<float>(sum);
    }
  for (int i = 1; i <= a; ++i)
    for (int j = 1; j <= i; ++j) {
      Acc sum = 0;
      for (int r = 1; r <= levels.count(j); ++r) sum += Acc(vx[levels.record(j, r)][i]);
      w[i][j] = w[j][i] = static_cast<float>(sum);
    }
  FloatVector1 singular = dvector(1, a);
  FloatMatrix1 vectors = dmatrix(1, a, 1, a);
  if (const NumericStatus status = svdPinv(w, singular, vectors, a, policy.svd); status != NumericStatus::Ok)
    return status;
  std::vector<Acc> wvx(a + 1);  // row i of VX W, the inner sum, kept at full width
  for (int i = 1; i <= n; ++i) {
    for (int c = 1; c <= a; ++c) {
      Acc inner = 0;
      for (int k = 1; k <= a; ++k) inner += Acc(w[k][c]) * Acc(vx[i][k]);
      wvx[c] = inner;
    }
    for (int j = 1; j <= i; ++j) {
      Acc sum = 0;
      for (int c = 1; c <= a; ++c) sum += Acc(vx[j][c]) * wvx[c];
      const float q = static_cast<float>(Acc(m[i][j]) - sum);
      m[i][j] = q;
      m[j][i] = q;
    }
  }
  return NumericStatus::Ok;
}

}  // namespace

void shermanInverseCPU(const RandomDesign& design, FloatMatrix1& vinv, const NumericPolicy& policy) {
  withSumWidth(policy.inverseSums,
               [&]<class Acc>() { shermanInverse<Acc>(design, vinv, policy.inverseSkipThreshold); });
}

NumericStatus getQProjection(FloatMatrix1& m, int n, const FixedIncidence& fixed, FloatMatrix1& vx, FloatMatrix1& w,
                             const NumericPolicy& policy) {
  return withSumWidth(policy.projectionSums, [&]<class Acc>() { return project<Acc>(m, n, fixed, vx, w, policy); });
}

}  // namespace marl
