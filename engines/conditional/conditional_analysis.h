#pragma once
// The analysis of the conditional engines: one MINQUE preparation of the full
// data, then every trait pair conditioned (conditional_pair.h), several pairs
// at once, and the conditional data file written in pair order
// (conditional_file.h). What differs between the engines is data: how the
// pairs are formed, the per-pair rules, the covariance components, the file
// form and the console texts (ConditionalProgram).

#include <memory>

#include "conditional_file.h"
#include "conditional_pair.h"
#include "engine_frame.h"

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
  // printf: pair number, title of B, title of A; on standard output.
  const char* estimationLine;
  // Asked on standard output when the data hold no trait column.
  const char* simulationPrompt = nullptr;
};

std::unique_ptr<EngineAnalysis> makeConditionalAnalysis(const ConditionalProgram& program);

// The seed-model conditional engines (condit0, condit0F): their analysis by
// the pairing, and their row, which differs by the program, its policy, the
// output's extension and the analysis.
ConditionalProgram seedConditionalProgram(Pairing pairing);
struct SeedConditionalEngine {
  const ProgramProfile& profile;
  const NumericPolicy& policy;
  const char* outputExtension;
  std::unique_ptr<EngineAnalysis> (*makeAnalysis)(const EngineRow& row);
};
EngineRow seedConditionalRow(const SeedConditionalEngine& engine);

// The per-pair rules of the seed-model engines.
inline constexpr PairRules kCondit0PairRules{.firstPassClamp = PairRules::Clamp::TermsBeforeLast};

}  // namespace marl
