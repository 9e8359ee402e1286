#pragma once
// The program registry (programs.def) as the programs, the desktop program
// and the tests read it: every console program with its family, the form of
// its command line, its role in a chain, its jackknife and the Method items
// whose chains start it.

#include <span>
#include <string_view>

namespace marl {

// The programs that pass chain files on to one another (the engine
// families), or the data family of a generator.
enum class ProgramFamily {
  CropGenerators,
  AnimalGenerators,
  SeedGenerators,
  TrialGenerators,
  QtlGenerator,
  Minque1,
  Minque01,
  Qtl,
  TrialRandom,
  TrialFixed,
};

// The argument string a program reads (chain_arguments.h).
enum class ChainForm {
  Aas,     // the eleven tokens of the agronomy, animal and seed chains
  Qtl,     // the five tokens of the QTL Data chain
  Trial,   // the four tokens of the regional-trial chains (Test, Treat)
  TrialR,  // the five tokens of the regional-trial random-model chains
};

// What a program does in a chain, by which the desktop program picks it.
enum class ChainRole {
  Generator,
  Variance,
  Covariance,
  Heterosis,
  Contribution,
  ConditionStep,
  ConditionFinal,
  SeedAgronomy,
  SingleTrait,     // every trait on its own
  MultipleTraits,  // the weighted composite of the traits
};

enum class JackknifeKind {
  Cell,   // groups of consecutive records (argument 5 records each)
  Block,  // one sample per block, the blocks of the last random term
  None,   // the full data only
};

struct RegisteredProgram {
  std::string_view name;
  std::string_view source;
  ProgramFamily family;
  ChainForm form;
  ChainRole role;
  JackknifeKind jackknife;
  std::string_view methods;  // labels of the Method items that start it, '|' between them

  bool startedBy(std::string_view methodLabel) const;
};

// Every program of programs.def, in its order.
std::span<const RegisteredProgram> registeredPrograms();
// The program of that name, or none.
const RegisteredProgram* findRegisteredProgram(std::string_view name);
// The program that `methodLabel`'s chain starts in `role` (with `jackknife`
// where the role has an engine per jackknife), or none.
const RegisteredProgram* chainProgram(std::string_view methodLabel, ChainRole role,
                                      JackknifeKind jackknife = JackknifeKind::None);

// The family's name: for the engine families, the name their chain files
// carry in their fingerprints ("MINQUE(1)").
std::string_view familyName(ProgramFamily family);

}  // namespace marl
