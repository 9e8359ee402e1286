#pragma once
#include <string>

#include "run_support/program_profile.h"

namespace marl {

// The message and a line end on standard error, then the trailer lines of
// the current program in the report language.
void printAllocationFailure(const std::string& message);

// The trailer lines most programs share ("Too Big for Runing in DOS ...")
// are kStandardTrailer (program_profile.h); the same with "Win32 or  UNIX" (two blanks).
extern const FatalTrailer kTwoBlankTrailer;
// ... with "...Analyze the Data in UNIX System." in the second line.
extern const FatalTrailer kUnixTrailer;
// The standard lines, standard error flushed after each.
extern const FatalTrailer kFlushedTrailer;

// The trailer lines for the current program and language, already encoded
// (for tests and for the few programs that print them without a message).
std::string fatalTrailer();

}  // namespace marl
