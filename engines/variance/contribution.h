#pragma once
// The contribution analysis of the seed models (contrib0C): how much each
// component trait t contributes to a final trait f. The data hold f first,
// then f conditioned on each component trait (f|t). Every trait is estimated
// on the full data and on every cell-jackknife sample; each conditional
// trait is then reported against f: its components, proportions and
// heritabilities, the contributions 1 - V(f|t)/V(f) and V(f|t)/V(f) of each
// component, the contributed genetic predictors of every level and one
// linear contrast (or heterosis delta) per term, all with jackknife errors.

#include <memory>
#include <string>
#include <vector>

#include "checked_file.h"
#include "engine_frame.h"
#include "model_file.h"
#include "variance_analysis.h"

namespace marl {

// The model as the contribution analysis reads it: the random terms and the
// error (K = T + 1), the component coefficients of the seed models.
struct ContributionModel {
  int T = 0;  // random terms
  int K = 0;  // components, the error last
  int J = 0;  // columns
  int E = 0;  // environments
  int trailingTermCount = 0;
  int widest = 0;                  // w, the first term with the most levels
  std::vector<int> levelCounts;    // L(1..T), index k - 1
  FloatVector1 coefficient;        // c(1..K)
  std::vector<std::string> names;  // component names, index 1..K
  PairLevelTables tables;          // the parents of term 2's levels; (parents, environment) of w's

  int L(int k) const { return k >= 1 && k <= T ? levelCounts[static_cast<std::size_t>(k - 1)] : 0; }
  // First column of term k.
  int firstColumn(int k) const;
  // Terms of the genetic model, T less the trailing term.
  int geneticTerms() const { return T - trailingTermCount; }
};

// Ends the run unless the model has random terms and varieties (term 1).
ContributionModel deriveContributionModel(const ModelFile& m);

// Contrast coefficients kappa(k, l) of every term and level, and the number
// of levels of each term whose coefficient is not 0.
struct ContrastCoefficients {
  std::vector<std::vector<float>> kappa;  // [k - 1][l - 1]
  std::vector<int> nonZero;               // [k - 1]

  float at(int k, int l) const { return kappa[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(l - 1)]; }
  int nz(int k) const { return nonZero[static_cast<std::size_t>(k - 1)]; }
};

// The varieties' coefficients as given (1 first group, -1 second, 0 others)
// become the contrast of the two groups: with p varieties in the first group
// and q in the second, every positive one q and every negative one -p. The
// other terms take theirs from the varieties' and the pair tables.
ContrastCoefficients contrastCoefficients(const ContributionModel& model, const std::vector<float>& varieties);

// Estimates of one trait on a sample: the MINQUE with negative random-term
// estimates set to 0 (after the zero-error rule), the predicted effects, and
// in prediction slot J + k the standardised contrast of term k.
void estimateContribution(PreparedSample& sample, const FloatVector1& y, Prediction method, const ContributionModel& model,
                          const ContrastCoefficients& contrasts, TraitEstimates& out);

// Jackknife sums of one conditional trait, against the final trait.
struct ContributionSums {
  FloatVector1 start;       // A(0..K): g c theta of the trait, A(0) the unscaled total
  FloatVector1 finalStart;  // B(0..K): g c theta of the final trait
  FloatVector1 levelStart;  // P(1..J): the final trait's predictor less g times the trait's
  // Pseudo-values: index 0 the phenotype, 1..K the components, K + 1 .. K + 4
  // the heritabilities N, B, NE, BE.
  DoubleVector1 sum, sumOfSquares;
  DoubleVector1 proportionSum, proportionSumOfSquares;  // 1..K
  // Contributions 1 - V(f|t)/V(f) (Ct), their complements (Rt) and the
  // final trait's components (Ft): index 0 the phenotype, 1..K.
  DoubleVector1 contributionSum, contributionSumOfSquares;
  DoubleVector1 otherSum, otherSumOfSquares;
  DoubleVector1 finalSum, finalSumOfSquares;
  DoubleVector1 levelSum, levelSumOfSquares;        // 1..J
  DoubleVector1 contrastSum, contrastSumOfSquares;  // 1..T
};

ContributionSums beginContribution(const ContributionModel& model, int g, const TraitEstimates& trait,
                                   const TraitEstimates& finalTrait);
void accumulateContribution(ContributionSums& sums, const ContributionModel& model, const ContrastCoefficients& contrasts,
                            int df, const TraitEstimates& trait, const TraitEstimates& finalTrait);

// The analysis sections of one conditional trait.
void writeContributionSection(CheckedFile& report, const ContributionModel& model, const ContrastCoefficients& contrasts,
                              const ContributionSums& sums, int g);

// The analysis of the contribution engine.
std::unique_ptr<EngineAnalysis> makeContributionAnalysis();

}  // namespace marl
