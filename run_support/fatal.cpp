#include "fatal.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "program_profile.h"
#include "run_error.h"

namespace marl {
namespace {

constexpr const char* kEnglishTooBig = "\n You Data Is Too Big for Runing in DOS System.\n";
constexpr const char* kEnglishWin32 = "\n You Should Analyze the Data in Win32 or UNIX System.\n";
constexpr const char* kEnglishWin32TwoBlanks = "\n You Should Analyze the Data in Win32 or  UNIX System.\n";
constexpr const char* kEnglishUnix = "\n You Should Analyze the Data in UNIX System.\n";
constexpr const char* kEnglishExiting = "...Now Exiting to System...\n";

constexpr const char* kChineseTooBig = "\n您的数据太大了, 无法在DOS系统中分析!\n";
constexpr const char* kChineseUnix = "\n您需要在UNIX系统中运行统计分析软件!\n";
constexpr const char* kChineseExiting = "...无法执行软件. 退回DOS系统...\n";
constexpr const char* kChineseTrialMultiTooBig = "\n您的数据太大了, 无法在DOS系统中运用TRIAL_MULTI.EXE分析!\n";
constexpr const char* kChineseTrialMultiRun = "\n您需要运行TRIAL_MULTIX.EXE或在UNIX系统中运行统计分析软件!\n";

std::vector<std::string> trailerLines() {
  const ProgramProfile& program = currentProgram();
  if (program.fatal == FatalVariant::MessageOnly) return {};
  std::vector<const char*> lines;
  if (chinese()) {
    if (program.fatal == FatalVariant::TrialMulti)
      lines = {kChineseTrialMultiTooBig, kChineseExiting, kChineseTrialMultiRun};
    else
      lines = {kChineseTooBig, kChineseUnix, kChineseExiting};
  } else {
    switch (program.fatal) {
      case FatalVariant::DoubleBlank: lines = {kEnglishTooBig, kEnglishWin32TwoBlanks, kEnglishExiting}; break;
      case FatalVariant::UnixOnly: lines = {kEnglishTooBig, kEnglishUnix, kEnglishExiting}; break;
      case FatalVariant::TrialMulti: lines = {kEnglishTooBig, kEnglishExiting, kEnglishWin32}; break;
      default: lines = {kEnglishTooBig, kEnglishWin32, kEnglishExiting}; break;
    }
  }
  std::vector<std::string> encoded;
  for (const char* line : lines) encoded.push_back(encodeText(line, program.fatalEncoding));
  return encoded;
}

}  // namespace

std::string fatalTrailer() {
  std::string all;
  for (const std::string& line : trailerLines()) all += line;
  return all;
}

void printAllocationFailure(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", message.c_str());
  const bool flushEachLine = currentProgram().fatal == FatalVariant::Table;
  for (const std::string& line : trailerLines()) {
    std::fputs(line.c_str(), stderr);
    if (flushEachLine) std::fflush(stderr);
  }
  std::fflush(stderr);
}

void quitWithMessage(const std::string& message) {
  if (insideRunProgram()) throw AllocationFailure(message);
  printAllocationFailure(message);
  std::exit(1);
}

}  // namespace marl
