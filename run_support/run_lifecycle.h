#pragma once
// The run of every console program, in one order:
//   arguments -> files -> replaced outputs -> report -> work -> commit ->
//   completion -> clean-up,
// inside the one way out (run_error.h runProgram): any step may throw, and
// the run then ends with its message, its temporaries removed and the
// earlier outputs left as they were. A kind of program (an engine on the
// engine frame, a model generator) gives the steps; its programs are rows.

#include <string>
#include <vector>

#include "run_support/program_profile.h"
#include "run_support/program_registry.h"
#include "run_support/replaced_file.h"

namespace marl {

class ProgramRun {
 public:
  virtual ~ProgramRun() = default;

  // Before the arguments are read: the engines' device report, a banner.
  virtual void start(int argc, char** argv);
  // The command line read and the language of messages and reports set.
  virtual void readArguments(int argc, char** argv) = 0;
  // The inputs opened, read and checked; nothing the user keeps is written.
  virtual void readInputs() = 0;
  // The outputs the user keeps opened under their temporary names, and the
  // working folder's scratch files made ready.
  virtual void openOutputs() = 0;
  // The report opened under its temporary name and its head written.
  virtual void openReport() {}
  // The analysis, or the model.
  virtual void work() = 0;
  // Every file the run wrote closed, each close checked.
  virtual void closeFiles() {}
  // The outputs in the order in which they take their names.
  virtual std::vector<ReplacedFile*> outputs() = 0;
  // The message when an output cannot take its name (errno set).
  virtual std::string commitFailure(const std::string& path) const;
  // Once every output has its name: the completion lines.
  virtual void complete() = 0;
  // The scratch files the run leaves no more removed; what the run leaves
  // for the chain recorded.
  virtual void cleanUp() {}
  // The message of an allocation the standard library fails (std::bad_alloc,
  // std::length_error), printed with the trailer lines; empty: the way out's
  // own.
  virtual std::string memoryFailure() const { return {}; }
};

// Selects the program (registry entry and run profile) and runs its steps;
// returns the exit status.
int runLifecycle(const RegisteredProgram& entry, const ProgramProfile& profile, ProgramRun& run, int argc,
                 char** argv);

}  // namespace marl
