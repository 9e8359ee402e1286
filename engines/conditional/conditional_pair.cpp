/*
 * Conditions one trait on another: condition() estimates A's components and the cross components,
 * repairs A's error estimate, inverts A's variance matrix and subtracts the prediction from B. A
 * pair whose error estimate or matrix is not positive ends early with an outcome and no values.
 * The dense path keeps an n x n inverse, the level-space path a factorisation, and
 * conditionalValues uses whichever invertConditioningVariance has just left behind. That state is
 * rewritten for each pair, so one conditioner takes one pair at a time.
 */
#include "engines/conditional/conditional_pair.h"

#include "engine_core/projection.h"
#include "engine_core/quad_forms.h"
#include "engine_core/sum_width.h"
#include "engines/common/sample_design.h"

namespace marl {
namespace {

// Moves record r from index r to r + 1, so 24 values fill 1..24; slot 0 is allocated but not set
// here.
FloatVector1 asVector(const std::vector<float>& values) {
  FloatVector1 y = floatVector(0, static_cast<long>(values.size()));
  for (std::size_t r = 0; r < values.size(); ++r) y[static_cast<long>(r) + 1] = values[r];
  return y;
}

}  // namespace

// Negative estimates survive pass 2, where they are cross components between two traits and may
// have either sign.
void applyPassRules(FloatVector1& theta, int pass, int randomTerms, int components, const PairRules& rules) {
  if (pass == 1) {
    // With R = 8 the narrower clamp covers terms 1..7 and leaves term 8, the covariance components
    // and the error as estimated.
    const int last = rules.firstPassClamp == PairRules::Clamp::Every ? components : randomTerms - 1;
    for (int i = 1; i <= last; ++i)
      if (theta[i] < 0.0f) theta[i] = 0.0f;
  }
  // The test follows the clamp, so a negative error estimate set to 0 in pass 1 is replaced too:
  // (2, 1, -0.3) becomes (2, 1, 0), the sum is 3 and the error 0.15.
  if (rules.zeroResidualRule && theta[components] == 0.0f) {
    float sum = 0.0f;
    for (int i = 1; i <= components; ++i) sum += theta[i];
    theta[components] = static_cast<float>(0.05 * static_cast<double>(sum));
  }
}

// Covariance components stay out of the sum. Terms 3 and 1 give an error of 4e-4; if the terms are
// all 0 the error stays 0 and condition() reports ErrorNotPositive.
void applyResidualRule(FloatVector1& thetaA, int randomTerms, int components) {
  if (thetaA[components] > 0.0f) return;
  float sum = 0.0f;
  for (int t = 1; t <= randomTerms; ++t) sum += thetaA[t];
  thetaA[components] = static_cast<float>(static_cast<double>(sum) * 1e-4);
}

// The preparation and the rules are held by reference and must outlive the conditioner. On the
// dense path forms_ points at this object's own members, so the object must stay where it was
// built.
PairConditioner::PairConditioner(const PairPreparation& preparation, const PairRules& rules, int threads)
    : preparation_(preparation), rules_(rules), threads_(threads), sample_(preparation.policy) {
  sample_.design = fullDataSample(preparation.model).random;
  sample_.covariances = preparation.covariances;
  // The level-space path needs neither the scratch files nor the n x n inverse, so it returns
  // before either is set up.
  if (level()) {
    forms_.minque = preparation.levelSample;
    return;
  }
  rows_ = ScratchFile(preparation.rowsPath, ScratchFile::Mode::Read);
  blocks_ = ScratchFile(preparation.blocksPath, ScratchFile::Mode::Read);
  const int n = sample_.n();
  sample_.row = floatVector(0, n);
  inverse_ = floatMatrix(1, n, 1, n);
  forms_.minque = &sample_;
  forms_.rows = &rows_;
  forms_.blocks = &blocks_;
}

// q follows the component order of S^-: the random terms, the covariance pairs, then the error.
// With R = 8 and 4 pairs K is 13, the pairs fill 9..12 and the error is 13.
void PairConditioner::estimate(const FloatVector1& yA, const FloatVector1& yW, FloatVector1& theta) {
  const RandomDesign& design = sample_.design;
  const int R = design.randomTermCount;
  const int K = preparation_.components();
  FloatVector1 q = floatVector(1, K);
  for (int t = 1; t <= R; ++t) q[t] = forms_.factorCrossQuadForm(design.termRange(t), yA, yW);
  for (int p = 1; p < K - R; ++p) {
    const CovariancePair& pair = preparation_.covariances[static_cast<std::size_t>(p - 1)];
    const LevelRange a = design.termRange(pair.termA);
    const LevelRange b = design.termRange(pair.termB);
    // The component's matrix is Z_a Z_b^T + Z_b Z_a^T, and with yA and yW different traits the two
    // halves give different forms, so both orders are added.
    q[R + p] = forms_.covCrossQuadForm(a, b, yA, yW) + forms_.covCrossQuadForm(b, a, yA, yW);
  }
  q[K] = forms_.errorCrossQuadForm(yA, yW);
  withSumWidth(rules_.estimateSums, [&]<class Acc>() {
    for (int i = 1; i <= K; ++i) {
      Acc sum = 0;
      for (int j = 1; j <= K; ++j) sum += Acc(preparation_.minqueInverse[i][j]) * Acc(q[j]);
      theta[i] = static_cast<float>(sum);
    }
  });
}

bool PairConditioner::invertConditioningVariance(const FloatVector1& thetaA) {
  RandomDesign& design = sample_.design;
  const int R = design.randomTermCount;
  const int K = preparation_.components();
  for (int t = 1; t <= R; ++t) design.priors[t] = thetaA[t];
  // The priors have no places for covariance pairs, so the error moves from K to R + 1: with R = 8
  // and K = 13, thetaA[13] goes to priors[9].
  design.priors[R + 1] = thetaA[K];
  if (level()) {
    std::vector<LevelCovariance> pairs;
    for (int p = 1; p < K - R; ++p) {
      const CovariancePair& pair = preparation_.covariances[static_cast<std::size_t>(p - 1)];
      pairs.push_back({pair.termA, pair.termB, static_cast<double>(thetaA[R + p])});
    }
    return solve_.factor(design, preparation_.crossProducts, pairs, preparation_.policy, threads_);
  }
  if (!shermanInverseCPU(design, inverse_, preparation_.policy, threads_)) return false;
  for (int p = 1; p < K - R; ++p) {
    const CovariancePair& pair = preparation_.covariances[static_cast<std::size_t>(p - 1)];
    const LevelRange a = design.termRange(pair.termA);
    const LevelRange b = design.termRange(pair.termB);
    const float alpha = thetaA[R + p];
    // A failure in either order leaves inverse_ partly updated; it must not be used after this
    // returns false.
    if (!shermanCovarianceUpdate(design, a, b, alpha, inverse_, preparation_.policy, threads_) ||
        !shermanCovarianceUpdate(design, b, a, alpha, inverse_, preparation_.policy, threads_))
      return false;
  }
  return true;
}

// Needs a successful invertConditioningVariance for the same A. C_AB is not formed: w = V_A^-1
// (y_A - means) is reduced to one gamma per level, and the prediction is added up term by term
// from those.
FloatVector1 PairConditioner::conditionalValues(const FloatVector1& yA, const FloatVector1& yB,
                                                const FloatVector1& thetaAB) {
  const RandomDesign& design = sample_.design;
  const int n = design.n;
  const int R = design.randomTermCount;
  const int K = preparation_.components();
  FloatVector1 values = floatVector(1, n);
  withSumWidth(rules_.valueSums, [&]<class Acc>() {
    // A centred within the environments, whose records come one after another.
    std::vector<Acc> centred(static_cast<std::size_t>(n) + 1);
    // Counts of 2 and 3 take records 1..2 and then 3..5. An empty environment gets mean 0 instead
    // of a division by zero.
    int next = 1;
    for (const int count : preparation_.model.envRecordCounts) {
      Acc sum = 0;
      for (int r = next; r < next + count; ++r) sum += Acc(yA[r]);
      const Acc mean = count > 0 ? sum / Acc(count) : Acc(0);
      for (int r = next; r < next + count; ++r) centred[static_cast<std::size_t>(r)] = Acc(yA[r]) - mean;
      next += count;
    }
    std::vector<Acc> w(static_cast<std::size_t>(n) + 1);  // V_A^-1 (y_A - means)
    if (level()) {
      std::vector<double> c(static_cast<std::size_t>(n));
      for (int r = 1; r <= n; ++r) c[static_cast<std::size_t>(r - 1)] = static_cast<double>(centred[static_cast<std::size_t>(r)]);
      const std::vector<double> solved = solve_.solve(design, c);
      for (int r = 1; r <= n; ++r) w[static_cast<std::size_t>(r)] = static_cast<Acc>(solved[static_cast<std::size_t>(r - 1)]);
    } else {
      for (int r = 1; r <= n; ++r) {
        Acc sum = 0;
        const FloatVector1& row = inverse_[r];
        for (int c = 1; c <= n; ++c) sum += Acc(row[c]) * centred[static_cast<std::size_t>(c)];
        w[static_cast<std::size_t>(r)] = sum;
      }
    }
    // gamma(l) = z_l^T w for every level.
    std::vector<Acc> gamma(static_cast<std::size_t>(design.L) + 1);
    for (int l = 1; l <= design.L; ++l) {
      Acc sum = 0;
      for (int k = 1; k <= design.recordCount[l]; ++k) sum += w[static_cast<std::size_t>(design.records[l][k])] * Acc(design.coefs[l][k]);
      gamma[static_cast<std::size_t>(l)] = sum;
    }
    std::vector<Acc> prediction(static_cast<std::size_t>(n) + 1, Acc(0));
    std::vector<Acc> term(static_cast<std::size_t>(n) + 1);
    // prediction += weight Z_g (gamma of the levels of h, level g.first + j
    // meeting level h.first + j); record by record the levels are summed in
    // their order, as a dense row of Z_g times gamma would be.
    const auto addTermPrediction = [&](LevelRange g, LevelRange h, float weight) {
      std::fill(term.begin(), term.end(), Acc(0));
      // The loop stops with the shorter term, so surplus levels of the longer one add nothing.
      for (int j = 0; g.first + j <= g.last && h.first + j <= h.last; ++j) {
        const int level = g.first + j;
        const Acc gammaH = gamma[static_cast<std::size_t>(h.first + j)];
        for (int k = 1; k <= design.recordCount[level]; ++k)
          term[static_cast<std::size_t>(design.records[level][k])] += Acc(design.coefs[level][k]) * gammaH;
      }
      for (int r = 1; r <= n; ++r) prediction[static_cast<std::size_t>(r)] += Acc(weight) * term[static_cast<std::size_t>(r)];
    };
    for (int t = 1; t <= R; ++t) addTermPrediction(design.termRange(t), design.termRange(t), thetaAB[t]);
    for (int p = 1; p < K - R; ++p) {
      const CovariancePair& pair = preparation_.covariances[static_cast<std::size_t>(p - 1)];
      const LevelRange a = design.termRange(pair.termA);
      const LevelRange b = design.termRange(pair.termB);
      addTermPrediction(a, b, thetaAB[R + p]);
      addTermPrediction(b, a, thetaAB[R + p]);
    }
    for (int r = 1; r <= n; ++r) {
      // The error component of C_AB is a multiple of the identity, so it acts on w directly,
      // without gamma.
      const Acc p = prediction[static_cast<std::size_t>(r)] + Acc(thetaAB[K]) * w[static_cast<std::size_t>(r)];
      values[r] = static_cast<float>(Acc(yB[r]) - p);
    }
  });
  return values;
}

PairResult PairConditioner::condition(const std::vector<float>& a, const std::vector<float>& b) {
  const int R = sample_.design.randomTermCount;
  const int K = preparation_.components();
  const FloatVector1 yA = asVector(a);
  const FloatVector1 yB = asVector(b);
  PairResult result;
  result.thetaA = floatVector(1, K);
  result.thetaAB = floatVector(1, K);
  estimate(yA, yA, result.thetaA);
  applyPassRules(result.thetaA, 1, R, K, rules_);
  estimate(yA, yB, result.thetaAB);
  applyPassRules(result.thetaAB, 2, R, K, rules_);
  applyResidualRule(result.thetaA, R, K);
  // Written as a negated comparison so that a NaN stops here too.
  if (!(result.thetaA[K] > 0.0f)) {
    result.outcome = PairResult::Outcome::ErrorNotPositive;
  } else if (!invertConditioningVariance(result.thetaA)) {
    result.outcome = PairResult::Outcome::NotPositiveDefinite;
  } else {
    result.values = conditionalValues(yA, yB, result.thetaAB);
  }
  return result;
}

}  // namespace marl
