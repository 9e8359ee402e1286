#pragma once
// The level tables of the regional-trial random model files: for each
// interaction of the trial, the factor levels of its kept levels, which
// label the predicted effects ("(G2*Y1) ").

#include <map>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "engines/common/trial_terms.h"

namespace marl {

struct TrialLevelTables {
  // Code ("GY") -> per level the factor levels, in the table's order.
  std::map<std::string, std::vector<std::vector<int>>> tables;
  // The label of level j (1-based) of a term with `levels` levels and this
  // code; empty when the term has no table or its table does not hold one
  // entry per level.
  std::string label(const std::string& code, int levels, int j) const;
};

// The tables after the design counts, in the order the random dialect
// writes them (a table missing at the end of the file is empty).
TrialLevelTables readTrialLevelTables(const ModelFile& model);

}  // namespace marl
