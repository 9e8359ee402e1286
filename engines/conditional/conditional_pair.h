#pragma once
// The conditional value of a trait pair: for the conditioning trait A and the
// conditioned trait B,
//   y(B|A) = y_B - C_AB V_A^-1 (y_A - the environment means of A),
// V_A = theta_A(K) I + sum_t theta_A(t) Z_t Z_t^T
//       + sum_p theta_A(R + p) (Z_a Z_b^T + Z_b Z_a^T)   (covariance pairs p = (a, b)),
// C_AB the same with the cross estimates theta_AB. Both come from the one
// MINQUE preparation of the full data that every pair of a run shares (all
// priors 1): pass 1 estimates A's components from the cross forms
// y_A^T Q V_i Q y_A, pass 2 the cross components from y_A^T Q V_i Q y_B, each
// theta = S^- q. The conditional engines differ in a few rules (PairRules).

#include <string>
#include <vector>

#include "engine_core/minque.h"
#include "engine_core/numeric_policy.h"
#include "engine_core/scratch_file.h"
#include "engines/common/engine_frame.h"
#include "engines/common/model_file.h"
#include "run_support/arrays.h"

namespace marl {

// Where the conditional engines' per-pair rules differ.
struct PairRules {
  enum class Clamp {
    TermsBeforeLast,  // pass 1: negative estimates of terms 1..R - 1 set to 0
    Every,            // pass 1: every negative estimate set to 0
  };
  Clamp firstPassClamp = Clamp::TermsBeforeLast;
  // Both passes: an error estimate of exactly 0 (after the clamping) becomes
  // 0.05 times the sum of the estimates.
  bool zeroResidualRule = false;
  SumWidth estimateSums = SumWidth::Double;  // theta = S^- q
  SumWidth valueSums = SumWidth::Float;      // centring, V_A^-1 y, the prediction
};

// The pass rules on theta (1..K, R random terms, the error K) as it is formed.
void applyPassRules(FloatVector1& theta, int pass, int randomTerms, int components, const PairRules& rules);
// After both passes: an error estimate of A at or below 0 becomes 1e-4 times
// the sum of A's random-term estimates (summed in single precision).
void applyResidualRule(FloatVector1& thetaA, int randomTerms, int components);

// What the pairs of a run share: the model, the preparation of the full data
// in its scratch files (the UQRows of every column, the rows of Q, both from
// byte 0) and S^-.
struct PairPreparation {
  const ModelFile& model;
  const NumericPolicy& policy;
  std::vector<CovariancePair> covariances;
  FloatMatrix1 minqueInverse;  // S^- (K x K)
  std::string rowsPath;
  std::string blocksPath;
  // The full data's level space when its preparation took that path (the
  // scratch files are then not read), and Z^T Z of its design.
  MinqueSample* levelSample = nullptr;
  SquareMatrix crossProducts;

  int components() const { return model.randomTermCount + static_cast<int>(covariances.size()) + 1; }
};

struct PairResult {
  enum class Outcome {
    Conditioned,
    ErrorNotPositive,     // A's error estimate stays at or below 0
    NotPositiveDefinite,  // a Sherman-Morrison denominator of V_A^-1 not positive
  };
  Outcome outcome = Outcome::Conditioned;
  FloatVector1 thetaA;   // 1..K
  FloatVector1 thetaAB;  // 1..K
  FloatVector1 values;   // y(B|A) of records 1..n (conditioned pairs)
};

// The arrays of one pair at a time (V_A^-1 is n x n) and handles of its own on
// the scratch files, so that several conditioners can work at once.
class PairConditioner {
 public:
  // threads: threads that share the rows of the inverse and its updates.
  PairConditioner(const PairPreparation& preparation, const PairRules& rules, int threads);
  // A and B on records 1..n (index r - 1).
  PairResult condition(const std::vector<float>& a, const std::vector<float>& b);

 private:
  // theta = S^- q of the cross forms of yA and yW.
  void estimate(const FloatVector1& yA, const FloatVector1& yW, FloatVector1& theta);
  // V_A^-1 into inverse_ (or its level-space solve); false when it is not
  // the inverse of a positive definite matrix.
  bool invertConditioningVariance(const FloatVector1& thetaA);
  bool level() const { return preparation_.levelSample != nullptr; }
  FloatVector1 conditionalValues(const FloatVector1& yA, const FloatVector1& yB, const FloatVector1& thetaAB);

  const PairPreparation& preparation_;
  const PairRules& rules_;
  int threads_;
  MinqueSample sample_;  // the full data's design and a row buffer
  ScratchFile rows_;
  ScratchFile blocks_;
  PreparedSample forms_;  // the quadratic forms of the full data
  FloatMatrix1 inverse_;  // V_A^-1 (dense path)
  LevelVarianceSolve solve_;  // V_A^-1 c (level space)
};

}  // namespace marl
