#pragma once
// Jackknife sums of the MINQUE(1) variance engines.
//
// With g samples the pseudo-value of sample a is g x full - (g - 1) x sample;
// the start values hold g x (coefficient x) full-data value and every sample
// adds its pseudo-values and their squares.

#include <vector>

#include "engines/common/variance_model.h"
#include "run_support/arrays.h"

namespace marl {

struct JackknifeSums {
  // Index 0 the phenotypic total, 1..K the components, K + 1..K + 4 the
  // heritabilities N, B, NE, BE. The start values are single precision, the
  // sums over the samples double.
  FloatVector1 start;                   // 0..K + 4
  DoubleVector1 sum, sumOfSquares;      // 0..K + 4
  DoubleVector1 proportionSum, proportionSumOfSquares;  // 1..K
  FloatVector1 levelStart;              // 1..J
  DoubleVector1 levelSum, levelSumOfSquares;  // 1..J
  // Pseudo-values of a method's own tables (the heterosis of every cross).
  std::vector<double> cellSum, cellSumOfSquares;
};

// Whether every start value and sum is a finite number: finite estimates
// near the top of single precision overflow in the scaled pseudo-values.
bool allFinite(const JackknifeSums& sums);

// Zeroed sums for K components, `derived` values after them (the four
// heritabilities of the MINQUE(1) engines) and J columns.
JackknifeSums makeJackknifeSums(int K, int J, int derived = 4);

// Sums with the start values of the full-data estimates theta (1..K) and
// predicted effects (1..J, then one summary value per term): g c(i) theta(i)
// and g times each effect; the phenotypic start is the unscaled total.
JackknifeSums beginJackknife(const VarianceModel& model, int g, const FloatVector1& theta, const FloatVector1& predicted,
                             int derived = 4);

// Adds value and its square to element i of the sums.
void addPseudoValue(DoubleVector1& sum, DoubleVector1& sumOfSquares, long i, float value);

// Adds the predicted-effect pseudo-values start - df x effect (1..J) of one sample.
void addLevelPseudoValues(JackknifeSums& sums, int J, const FloatVector1& predicted, int df);

// Adds the pseudo-values of one sample with estimates theta (1..K) and
// predicted effects (1..J); the start values must be set.
void accumulateJackknife(JackknifeSums& sums, const VarianceModel& model, const FloatVector1& theta,
                         const FloatVector1& predicted, int df);

}  // namespace marl
