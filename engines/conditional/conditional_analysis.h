#pragma once
// The analysis of the conditional engines: one MINQUE preparation of the full
// data, then every trait pair conditioned (conditional_pair.h), several pairs
// at once, and the conditional data file written in pair order
// (conditional_file.h). What differs between the engines is data: how the
// pairs are formed, the per-pair rules, the covariance components, the file
// form and the console texts (ConditionalProgram).

#include <memory>

#include "engines/common/engine_frame.h"
#include "engines/conditional/conditional_file.h"
#include "engines/conditional/conditional_pair.h"

namespace marl {

enum class Pairing {
  ByStep,       // pair i = 1..T - s: trait i + s on trait i; column 0 trait 1
  OnLastTrait,  // pair i = 1..T - 1: trait T on trait i; column 0 trait T
};

struct ConditionalProgram {
  Pairing pairing;
  PairRules rules;
  // Argument 8 adds the covariance components between paired terms of the
  // seed models (else there are none).
  bool covariances = false;
  bool printsLastIncidence = false;  // "Ul = ..., Uv = ..." once the model is read
  const ConditionalFileForm& file;
  // printf: pair number, title of B, title of A; on standard output (none where null).
  const char* estimationLine = nullptr;
  // Asked on standard output when the data hold no trait column.
  const char* simulationPrompt = nullptr;
  // printf: records, environments, random terms; on standard output once the model is read.
  const char* sizeLine = nullptr;
  const char* dataEndLine = nullptr;  // on standard output once the data are read
  // What its data must hold, said once the working folder is locked (none where null).
  void (*banner)() = nullptr;
};

std::unique_ptr<EngineAnalysis> makeConditionalAnalysis(const ConditionalProgram& program);

// The seed-model conditional engines (condit0, condit0F): their analysis by
// the pairing.
ConditionalProgram seedConditionalProgram(Pairing pairing);

// A conditional engine's row: the program, its policy, the output's
// extension and the analysis, and where its arguments and messages differ
// from the seed models' engines.
struct ConditionalEngine {
  const ProgramProfile& profile;
  const NumericPolicy& policy;
  const char* outputExtension;
  std::unique_ptr<EngineAnalysis> (*makeAnalysis)(const EngineRow& row);
  int requiredArguments = 10;
  const char* argumentCountError = "Input argument error.\n";
  ChainOpenFailures openFailures = kUnendedOpenFailures;
  const char* scratchFailure = "Can't Open Matrix File. Quit Analysis! ";
};
EngineRow conditionalRow(const ConditionalEngine& engine);

// The per-pair rules of the engines: the seed models' (condit0, condit0F),
// the agronomy and animal models' (condit1 with the zero-residual rule,
// condit1F without) and the QTL models' (locuscond1, locuscond1F).
inline constexpr PairRules kCondit0PairRules{.firstPassClamp = PairRules::Clamp::TermsBeforeLast};
inline constexpr PairRules kCondit1PairRules{.firstPassClamp = PairRules::Clamp::Every,
                                             .zeroResidualRule = true,
                                             .estimateSums = SumWidth::Float};
inline constexpr PairRules kCondit1FPairRules{.firstPassClamp = PairRules::Clamp::Every, .estimateSums = SumWidth::Float};
inline constexpr PairRules kLocuscond1PairRules{.firstPassClamp = PairRules::Clamp::Every, .valueSums = SumWidth::Double};

// The QTL conditional engines' analysis by the pairing: the estimation line
// and the size line of each (without its leading line ends in locuscond1F),
// and its file form.
ConditionalProgram qtlConditionalProgram(Pairing pairing, const ConditionalFileForm& file, const char* estimationLine,
                                         const char* sizeLine, void (*banner)() = nullptr);

}  // namespace marl
