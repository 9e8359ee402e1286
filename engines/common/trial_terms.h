#pragma once
// The terms of the regional-trial model files, named by the trial
// generators.

#include <string>

namespace marl {

// The short code of a trial term from its name: "Var" G, "Treat" T, "Year"
// Y, "Loc" L, "Block" B, joined where "×" joins the factors ("Var×Year" is
// "GY"); any other name gives its first letter. The random-model generators
// write the sign in UTF-8, the fixed-model ones in GBK; both join.
std::string trialTermCode(const std::string& name);

}  // namespace marl
