#pragma once
// Model flags and component coefficients of the MINQUE(1) variance engines.

#include <vector>

#include "engines/common/model_file.h"
#include "run_support/arrays.h"

namespace marl {

struct VarianceModel {
  int randomTermCount = 0;  // T
  int K = 0;                // components, the error last
  int J = 0;                // columns
  int trailingTermCount = 0;
  int modelCode = 0;
  bool hasInteraction = false;  // E != 1 or enough random terms (Minque1Rules)
  bool term1Dose = false;       // record 1 carries at least 3.0 in term 1
  bool sexLinked = false;       // model code 6 with L(3) = 2 L(1)
  bool joinTerm3 = false;       // term 3 joins term 1 in the narrow-sense heritability
  FloatVector1 coefficient;     // ComponentCoefficient c(1..K)
  std::vector<int> levelCounts; // L(1..T), index k - 1

  // L(k); 0 outside 1..T.
  int L(int k) const { return k >= 1 && k <= randomTermCount ? levelCounts[static_cast<std::size_t>(k - 1)] : 0; }
  // Whether term 3 counts in the narrow-sense heritabilities: L(3) = L(1)
  // with a model code of at least `minModelCode`, or the join flag.
  bool heritabilityJoinsTerm3(int minModelCode) const { return (modelCode >= minModelCode && L(3) == L(1)) || joinTerm3; }
  // Index of the first environment-interaction term, T / 2 + 1.
  int interactionStart() const { return randomTermCount / 2 + 1; }
};

// Where the MINQUE(1) engines' coefficients differ: the variance engines
// take the environment interaction from seven random terms and term 3 as a
// main term for any model code but 6 (joined by the count of its doses); the
// contribution engine from four terms, and term 3 only with model code 5
// (always joined).
struct Minque1Rules {
  int interactionTerms = 7;
  bool term3ByModelCode5 = false;
};

VarianceModel deriveVarianceModel(const ModelFile& model, const Minque1Rules& rules = {});

}  // namespace marl
