#pragma once
// The model facts of the MINQUE(0/1) variance engines (vcomp0C, vcomp0R)
// and their section of the variance report: the variance and covariance
// components with their coefficients, the phenotypic variance, the general
// and interaction heritability of each random term and the predicted
// effects of every level.

#include <string>
#include <vector>

#include "engine_core/minque.h"
#include "engines/common/checked_file.h"
#include "engines/common/covariance_components.h"
#include "engines/common/engine_run.h"
#include "engines/common/model_file.h"
#include "engines/common/variance_jackknife.h"
#include "engines/common/variance_model.h"

namespace marl {

struct Minque01Model {
  // T random terms, the covariance components T + 1..d - 1 and the error d
  // (variance.K = d), their coefficients c(i), J, TC and the level counts.
  VarianceModel variance;
  std::vector<CovariancePair> pairs;  // covariance component T + j at index j - 1
  std::vector<std::string> names;     // name of component i at index i (0 unused)
  int environments = 1;

  int d() const { return variance.K; }
  int T() const { return variance.randomTermCount; }
  bool isCovariance(int i) const { return i > variance.randomTermCount && i < variance.K; }
  const CovariancePair& pairOf(int i) const {
    return pairs[static_cast<std::size_t>(i - variance.randomTermCount - 1)];
  }
  // Terms with heritabilities and predicted effects: 1..T - TC.
  int geneticTerms() const { return variance.randomTermCount - variance.trailingTermCount; }
  // Main terms: all of them with one environment, else the first half.
  int mainTerms() const { return environments == 1 ? geneticTerms() : geneticTerms() / 2; }
};

// The components of a seed model file: the terms, the covariance components
// between paired terms (withCovariances, argument 8) and the error, their
// coefficients by the rules, and their names.
Minque01Model makeMinque01Model(const ModelFile& model, bool withCovariances, const SeedComponentRules& rules);

// Heritability of each term k = 1..T - TC (element k) from component values
// v (1..d) and their total: v(k) / total, plus v(k - 1) / total where term
// k - 1 is a main term of fewer levels before k (not the first interaction
// term), plus every covariance component's v / total for both its terms.
FloatVector1 termHeritabilities(const Minque01Model& model, const FloatVector1& v, float total);

struct Minque01SectionInput {
  const Minque01Model& model;
  const PairLevelTables& tables;
  const JackknifeSums& sums;  // 0 phenotype, 1..d components, d + k heritability of term k
  int trait = 0;
  std::string title;
  int g = 0;
  int df = 0;
  BilingualText heritabilityHeading;
  const char* chineseTitle;  // printf: the trait title, the user
};

// The section of one trait; the last line of the predicted effects has no
// line end after it.
void writeMinque01Section(CheckedFile& report, const Minque01SectionInput& in);

}  // namespace marl
