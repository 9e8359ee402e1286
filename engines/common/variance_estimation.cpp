/*
 * Estimates variance components by multiplying a vector of quadratic forms by the MINQUE inverse,
 * then scales the predicted effects term by term. The quadratic forms come first, because the same
 * pass fills the predictions that are scaled last.
 */
#include "engines/common/variance_estimation.h"

#include <cmath>

#include "engine_core/quad_forms.h"
#include "engine_core/sum_width.h"

namespace marl {

// theta and q must be different vectors, since theta[i] is written while later rows still read all
// of q.
void applyMinqueInverse(const FloatMatrix1& inverse, const FloatVector1& q, int d, FloatVector1& theta, SumWidth sums) {
  withSumWidth(sums, [&]<class Acc>() {
    for (int i = 1; i <= d; ++i) {
      Acc sum = 0;
      for (int j = 1; j <= d; ++j) sum += static_cast<Acc>(inverse[i][j]) * static_cast<Acc>(q[j]);
      theta[i] = static_cast<float>(sum);
    }
  });
}

// With theta 2, q 8 and 5 levels the scale is sqrt(2 / 8 * 4) = 1.
float aupScale(float theta, float q, int levels) {
  const float positive = theta > 0.0f ? theta : 0.0f;
  return q > 0.0f ? std::sqrt(positive / q * static_cast<float>(levels - 1)) : 0.0f;
}

void estimateVarianceComponents(PreparedSample& sample, const FloatVector1& y, Prediction method, FloatVector1& theta,
                                FloatVector1& predicted, bool lupZeroesNonPositive) {
  MinqueSample& s = *sample.minque;
  const RandomDesign& design = s.design;
  const int T = design.randomTermCount;
  const int K = T + 1;
  FloatVector1 q = floatVector(1, K);
  for (int k = 1; k <= T; ++k) q[k] = sample.factorQuadForm(design.termRange(k), y, &predicted);
  q[K] = sample.errorQuadForm(y);

  applyMinqueInverse(sample.minqueInverse(), q, K, theta);
  if (theta[K] == 0.0f) {
    float total = 0.0f;
    for (int i = 1; i <= K; ++i) total += theta[i];
    theta[K] = total / 20.0f;
  }

  for (int k = 1; k <= T; ++k) {
    const LevelRange levels = design.termRange(k);
    float scale = 1.0f;
    if (method == Prediction::LUP)
      scale = theta[k] > 0.0f || !lupZeroesNonPositive ? 1.0f : 0.0f;
    else
      scale = aupScale(theta[k], q[k], levels.count());
    // Zero is assigned rather than multiplied in, because 0 times an infinite or NaN effect would
    // be NaN.
    for (int c = levels.first; c <= levels.last; ++c) predicted[c] = scale == 0.0f ? 0.0f : predicted[c] * scale;
  }
}

}  // namespace marl
