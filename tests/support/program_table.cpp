/*
 * Turns the program registry into a lookup by name by expanding programs.def twice, first into
 * accessor declarations and then into a table of names and function pointers. The policy and
 * selection functions build on that lookup.
 */
#include "tests/support/program_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace marl {
namespace programs {
#define MARL_PROGRAM(name, ...) const ConsoleProgram& name();
#include "run_support/programs.def"
#undef MARL_PROGRAM
}  // namespace programs

namespace test {

const ConsoleProgram& programNamed(std::string_view name) {
  static const std::pair<std::string_view, const ConsoleProgram& (*)()> kPrograms[] = {
#define MARL_PROGRAM(name, ...) {#name, &programs::name},
#include "run_support/programs.def"
#undef MARL_PROGRAM
  };
  for (const auto& [program, get] : kPrograms)
    if (program == name) return get();
  throw std::invalid_argument("no program " + std::string(name) + " in the registry");
}

const NumericPolicy& policyOf(std::string_view name) {
  if (const NumericPolicy* policy = programNamed(name).policy()) return *policy;
  // A null policy is recorded as a non-fatal failure, and the caller still gets a valid reference,
  // so its remaining cases can run.
  ADD_FAILURE() << name << " has no numeric policy";
  static const NumericPolicy kDefault;
  return kDefault;
}

void selectProgramNamed(std::string_view name) {
  selectProgram(*findRegisteredProgram(name), programNamed(name).profile());
}

}  // namespace test
}  // namespace marl
