/*
 * Collects jackknife pseudo-values for components, their shares, heritabilities and predicted
 * effects. beginJackknife stores the full-data values times the number of samples, and
 * accumulateJackknife then subtracts df times each sample's estimate and adds the result and its
 * square to running sums. The start values must therefore be set before the first sample, and
 * allFinite can be asked once the sums are filled.
 */
#include "engines/common/variance_jackknife.h"

#include <cmath>

#include "engine_core/jackknife_helpers.h"

namespace marl {
void addPseudoValue(DoubleVector1& sum, DoubleVector1& sumOfSquares, long i, float value) {
  sum[i] += value;
  // Widening before the multiplication keeps the square of a large float from overflowing.
  sumOfSquares[i] += static_cast<double>(value) * value;
}

void addLevelPseudoValues(JackknifeSums& sums, int J, const FloatVector1& predicted, int df) {
  const float dfF = static_cast<float>(df);
  for (int c = 1; c <= J; ++c) addPseudoValue(sums.levelSum, sums.levelSumOfSquares, c, sums.levelStart[c] - dfF * predicted[c]);
}

bool allFinite(const JackknifeSums& sums) {
  const auto finite = [](const auto& values) {
    for (const auto v : values)
      if (!std::isfinite(v)) return false;
    return true;
  };
  return finite(sums.start) && finite(sums.sum) && finite(sums.sumOfSquares) && finite(sums.proportionSum) &&
         finite(sums.proportionSumOfSquares) && finite(sums.levelStart) && finite(sums.levelSum) &&
         finite(sums.levelSumOfSquares);
}

// The initialisers follow the declaration order of JackknifeSums, so reordering its members means
// reordering these; the cell vectors stay empty.
JackknifeSums makeJackknifeSums(int K, int J, int derived) {
  return {floatVector(0, K + derived),  doubleVector(0, K + derived), doubleVector(0, K + derived), doubleVector(1, K),
          doubleVector(1, K),       floatVector(1, J),                doubleVector(1, J),           doubleVector(1, J)};
}

JackknifeSums beginJackknife(const VarianceModel& model, int g, const FloatVector1& theta, const FloatVector1& predicted,
                             int derived) {
  const int K = model.K;
  const int T = model.randomTermCount;
  JackknifeSums sums = makeJackknifeSums(K, model.J, derived);
  FloatVector1 estimates = floatVector(1, K);
  FloatVector1 effects = floatVector(1, model.J + T);
  // jackknifeBegin is handed local copies of the estimates and effects, so the caller's vectors
  // are not passed on.
  for (int i = 1; i <= K; ++i) estimates[i] = theta[i];
  for (int c = 1; c <= model.J + T; ++c) effects[c] = predicted[c];
  IntVector1 termLevels = ivector(1, T);
  for (int k = 1; k <= T; ++k) termLevels[k] = model.L(k);
  FloatVector1 start = floatVector(0, K);
  FloatMatrix1 levelStarts(T, 0, termLevels, "allocation failure 1 in dmatrix()", "allocation failure 2 in dmatrix()");
  jackknifeBegin(g, K, model.coefficient, estimates, effects, termLevels, T, start, levelStarts);
  for (int i = 0; i <= K; ++i) sums.start[i] = start[i];
  // Turns the term and level indices into the running column number: with 4 levels in term 1,
  // level 2 of term 2 goes to column 6.
  for (int k = 1, c = 0; k <= T; ++k)
    for (int j = 1; j <= model.L(k); ++j) sums.levelStart[++c] = levelStarts[k][j];
  return sums;
}

void accumulateJackknife(JackknifeSums& sums, const VarianceModel& model, const FloatVector1& theta,
                         const FloatVector1& predicted, int df) {
  const int K = model.K;
  const float dfF = static_cast<float>(df);
  FloatVector1 b = floatVector(0, K);
  for (int i = 1; i <= K; ++i) {
    // With 10 samples, df 9, coefficient 2 and a full estimate of 1.5 the start is 30; a sample
    // estimate of 1.4 gives 30 - 25.2 = 4.8.
    const float value = sums.start[i] - dfF * model.coefficient[i] * theta[i];
    // Negative values are cut to 0 before they enter the total, so the shares below stay between 0
    // and 1.
    b[i] = value < 0.0f ? 0.0f : value;
    addPseudoValue(sums.sum, sums.sumOfSquares, i, b[i]);
    b[0] += b[i];
  }
  addPseudoValue(sums.sum, sums.sumOfSquares, 0, b[0]);

  const float total = b[0];
  // An index outside 1..K or a total of 0 gives 0, so small models need no separate case for
  // missing terms.
  auto share = [&](int i) { return i >= 1 && i <= K && total > 0.0f ? b[i] / total : 0.0f; };
  if (total > 0.0f)
    for (int i = 1; i <= K; ++i) addPseudoValue(sums.proportionSum, sums.proportionSumOfSquares, i, share(i));

  const bool withTerm3 = model.heritabilityJoinsTerm3(1);
  const float narrow = share(1) + (withTerm3 ? share(3) : 0.0f);
  // The slots after K must exist: the sums need at least 2 derived values, or 4 when the model has
  // interaction.
  addPseudoValue(sums.sum, sums.sumOfSquares, K + 1, narrow);
  addPseudoValue(sums.sum, sums.sumOfSquares, K + 2, narrow + share(2));
  if (model.hasInteraction) {
    const int h = model.interactionStart();
    const float narrowE = share(h) + (withTerm3 ? share(h + 2) : 0.0f);
    addPseudoValue(sums.sum, sums.sumOfSquares, K + 3, narrowE);
    addPseudoValue(sums.sum, sums.sumOfSquares, K + 4, narrowE + share(h + 1));
  }

  addLevelPseudoValues(sums, model.J, predicted, df);
}

}  // namespace marl
