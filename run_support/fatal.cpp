/*
 * Prints the message of a failed allocation on standard error, followed by the three closing lines
 * that the current program's profile points to. The profile decides the set of lines, their
 * encoding and whether each is flushed, and the run's language decides between the English and
 * Chinese rows. The text is built anew at every call, so the program and language must be selected
 * before a failure is printed.
 */
#include "run_support/fatal.h"

#include <cstdio>
#include <vector>

#include "run_support/program_profile.h"

namespace marl {
namespace {

// Each line carries its own line ends. The leading one leaves a blank line after the message,
// which already ends its own line.
constexpr const char* kEnglishTooBig = "\n You Data Is Too Big for Runing in DOS System.\n";
constexpr const char* kEnglishWin32 = "\n You Should Analyze the Data in Win32 or UNIX System.\n";
constexpr const char* kEnglishExiting = "...Now Exiting to System...\n";
constexpr const char* kChineseTooBig = "\n您的数据太大了, 无法在DOS系统中分析!\n";
constexpr const char* kChineseUnix = "\n您需要在UNIX系统中运行统计分析软件!\n";
constexpr const char* kChineseExiting = "...无法执行软件. 退回DOS系统...\n";

std::vector<std::string> trailerLines() {
  const ProgramProfile& program = currentProgram();
  // A profile without a trailer gives an empty list, so the message stands alone.
  if (!program.fatal) return {};
  std::vector<std::string> encoded;
  for (const char* line : chinese() ? program.fatal->chinese : program.fatal->english)
    encoded.push_back(encodeText(line, program.fatalEncoding));
  return encoded;
}

}  // namespace

// The extern declarations in the headers give these constants external linkage; a plain
// namespace-scope const would stay local to this source. The Chinese rows are the same in all four
// trailers.
const FatalTrailer kStandardTrailer{
    .english = {kEnglishTooBig, kEnglishWin32, kEnglishExiting},
    .chinese = {kChineseTooBig, kChineseUnix, kChineseExiting}};
const FatalTrailer kTwoBlankTrailer{
    .english = {kEnglishTooBig, "\n You Should Analyze the Data in Win32 or  UNIX System.\n", kEnglishExiting},
    .chinese = {kChineseTooBig, kChineseUnix, kChineseExiting}};
const FatalTrailer kUnixTrailer{
    .english = {kEnglishTooBig, "\n You Should Analyze the Data in UNIX System.\n", kEnglishExiting},
    .chinese = {kChineseTooBig, kChineseUnix, kChineseExiting}};
const FatalTrailer kFlushedTrailer{.english = {kEnglishTooBig, kEnglishWin32, kEnglishExiting},
                                   .chinese = {kChineseTooBig, kChineseUnix, kChineseExiting},
                                   .flushEachLine = true};

std::string fatalTrailer() {
  std::string all;
  // No separator is added, since the lines bring their own.
  for (const std::string& line : trailerLines()) all += line;
  return all;
}

void printAllocationFailure(const std::string& message) {
  // Report text still buffered goes out first, so the failure shows after it.
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  const bool flushEachLine = currentProgram().fatal && currentProgram().fatal->flushEachLine;
  for (const std::string& line : trailerLines()) {
    std::fputs(line.c_str(), stderr);
    if (flushEachLine) std::fflush(stderr);
  }
  std::fflush(stderr);
}

}  // namespace marl
