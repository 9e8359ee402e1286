#pragma once
// Components of the MINQUE(0/1) engines of the seed models (variance and
// covariance engines): random terms, the covariance components between
// paired terms, the residual, and the multiplier of each.

#include <string>
#include <vector>

#include "engine_core/minque.h"
#include "engine_core/random_design.h"
#include "engines/common/model_file.h"
#include "run_support/arrays.h"

namespace marl {

// The model facts the component rules depend on.
struct SeedModelShape {
  int environments = 1;   // f2, fixed-effect levels
  int randomTerms = 0;    // f3
  int trailingTerms = 0;  // f8
  int modelCode = 0;      // k (a stored 2 already read as 0)
  IntVector1 termLevels;  // 1..f3
  int triploidCase = 0;   // 0 none, 1 from term 1, 2 from term 3
};

struct CovarianceComponents {
  int randomTerms = 0;         // f3
  int nc = 0;                  // all components; nc is the residual
  std::vector<CovariancePair> pairs;  // component f3 + p joins pairs[p - 1]; levels pair by position
  FloatVector1 multiplier;     // 1..nc; 0 leaves a component out of the report
  // Seed-agronomy components (no covariance components of their own):
  // pair p's covariance stands in the component of its first term, in the
  // MINQUE matrix and in the cross forms, whose term and error forms count
  // twice.
  std::vector<CovariancePair> foldedPairs;

  bool isCovariance(int i) const { return i > randomTerms && i < nc; }
  const CovariancePair& pairOf(int i) const { return pairs[static_cast<std::size_t>(i - randomTerms - 1)]; }
};

// Triploid test on the design: the coefficients of record 1 summed over the
// levels of term 1 whose first record is record 1; at least 3 gives case 1,
// else the same over term 3 gives case 2; otherwise 0.
int triploidCase(const RandomDesign& design);

// Where the engines' component rules differ.
struct SeedComponentRules {
  // The triploid test falls back on term 3 (case 2), else term 1 alone decides.
  bool triploidFromTerm3 = true;
  // Model code 1 sets w[4] = 4 when L1 < L3 (else 2), where the plain rule
  // sets w[4] = 2.
  bool term4FollowsLevels = false;
};

// The shape of a seed model file (model code 2 read as 0).
SeedModelShape seedModelShape(const ModelFile& model, const SeedComponentRules& rules = {});

// nc, pair table and multipliers; withCovariances false (argument 8 = 0)
// leaves the covariance components out. A pair that names a term the model
// does not have throws RunError.
CovarianceComponents covcomp0Components(const SeedModelShape& model, bool withCovariances,
                                        const SeedComponentRules& rules = {});

// The seed-agronomy components: the random terms and the residual with the
// term multipliers of covcomp0Components; each pair's covariance multiplier
// goes to its first term (a later pair on a term overrides an earlier one).
CovarianceComponents seedAgronomyComponents(const SeedModelShape& model);

// Labels of the components 1..nc from the names line (f3 term names, four
// covariance labels, "Error"): terms by position, covariance components by
// label while there is one, else "a.b" from the paired terms' names; the
// residual takes the line's last name.
std::vector<std::string> covcomp0ComponentNames(const CovarianceComponents& components,
                                                const std::vector<std::string>& namesLine);

}  // namespace marl
