/*
 * Opens the input files that share the data file's stem, and words the names and closing lines an
 * engine prints. The text functions depend on the current language and, for Chinese, the current
 * program's encoding, so their results change with that shared state.
 */
#include "engines/common/engine_run.h"

#include <cctype>
#include <cstdio>

#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/run_paths.h"

namespace marl {

ChainFiles openChainFiles(const std::string& dataPath, bool readTraits, const ChainOpenFailures& failures) {
  // Tested before replaceExtension is used below, since that cuts four characters blindly.
  if (!hasStemAndExtension(dataPath)) throw RunError(failures.data);
  ChainFiles files;
  files.data = CheckedFile(dataPath, "r", failures.data);
  files.model = CheckedFile(replaceExtension(dataPath, ".MAT"), "r", failures.model);
  if (readTraits) files.trait = CheckedFile(replaceExtension(dataPath, ".DAT"), "rb", failures.trait);
  return files;
}

std::string reportProgramName(std::string_view program) {
  std::string name(program);
  // toupper is undefined for negative char values, hence the cast to unsigned char first.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name + ".EXE";
}

std::string BilingualText::text() const { return localized(english, chineseUtf8); }

std::string reportName(std::string_view name) {
  return convertName(name, chinese() ? currentProgram().textEncoding : TextEncoding::Utf8);
}

void printAnalysisCompleted(const std::string& reportPath, bool closeHint) {
  std::fprintf(stderr,
               localized("\n Analysis Is Completed.\n Results Are Stored In File %s.\n",
                         "\n 电脑运算已完毕. \n 分析结果储存在文件%s中.\n")
                   .c_str(),
               reportPath.c_str());
  if (closeHint)
    std::fputs(localized("\n Please Press Alt+F4 to Close This Screen.\n", "\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n").c_str(),
               stderr);
  std::fflush(stderr);
}

void printLastIncidence(const ModelFile& m) {
  // Walks back from the last column because trailing columns may have no entries; nothing is
  // printed when all are empty.
  for (auto column = m.columns.rbegin(); column != m.columns.rend(); ++column)
    if (!column->records.empty()) {
      std::fprintf(stderr, "\nUl = %d,  Uv = %g\n\n", column->records.back(), column->coefficients.back());
      std::fflush(stderr);
      return;
    }
}

}  // namespace marl
