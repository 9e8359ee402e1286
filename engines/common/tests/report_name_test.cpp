// Names from data and model files in a report's encoding, whichever of the
// two encodings the file held them in. The expected bytes are those of the
// code-page-936 and UTF-8 tables.

#include <gtest/gtest.h>

#include <string>

#include "engines/common/engine_run.h"
#include "platform/text_encoding.h"
#include "tests/support/program_table.h"

namespace marl {
namespace {

// The same two characters take three bytes each in UTF-8 and two each in GBK, so a name passed on
// unconverted cannot match the other spelling.
const std::string kYieldUtf8 = "\xE4\xBA\xA7\xE9\x87\x8F";  // 产量
const std::string kYieldGbk = "\xB2\xFA\xC1\xBF";
const std::string kTimesUtf8 = "\xC3\x97";  // ×
const std::string kTimesGbk = "\xA1\xC1";
const std::string kSmileUtf8 = "\xF0\x9F\x98\x80";  // not in code page 936

TEST(ConvertName, EitherEncodingInEitherEncoding) {
  const struct {
    const char* what;
    std::string name, gbk, utf8;
  } cases[] = {
      {"plain ASCII", "Yield_2", "Yield_2", "Yield_2"},
      {"a UTF-8 title", kYieldUtf8, kYieldGbk, kYieldUtf8},
      {"a GBK title", kYieldGbk, kYieldGbk, kYieldUtf8},
      {"a GBK join sign", "Year" + kTimesGbk + "Loc", "Year" + kTimesGbk + "Loc", "Year" + kTimesUtf8 + "Loc"},
      {"a UTF-8 join sign", "Var" + kTimesUtf8 + "Year", "Var" + kTimesGbk + "Year", "Var" + kTimesUtf8 + "Year"},
      {"a character code page 936 lacks", "Yield" + kSmileUtf8, "Yield?", "Yield" + kSmileUtf8},
      {"bytes of neither encoding", "\xFF\xFFx", "??x", "??x"},
      {"a GBK title with a stray byte", kYieldGbk + "\xFF" + "a", kYieldGbk + "?a", kYieldUtf8 + "?a"},
      {"a lead byte at the end", "ab\xE4", "ab?", "ab?"},
      // Valid in both: read as UTF-8.
      {"UTF-8 that is also GBK", "caf\xC3\xA9", "caf\xA8\xA6", "caf\xC3\xA9"},
      {"empty", "", "", ""},
  };
  // Both targets run on each name, so a name already in the target encoding is also checked to
  // come back unchanged.
  for (const auto& c : cases) {
    EXPECT_EQ(convertName(c.name, TextEncoding::Gbk), c.gbk) << c.what;
    EXPECT_EQ(convertName(c.name, TextEncoding::Utf8), c.utf8) << c.what;
  }
}

// In a Chinese run the encoding depends on the selected program, GBK for trial_multi but UTF-8 for
// trial_weighted; the English rows expect UTF-8.
TEST(ReportName, TheProgramsChineseEncodingInAChineseRunAndUtf8InAnEnglishOne) {
  const struct {
    const char* program;
    bool chinese;
    std::string expected;
  } cases[] = {
      {"trial_multi", true, kYieldGbk},   {"trial_multi", false, kYieldUtf8},
      {"vcomp1C", true, kYieldGbk},       {"trial_weighted", true, kYieldUtf8},
      {"hetero0C", false, kYieldUtf8},    {"trialr_covcomp1C", true, kYieldUtf8},
  };
  for (const auto& c : cases)
    for (const std::string& name : {kYieldUtf8, kYieldGbk}) {
      // reportName takes only the name, so the program and language must be set before the call.
      test::selectProgramNamed(c.program);
      setChinese(c.chinese);
      EXPECT_EQ(reportName(name), c.expected) << c.program << (c.chinese ? " Chinese" : " English");
    }
  // The language outlives the test, so it is put back to English for tests that follow in the same
  // process.
  setChinese(false);
}

}  // namespace
}  // namespace marl
