#pragma once
// The argument string a GUI model gives to every program of its chain, and
// the one place that knows the position of each token. The GUI formats it;
// the generators and engines parse it.

#include <string>
#include <vector>

namespace marl {

// A token of a chain's command line; paths are quoted in the logged string.
struct ChainToken {
  std::string value;
  bool isPath = false;
};

// Agronomy, animal and seed chains: eleven tokens after the program name.
struct AasChainArguments {
  std::string language = "E";  // 1: 'C' or 'c' first selects Chinese
  std::string dataPath;        // 2: the profiled data file (".pfd")
  int blockEffect = 0;         // 3: 1 asks the generators for a block term
  int cellJackknife = 0;       // 4: 1 groups of records, 0 blocks
  int groupSize = 0;           // 5: records per jackknife group
  int prediction = 0;          // 6: 1 LUP, anything else AUP
  int seedTraits = 0;          // 7: seed traits before the agronomy traits
  int seedMaternalCov = 0;     // 8: covariance components between paired terms
  int conditionStep = 0;       // 9: step of the conditional analysis
  std::string analysedPath;    // 10: the data the engines analyse (".pfd", ".COS" or ".COF")
  std::string summaryPath;     // 11: the singular value log ("latent.marl")

  bool chinese() const;
  bool lup() const { return prediction == 1; }
};

inline constexpr int kAasTokenCount = 11;

std::vector<ChainToken> formatChainArguments(const AasChainArguments& arguments);

// Reads the tokens after the program name. Fewer than `requiredTokens`
// throws RunError with `countMessage` (each program has its own wording). A
// token the command line does not have keeps its default; a number token
// that is not a whole number reads as 0.
AasChainArguments parseAasChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage);

// QTL Data chain: five tokens after the program name.
struct QtlChainArguments {
  std::string language = "E";  // 1: 'C' or 'c' first selects Chinese
  std::string dataPath;        // 2: the profiled data file; the QTL table, model and outputs lie beside it
  int environmentEffect = 0;   // 3: 1 the data hold an environment column
  int blockEffect = 0;         // 4: 1 the data hold a block column
  int conditionStep = 0;       // 5: step of the conditional analysis

  bool chinese() const;
};

inline constexpr int kQtlTokenCount = 5;

std::vector<ChainToken> formatChainArguments(const QtlChainArguments& arguments);

// As parseAasChainArguments, for the QTL Data chain.
QtlChainArguments parseQtlChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage);

// Regional-trial chains (Test, Treat): four tokens.
struct TrialChainArguments {
  std::string language = "E";  // 1: 'C' or 'c' first selects Chinese
  std::string dataPath;        // 2: the profiled data file
  int ckTransformation = 0;    // 3: 1 performs the check-variety transformation
  int contrastCount = 0;       // 4: contrasts the engines read from standard input

  bool chinese() const;
};

inline constexpr int kTrialTokenCount = 4;

std::vector<ChainToken> formatChainArguments(const TrialChainArguments& arguments);

// As parseAasChainArguments, for the regional-trial chains.
TrialChainArguments parseTrialChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage);

// Regional-trial random-model chains (TestR, TreatR): five tokens.
struct TrialRChainArguments {
  std::string language = "E";  // 1: 'C' or 'c' first selects Chinese
  std::string dataPath;        // 2: the profiled data file
  int genotypeFixed = 0;       // 3: 1 the varieties are fixed, 0 random
  int jackknifeNumber = 0;     // 4: the jackknife number
  int prediction = 0;          // 5: 1 LUP, anything else AUP

  bool chinese() const;
  bool lup() const { return prediction == 1; }
};

inline constexpr int kTrialRTokenCount = 5;

std::vector<ChainToken> formatChainArguments(const TrialRChainArguments& arguments);

// As parseAasChainArguments, for the regional-trial random-model chains.
TrialRChainArguments parseTrialRChainArguments(int argc, char** argv, int requiredTokens,
                                               const std::string& countMessage);

}  // namespace marl
