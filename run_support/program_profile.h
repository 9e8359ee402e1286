#pragma once
// What the console programs' shared run support needs to know of the program
// that runs: the trailer lines of its fatal exit and the encoding of its
// Chinese texts. Every program's profile is in its own source file; the run
// selects it once, first thing, with the program's registry entry
// (program_registry.h). The numerical policy of the engines is apart, in
// engine_core's numeric_policy.h.

#include <string>
#include <string_view>

#include "platform/text_encoding.h"
#include "run_support/program_registry.h"

namespace marl {

// The three lines that follow the message of a failed allocation, in each
// language (the Chinese ones in UTF-8 here; put out in the profile's
// fatalEncoding). fatal.h holds the forms most programs share.
struct FatalTrailer {
  const char* english[3];
  const char* chinese[3];
  bool flushEachLine = false;  // standard error flushed after each line
};
// The lines most programs print (fatal.cpp).
extern const FatalTrailer kStandardTrailer;

struct ProgramProfile {
  const FatalTrailer* fatal = &kStandardTrailer;  // none: the message alone
  TextEncoding fatalEncoding = TextEncoding::Utf8;  // its Chinese trailer lines
  TextEncoding textEncoding = TextEncoding::Utf8;   // the program's other Chinese texts
};

// Selects the program that runs.
void selectProgram(const RegisteredProgram& entry, const ProgramProfile& profile);
const ProgramProfile& currentProgram();
// The name of the program that runs ("" before one is selected).
std::string_view currentProgramName();

// Language of messages and reports: argument 1 starting with 'C' or 'c'.
bool isChineseArgument(const char* arg);
void setChinese(bool chinese);
bool chinese();

// Text in the encoding of the current program's Chinese texts.
std::string programText(std::string_view utf8);
// The English or Chinese form by the current language, encoded for output.
std::string localized(std::string_view english, std::string_view chineseUtf8);

}  // namespace marl
