/*
 * Keeps the process-wide choice of program and language, from which the message functions take
 * their wording and encoding.
 */
#include "run_support/program_profile.h"

namespace marl {
namespace {

// Only the address is kept, so the selected profile must outlive its use.
const ProgramProfile* gCurrent = nullptr;
std::string_view gName;
bool gChinese = false;

}  // namespace

void selectProgram(const RegisteredProgram& entry, const ProgramProfile& profile) {
  gName = entry.name;
  gCurrent = &profile;
}

const ProgramProfile& currentProgram() {
  // Before a selection, callers get the default profile: standard trailer and UTF-8.
  static const ProgramProfile kUnnamed;
  return gCurrent ? *gCurrent : kUnnamed;
}

std::string_view currentProgramName() { return gName; }

bool isChineseArgument(const char* arg) { return arg && (arg[0] == 'C' || arg[0] == 'c'); }
void setChinese(bool value) { gChinese = value; }
bool chinese() { return gChinese; }

std::string programText(std::string_view utf8) { return encodeText(utf8, currentProgram().textEncoding); }

// Only the Chinese form is encoded; the English bytes pass unchanged.
std::string localized(std::string_view english, std::string_view chineseUtf8) {
  return gChinese ? programText(chineseUtf8) : std::string(english);
}

}  // namespace marl
