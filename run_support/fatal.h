#pragma once
#include <string>

namespace marl {

// A failed allocation. Inside runProgram (run_error.h) it throws
// AllocationFailure, which the way out reports; elsewhere (a library) it
// reports it itself and ends the process with exit status 1.
[[noreturn]] void quitWithMessage(const std::string& message);

// The message and a line end on standard error, then the trailer lines of
// the current program in the report language.
void printAllocationFailure(const std::string& message);

// The trailer lines for the current program and language, already encoded
// (for tests and for the few programs that print them without a message).
std::string fatalTrailer();

}  // namespace marl
