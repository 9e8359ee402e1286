#pragma once
// Command lines of the chain's programs for the process tests, built through
// the one chain-arguments type (the tests never count token positions).

#include <algorithm>
#include <string>
#include <vector>

#include "run_support/chain_arguments.h"

namespace marl::test {

// The agronomy chain on `data` as the GUI's defaults run it: English, block
// effect, cell jackknife over groups of `groupSize`, AUP, the data analysed
// as they are, the singular value log beside them.
inline AasChainArguments agronomyArguments(const std::string& data, int groupSize) {
  AasChainArguments a;
  a.language = "E";
  a.dataPath = data;
  a.blockEffect = 1;
  a.cellJackknife = 1;
  a.groupSize = groupSize;
  a.conditionStep = 1;
  a.analysedPath = data;
  a.summaryPath = data.substr(0, data.rfind('/') + 1) + "latent.marl";
  return a;
}

// The program's path followed by the argument tokens (any chain's type).
template <class ChainArguments>
inline std::vector<std::string> chainCommand(const std::string& program, const ChainArguments& arguments) {
  std::vector<std::string> argv{program};
  for (const ChainToken& token : formatChainArguments(arguments)) argv.push_back(token.value);
  return argv;
}

// A number token that the type cannot hold: the token of `placeholder` (a
// value set in one field for the purpose) replaced by `text`.
inline std::vector<std::string> withToken(std::vector<std::string> argv, int placeholder, const std::string& text) {
  std::replace(argv.begin(), argv.end(), std::to_string(placeholder), text);
  return argv;
}

}  // namespace marl::test
