// Cutting a program's output into lines and decoding them.

#include <gtest/gtest.h>

#include "console_lines.h"

namespace marl {
namespace {

struct SplitCase {
  const char* what;
  std::vector<std::string> reads;
  std::vector<std::string> beforeEnd;  // lines complete after the reads
  std::vector<std::string> atEnd;      // what the end adds
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.what; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, CompleteLinesFirstTheRestAtTheEnd) {
  ConsoleLineSplitter splitter;
  std::vector<std::string> lines;
  for (const std::string& read : GetParam().reads) splitter.Feed(read.data(), read.size(), lines);
  EXPECT_EQ(lines, GetParam().beforeEnd);
  std::vector<std::string> rest;
  splitter.Finish(rest);
  EXPECT_EQ(rest, GetParam().atEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SplitTest,
    ::testing::Values(SplitCase{"lf", {"a\nb\n"}, {"a", "b"}, {}},
                      SplitCase{"crlf", {"a\r\nb\r\n"}, {"a", "b"}, {}},
                      SplitCase{"cr", {"a\rb\r"}, {"a", "b"}, {}},
                      SplitCase{"crlfAcrossReads", {"a\r", "\nb\r", "\n"}, {"a", "b"}, {}},
                      SplitCase{"lineAcrossReads", {"ab", "c", "d\n"}, {"abcd"}, {}},
                      SplitCase{"emptyLines", {"\n\r\n\r\r\n"}, {"", "", "", ""}, {}},
                      SplitCase{"lfCrIsTwoEnds", {"a\n\rb"}, {"a", ""}, {"b"}},
                      SplitCase{"unterminatedLast", {"a\nquestion? "}, {"a"}, {"question? "}},
                      SplitCase{"nothing", {"", ""}, {}, {}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DecodeConsoleLine, Utf8ThenGbkThenReplacement) {
  const std::string utf8Yield = "\xE4\xBA\xA7\xE9\x87\x8F";  // 产量
  const std::string gbkYield = "\xB2\xFA\xC1\xBF";           // the same in GBK
  const wxString yield = wxString::FromUTF8(utf8Yield);
  EXPECT_EQ(DecodeConsoleLine("plain"), "plain");
  EXPECT_EQ(DecodeConsoleLine(utf8Yield), yield);  // also valid GBK: UTF-8 wins
  EXPECT_EQ(DecodeConsoleLine("Y " + gbkYield), "Y " + yield);
  // Neither: every bad byte shows as U+FFFD, the rest stays.
  EXPECT_EQ(DecodeConsoleLine("a\xFF" "b\xE4\xBA"), wxString::FromUTF8("a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"));
  // Overlong and surrogate forms are not UTF-8 (the 0xFF keeps GBK out).
  wxString sixReplacements;
  for (int i = 0; i < 6; ++i) sixReplacements += wxUniChar(0xFFFD);
  EXPECT_EQ(DecodeConsoleLine("\xC0\xAF\xED\xA0\x80\xFF"), sixReplacements);
}

}  // namespace
}  // namespace marl
