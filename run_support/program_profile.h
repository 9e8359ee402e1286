#pragma once
// What the console programs' shared run support needs to know of the program
// that runs: the trailer lines of its fatal exit, the encoding of its Chinese
// texts and its name. Every program's row is a named constant in
// program_profiles.h; a program selects its row once, first thing in main,
// with selectProgram(). The numerical policy of the engines is apart, in
// engine_core's numeric_policy.h.

#include <string>
#include <string_view>

#include "text_encoding.h"

namespace marl {

// Trailer lines of quitWithMessage.
enum class FatalVariant {
  Standard,        // the three lines
  DoubleBlank,     // "Win32 or  UNIX" (two blanks)
  UnixOnly,        // second line "...Analyze the Data in UNIX System."
  TrialMulti,      // own line order and Chinese lines
  Table,           // standard lines, standard error flushed after each
  MessageOnly,     // message line only, no trailer
};

struct ProgramProfile {
  std::string_view name;
  FatalVariant fatal = FatalVariant::Standard;
  TextEncoding fatalEncoding = TextEncoding::Utf8;  // Chinese trailer lines of quitWithMessage
  TextEncoding textEncoding = TextEncoding::Utf8;   // the program's other Chinese texts
  // The engines whose scratch files can pass from one to another (empty:
  // a program that leaves none).
  std::string_view chainFamily;
};

// Selects the current program's row.
void selectProgram(const ProgramProfile& profile);
const ProgramProfile& currentProgram();

// Language of messages and reports: argument 1 starting with 'C' or 'c'.
bool isChineseArgument(const char* arg);
void setChinese(bool chinese);
bool chinese();

// Text in the encoding of the current program's Chinese texts.
std::string programText(std::string_view utf8);
// The English or Chinese form by the current language, encoded for output.
std::string localized(std::string_view english, std::string_view chineseUtf8);

}  // namespace marl
