#pragma once
#include <string>

namespace marl {

// Ends the process: the message and a line end on standard error, then the
// trailer lines of the current program in the report language; exit status 1.
[[noreturn]] void quitWithMessage(const std::string& message);

// The trailer lines quitWithMessage writes for the current program and
// language, already encoded (for tests and for the few programs that print
// them without a message).
std::string fatalTrailer();

}  // namespace marl
