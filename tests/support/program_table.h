#pragma once
// Every program of the registry by name, for tables of test cases: its
// program object (its run profile), its numeric policy, and selecting it as
// the program that runs.

#include <string_view>

#include "engine_core/numeric_policy.h"
#include "run_support/console_program.h"

namespace marl::test {

const ConsoleProgram& programNamed(std::string_view name);
// The engine's numeric policy (a test failure for a generator).
const NumericPolicy& policyOf(std::string_view name);
// The program with its registry entry and profile, as its run selects it.
void selectProgramNamed(std::string_view name);

}  // namespace marl::test
