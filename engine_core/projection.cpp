#include "engine_core/projection.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "engine_core/numerics.h"
#include "engine_core/sum_width.h"

namespace marl {
namespace {

// Copies the lower triangle of rows and columns 1..n into the upper one.
void mirrorLower(FloatMatrix1& m, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) m[i][j] = m[j][i];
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
                      const NumericPolicy& policy, NumericReport* report) {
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
  FloatVector1 singular = floatVector(1, a);
  FloatMatrix1 vectors = floatMatrix(1, a, 1, a);
  if (const NumericStatus status = svdPinv(w, singular, vectors, a, policy.svd, report); status != NumericStatus::Ok)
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
      m[i][j] = static_cast<float>(Acc(m[i][j]) - sum);
    }
  }
  mirrorLower(m, n);  // element (i, j) was read before this overwrote it
  return NumericStatus::Ok;
}

}  // namespace


NumericStatus getQProjection(FloatMatrix1& m, int n, const FixedIncidence& fixed, FloatMatrix1& vx, FloatMatrix1& w,
                             const NumericPolicy& policy, NumericReport* report) {
  return withSumWidth(policy.sums.projection,
                      [&]<class Acc>() { return project<Acc>(m, n, fixed, vx, w, policy, report); });
}

}  // namespace marl
