#pragma once
// A console program as its own source file gives it: the object that
// marl::programs::<name>() returns, with the program's run profile and the
// run that the row of its kind (an engine, a generator) follows. The
// program's main (made by the build from its line of programs.def) hands it
// its registry entry and the command line.

#include "run_support/program_profile.h"
#include "run_support/program_registry.h"

namespace marl {

struct NumericPolicy;

class ConsoleProgram {
 public:
  explicit ConsoleProgram(const ProgramProfile& profile) : profile_(profile) {}
  virtual ~ConsoleProgram() = default;
  ConsoleProgram(const ConsoleProgram&) = delete;
  ConsoleProgram& operator=(const ConsoleProgram&) = delete;

  const ProgramProfile& profile() const { return profile_; }
  // The engines' numeric policy; none for a generator.
  virtual const NumericPolicy* policy() const { return nullptr; }
  // The whole run; returns the exit status.
  virtual int run(const RegisteredProgram& entry, int argc, char** argv) const = 0;

 private:
  const ProgramProfile& profile_;
};

}  // namespace marl
