#include "run_support/text_format.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

using marl::fillText;

TEST(FillText, PutsNamedValuesInPlaceOnce) {
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // Values are not scanned again; unknown and unclosed fields stay as written.
  const Case cases[] = {
      {"record {record}, column {column}", "record 12, column 3"},
      {"{column} before {record}", "3 before 12"},
      {"token \"{token}\"", "token \"{record}%s\""},
      {"{unknown} {record", "{unknown} {record"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fillText(c.pattern, {{"record", "12"}, {"column", "3"}, {"token", "{record}%s"}}), c.expected) << c.pattern;
}

TEST(FormatText, TextsOfEveryLengthComeOutWhole) {
  // Lengths about the size formatted at once, and far beyond it.
  for (const std::size_t n : {0, 1, 254, 255, 256, 257, 4000}) {
    const std::string word(n, 'x');
    EXPECT_EQ(marl::formatText("%s", word.c_str()), word) << n;
    EXPECT_EQ(marl::formatText("[%s]%d", word.c_str(), 42), "[" + word + "]42") << n;
  }
  EXPECT_EQ(marl::formatText("%.3f\t%s", 2.5, "G1"), "2.500\tG1");
}
