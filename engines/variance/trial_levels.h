#pragma once
// The level tables of the regional-trial random model files: for each
// interaction of the trial, the factor levels of its kept levels, which
// label the predicted effects ("(G2*Y1) ").

#include <map>
#include <string>
#include <vector>

#include "model_file.h"

namespace marl {

// The short code of a trial term from its name: "Var" G, "Treat" T, "Year"
// Y, "Loc" L, "Block" B, joined where "×" joins the factors ("Var×Year" is
// "GY"); any other name gives its first letter.
std::string trialTermCode(const std::string& name);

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
