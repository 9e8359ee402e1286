/*
 * Turns the arguments of four program chains into ordered token lists and reads them back from a
 * command line. Each chain has a formatter and a parser that must agree on positions: the nth list
 * element is what the parser reads at index n. The parsers first check the token count and take
 * the two leading tokens through a shared template, then fill the remaining fields by index.
 * Nothing in a token names its field, so a new or moved one needs the same change on both sides.
 */
#include "run_support/chain_arguments.h"

#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Token `index` (1-based, after the program name), or nullptr.
const char* token(int argc, char** argv, int index) { return index < argc ? argv[index] : nullptr; }

// Parses into a scratch variable, so a failed parse stores a plain 0 whatever parseWholeNumber
// left behind. The number fields here also default to 0, so a missing token and a malformed one
// end up alike.
void readNumber(int argc, char** argv, int index, int& into) {
  int value = 0;
  if (const char* text = token(argc, argv, index)) into = parseWholeNumber(text, value) ? value : 0;
}

// An empty token that is present replaces the default, unlike an absent one.
void readText(int argc, char** argv, int index, std::string& into) {
  if (const char* text = token(argc, argv, index)) into = text;
}

// The count checked, tokens 1 and 2 (language and data path), which every
// chain has in these places.
template <class Arguments>
Arguments readCommonTokens(int argc, char** argv, int requiredTokens, const std::string& countMessage) {
  // argv[0] is the program name, hence argc - 1: with 5 required tokens, argc 6 passes and argc 5
  // throws. Tokens beyond the required number are not rejected, and a caller requiring fewer than
  // the chain has leaves the tail at its defaults.
  if (argc - 1 < requiredTokens) throw RunError(countMessage);
  Arguments a;
  readText(argc, argv, 1, a.language);
  readText(argc, argv, 2, a.dataPath);
  return a;
}

}  // namespace

bool AasChainArguments::chinese() const { return isChineseArgument(language.c_str()); }

std::vector<ChainToken> formatChainArguments(const AasChainArguments& a) {
  const auto number = [](int value) { return ChainToken{std::to_string(value), false}; };
  // The order is the wire format: groupSize stands fifth here because the parser reads it at index
  // 5. The second member marks paths, which are quoted when the string is logged.
  return {
      {a.language, false},
      {a.dataPath, true},
      number(a.blockEffect),
      number(a.cellJackknife),
      number(a.groupSize),
      number(a.prediction),
      number(a.seedTraits),
      number(a.seedMaternalCov),
      number(a.conditionStep),
      {a.analysedPath, true},
      {a.summaryPath, true},
  };
}

AasChainArguments parseAasChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage) {
  AasChainArguments a = readCommonTokens<AasChainArguments>(argc, argv, requiredTokens, countMessage);
  readNumber(argc, argv, 3, a.blockEffect);
  readNumber(argc, argv, 4, a.cellJackknife);
  readNumber(argc, argv, 5, a.groupSize);
  readNumber(argc, argv, 6, a.prediction);
  readNumber(argc, argv, 7, a.seedTraits);
  readNumber(argc, argv, 8, a.seedMaternalCov);
  readNumber(argc, argv, 9, a.conditionStep);
  readText(argc, argv, 10, a.analysedPath);
  readText(argc, argv, 11, a.summaryPath);
  return a;
}

bool QtlChainArguments::chinese() const { return isChineseArgument(language.c_str()); }

std::vector<ChainToken> formatChainArguments(const QtlChainArguments& a) {
  return {
      {a.language, false},
      {a.dataPath, true},
      {std::to_string(a.environmentEffect), false},
      {std::to_string(a.blockEffect), false},
      {std::to_string(a.conditionStep), false},
  };
}

// Token 3 is the environment effect here but the block effect in parseAasChainArguments, so
// reading another chain's string can fill the wrong fields without an error.
QtlChainArguments parseQtlChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage) {
  QtlChainArguments a = readCommonTokens<QtlChainArguments>(argc, argv, requiredTokens, countMessage);
  readNumber(argc, argv, 3, a.environmentEffect);
  readNumber(argc, argv, 4, a.blockEffect);
  readNumber(argc, argv, 5, a.conditionStep);
  return a;
}

bool TrialChainArguments::chinese() const { return isChineseArgument(language.c_str()); }

std::vector<ChainToken> formatChainArguments(const TrialChainArguments& a) {
  return {
      {a.language, false},
      {a.dataPath, true},
      {std::to_string(a.ckTransformation), false},
      {std::to_string(a.contrastCount), false},
  };
}

// contrastCount is only carried over; its range is not checked here.
TrialChainArguments parseTrialChainArguments(int argc, char** argv, int requiredTokens, const std::string& countMessage) {
  TrialChainArguments a = readCommonTokens<TrialChainArguments>(argc, argv, requiredTokens, countMessage);
  readNumber(argc, argv, 3, a.ckTransformation);
  readNumber(argc, argv, 4, a.contrastCount);
  return a;
}

bool TrialRChainArguments::chinese() const { return isChineseArgument(language.c_str()); }

std::vector<ChainToken> formatChainArguments(const TrialRChainArguments& a) {
  return {
      {a.language, false},
      {a.dataPath, true},
      {std::to_string(a.genotypeFixed), false},
      {std::to_string(a.jackknifeNumber), false},
      {std::to_string(a.prediction), false},
  };
}

// This chain has as many tokens as the QTL one, so the count check cannot tell the two apart.
TrialRChainArguments parseTrialRChainArguments(int argc, char** argv, int requiredTokens,
                                               const std::string& countMessage) {
  TrialRChainArguments a = readCommonTokens<TrialRChainArguments>(argc, argv, requiredTokens, countMessage);
  readNumber(argc, argv, 3, a.genotypeFixed);
  readNumber(argc, argv, 4, a.jackknifeNumber);
  readNumber(argc, argv, 5, a.prediction);
  return a;
}

}  // namespace marl
