#include "run_support/text_format.h"

#include <gtest/gtest.h>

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
