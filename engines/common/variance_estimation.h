#pragma once
// Per-trait MINQUE(1) estimation of a prepared sample: the variance
// components and the predicted random effects.

#include "engines/common/engine_frame.h"
#include "run_support/arrays.h"

namespace marl {

enum class Prediction { LUP, AUP };

// Estimates for the trait values y (1..n) of the prepared sample: theta (1..K, an error estimate of exactly 0 replaced
// by a twentieth of the sum of all estimates) and the predicted effect of every level (1..J); other elements of the two
// vectors are left as they are. LUP zeroes the effects of a term whose estimate is not positive where
// `lupZeroesNonPositive` (else it keeps them as they are); AUP scales a
// term's effects so that their sum of squares is max(theta, 0) (L - 1), and
// to 0 when they are all 0.
void estimateVarianceComponents(PreparedSample& sample, const FloatVector1& y, Prediction method, FloatVector1& theta,
                                FloatVector1& predicted, bool lupZeroesNonPositive = true);

// theta = G q over components 1..d (sums in double unless the program's are float).
void applyMinqueInverse(const FloatMatrix1& inverse, const FloatVector1& q, int d, FloatVector1& theta,
                        SumWidth sums = SumWidth::Double);

// The AUP scale of a term: sqrt(max(theta, 0) / q (levels - 1)), 0 when q is 0.
float aupScale(float theta, float q, int levels);

}  // namespace marl
