#pragma once
// The contribution analysis: how much each component trait t contributes to
// a final trait f, in the seed models (contrib0C, MINQUE(0/1)) and in the
// agronomy and animal models (contrib1C, MINQUE(1)). The data hold f first,
// then f conditioned on each component trait (f|t). Every trait is estimated
// on the full data and on every cell-jackknife sample; each conditional
// trait is then reported against f: its components, proportions and
// heritabilities, the contributions 1 - V(f|t)/V(f) and V(f|t)/V(f) of each
// component, the contributed genetic predictors of every level and one
// linear contrast (or heterosis delta) per term, all with jackknife errors.

#include <memory>
#include <string>
#include <vector>

#include "engines/common/checked_file.h"
#include "engines/common/engine_frame.h"
#include "engines/common/model_file.h"
#include "engines/variance/variance_analysis.h"

namespace marl {

// Where the two contribution engines differ.
struct ContributionForm {
  // The MINQUE(1) models' components (as the model file names them) and
  // coefficients, else the seed models' (the random terms and the error).
  bool minque1Model = false;
  const VarianceHeadForm& head;
  bool printsModelLines = false;  // "Total size ..." and "Ul = ..." once the model is read
  MessageStream dataEndStream = MessageStream::Error;  // "\n\n" after the data
  const char* simulationPrompt;   // asked where the data hold no trait column
  const char* scratchLine = nullptr;  // after each scratch file is created
  const char* scratchFailure;     // printf: the scratch file's name (where the text has a field)
  // The varieties' contrast read from standard input; else every contrast is 0.
  bool readsContrasts = false;
  bool writesEstimateLines = false;  // "Total Var" and "Jac Var" blocks
  bool clampsRandomEstimates = false;  // negative random-term estimates stored as 0
  // The MINQUE(1) jackknife: every start at least 0, the phenotype's the sum
  // of the scaled starts, the predictors' g (T1 - e); component
  // pseudo-values summed unclamped; each sample's contribution taken
  // against the final trait's full-data start, and the report printing the
  // full-data contributions. Else the seed form: each sample's against the
  // final trait's pseudo-values of that sample.
  bool againstFinalStart = false;
  const char* untestedContribution;  // printf: a contribution whose pseudo-values do not vary (i, name)
};

// The model as the contribution analysis reads it: the random terms and the
// error, their component coefficients and the flags of the report.
struct ContributionModel {
  int randomTermCount = 0;  // T
  int K = 0;  // components, the error last
  int J = 0;  // columns
  int E = 0;  // environments
  int trailingTermCount = 0;
  int widest = 0;                  // w, the first term with the most levels
  std::vector<int> levelCounts;    // L(1..T), index k - 1
  FloatVector1 coefficient;        // c(1..K)
  std::vector<std::string> names;  // component names as the report writes them, index 1..K
  PairLevelTables tables;          // the parents of term 2's levels; (parents, environment) of w's
  // The interaction heritabilities NE and BE (h = T / 2 + 1), and term 3 (h
  // + 2) in the narrow-sense pseudo-values.
  bool interactionHeritabilities = false;
  bool narrowJoinsTerm3 = false;
  // The third term's levels are the first sex's varieties, then the second's.
  bool sexLinked = false;
  const ContributionForm* form = nullptr;

  int L(int k) const { return k >= 1 && k <= randomTermCount ? levelCounts[static_cast<std::size_t>(k - 1)] : 0; }
  // First column of term k.
  int firstColumn(int k) const;
  // Terms of the genetic model, T less the trailing term.
  int geneticTerms() const { return randomTermCount - trailingTermCount; }
};

// Ends the run unless the model has random terms and varieties (term 1).
ContributionModel deriveContributionModel(const ModelFile& m, const ContributionForm& form);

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
// Every coefficient 0: no contrast in any term.
ContrastCoefficients noContrasts(const ContributionModel& model);

// Estimates of one trait on a sample: the MINQUE (with negative random-term
// estimates set to 0 after the zero-error rule where the form says), the
// predicted effects, and in prediction slot J + k the standardised contrast
// of term k.
void estimateContribution(PreparedSample& sample, const FloatVector1& y, Prediction method, const ContributionModel& model,
                          const ContrastCoefficients& contrasts, TraitEstimates& out);

// Jackknife sums of one conditional trait, against the final trait.
struct ContributionSums {
  FloatVector1 start;       // A(0..K): g c theta of the trait, A(0) their total (unscaled in the seed form)
  FloatVector1 finalStart;  // B(0..K): g c theta of the final trait
  FloatVector1 levelStart;  // P(1..J): the final trait's predictor less the trait's (scaled as the form says)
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

// The analysis of a contribution engine.
std::unique_ptr<EngineAnalysis> makeContributionAnalysis(const ContributionForm& form);

}  // namespace marl
