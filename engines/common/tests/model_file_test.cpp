/*
 * Parses small model files held as string literals and checks the resulting ModelFile, the pair
 * tables that pairLevelTables draws from it, and the messages for broken input. The refusal cases
 * are largely derived from the good literal, so a change to its lines also shifts the line numbers
 * expected there. The last test drives ModelLineReader alone and takes strtod as the measure of
 * what a number is.
 */
#include "engines/common/model_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "run_support/run_error.h"

using namespace marl;

namespace {

// cropgen_ad, no block term: three records, parents 1 and 2, one pair.
const char* kSmallAd =
    "5,1,\n"
    "3,1,2,5,3,3,4,0,\n"
    "A D Error \n"
    "0,1,\n"
    "2,0,3,0,0,\n"
    "3,3,\n"
    "2,2,1,1,1,\n"
    "1,2,3,\n"
    "1,2,3,1,\n"
    "2,2,3,1,\n"
    "1,1,\n"
    "2,1,\n"
    "3,1,\n"
    "1,1,2,2,1,2,\n";

// Two environments, no names line (animal form), CR LF line ends, tables
// for the pair term and its environment copies.
const char* kTwoEnvironmentsNoNames =
    "6,2,\r\n"
    "4,2,2,4,2,3,6,0,\r\n"
    "0,1,\r\n"
    "0,1,\r\n"
    "2,0,2,0,0,\r\n"
    "2,2,2,2,\r\n"
    "2,2,2,2,\r\n"
    "1,2,3,4,\r\n"
    "1,1,3,1,\r\n"
    "2,1,4,1,\r\n"
    "1,1,2,1,\r\n"
    "3,1,4,0.5,\r\n"
    "1,1,2,2,\r\n"
    "1,1,1,\r\n"
    "2,2,2,\r\n";

// Returns the text of the RunError, or an empty string when the file is accepted, which then
// matches none of the expected fragments.
std::string message(const std::string& text) {
  try {
    parseModelFile(text, "m.MAT");
  } catch (const RunError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(ModelFile, ReadsTheWorkedExample) {
  const ModelFile m = parseModelFile(kSmallAd, "ad.MAT");
  EXPECT_EQ(m.designColumnCount, 5);
  EXPECT_EQ(m.traitCount, 1);
  EXPECT_EQ(m.recordCount, 3);
  EXPECT_EQ(m.environmentCount, 1);
  EXPECT_EQ(m.randomTermCount, 2);
  EXPECT_EQ(m.columnCount, 5);
  EXPECT_EQ(m.componentCount, 3);
  EXPECT_EQ(m.modelCode, 4);
  EXPECT_EQ(m.trailingTermCount, 0);
  EXPECT_EQ(m.names, (std::vector<std::string>{"A", "D", "Error"}));
  // Terms count from 1, and the error component comes last without levels of its own. The first
  // term's two levels fill columns 1 and 2, so the second term starts at column 3.
  EXPECT_EQ(m.levels(1), 2);
  EXPECT_EQ(m.levels(2), 3);
  EXPECT_EQ(m.levels(3), 0);
  EXPECT_EQ(m.firstColumn(2), 3);
  EXPECT_EQ(m.envRecordCounts, std::vector<int>{3});
  EXPECT_EQ(m.columnRecordCounts, (std::vector<int>{2, 2, 1, 1, 1}));
  ASSERT_EQ(m.columns.size(), 5u);
  // The vector counts from 0, so columns[0] is column 1. Its line "1,2,3,1," is read as pairs of
  // record and coefficient: record 1 with 2, record 3 with 1.
  EXPECT_EQ(m.columns[0].records, (std::vector<int>{1, 3}));
  EXPECT_EQ(m.columns[4].records, std::vector<int>{3});
  EXPECT_FLOAT_EQ(m.columns[4].coefficients[0], 1.0f);
  EXPECT_EQ(m.componentName(1), "A");
  EXPECT_EQ(m.componentName(3), "Error");
  const PairLevelTables tables = pairLevelTables(m);
  ASSERT_EQ(tables.pairs.size(), 3u);
  // The last line lists the pairs flat, two numbers for each level: 1,1 then 2,2 then 1,2.
  EXPECT_EQ(tables.pairs[2], (std::array<int, 2>{1, 2}));
  EXPECT_TRUE(tables.envPairs.empty());
}

TEST(ModelFile, WithoutNamesLineAndWithEnvironmentTables) {
  const ModelFile m = parseModelFile(kTwoEnvironmentsNoNames, "an.MAT");
  EXPECT_TRUE(m.names.empty());
  EXPECT_EQ(m.blockCounts, (std::vector<int>{1, 1}));
  EXPECT_EQ(m.envRecordCounts, (std::vector<int>{2, 2}));
  // The fourth incidence line, "3,1,4,0.5,", gives record 4 the coefficient 0.5.
  EXPECT_FLOAT_EQ(m.columns[3].coefficients[1], 0.5f);
  // Without a names line a term is called V and its number, while the last component is still
  // Error.
  EXPECT_EQ(m.componentName(1), "V1");
  EXPECT_EQ(m.componentName(3), "Error");
  const PairLevelTables tables = pairLevelTables(m);
  EXPECT_EQ(tables.pairs.size(), 2u);
  ASSERT_EQ(tables.envPairs.size(), 2u);  // one triple on each environment's line
  EXPECT_EQ(tables.envPairs[1], (std::array<int, 3>{2, 2, 2}));
  EXPECT_TRUE(tables.envParents.empty());  // the animal files carry no parent table
}

TEST(ModelFile, SeedNamesLineNamesTermsAndError) {
  std::string text = kSmallAd;
  // The ten characters replaced include the trailing blank. The new line has seven names for three
  // components, so taking the third name for component 3 would give A.Am instead of Error.
  text.replace(text.find("A D Error "), 10, "A D A.Am D.Dm AE.AmE DE.DmE Error ");
  const ModelFile m = parseModelFile(text, "seed.MAT");
  EXPECT_EQ(m.componentName(1), "A");
  EXPECT_EQ(m.componentName(2), "D");
  EXPECT_EQ(m.componentName(3), "Error");
}

TEST(ModelFile, RefusesBrokenFiles) {
  const std::string full = kSmallAd;
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  auto cut = [&](int lines) {
    std::size_t at = 0;
    for (int i = 0; i < lines; ++i) at = full.find('\n', at) + 1;
    return full.substr(0, at);
  };
  const Case cases[] = {
      {"empty", "", "cut short before the design-column and trait counts (line 1)"},
      {"cut before the incidence", cut(9), "cut short before the column incidence lines (line 10)"},
      {"cut after line 2", cut(2), "cut short before the per-environment lines (line 3)"},
      {"cut inside a line", full.substr(0, full.find("3,1,\n1,1,2") + 2), "cut short inside the column incidence lines (line 13)"},
      {"letter in a count", "5,1,\n3,1,x,5,3,3,4,0,\n", "line 2 (the line of model counts) holds \"x\", which is not a number"},
      {"short count line", "5,1,\n3,1,2,5,3,3,4,\n", "line 2 (the line of model counts) holds 7 numbers where 8 are expected"},
      {"record outside", std::string(full).replace(full.find("3,1,\n1,1,2"), 4, "9,1,"), "names record 9, outside 1..3"},
      {"level counts", std::string(full).replace(full.find("2,0,3,0,0"), 9, "2,0,2,0,0"),
       "the level counts do not add up to the column count"},
  };
  for (const Case& c : cases) {
    const std::string text = message(c.text);
    EXPECT_NE(text.find(c.expected), std::string::npos) << c.what << ": " << text;
    EXPECT_EQ(text.rfind("The model file m.MAT is not usable: ", 0), 0u) << c.what;
  }
}

// Every token reads as strtod reads it: whole numbers (taken without strtod)
// and the rest alike.
TEST(ModelLineReader, ReadsEveryNumberAsStrtodDoes) {
  const char* tokens[] = {"0",   "-0",  "+7",   "007",   "123456789012345", "-123456789012345", "1234567890123456",
                          "2.5", "1e3", "-1e-2", "0x10", ".5",              "5.",               "-",
                          "+",   "12a", "1-2",  "--1",  "1e999",           "nan",              "inf"};
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so a value left from an earlier
    // token would spoil the check.
    errno = 0;
    const double expected = std::strtod(token, &end);
    // A number has to use up the token, stay in range and be finite: "12a" stops early, "1e999"
    // overflows, and "nan" and "inf" are read by strtod but are not finite. "0x10" passes as
    // hexadecimal 16.
    const bool number = *end == '\0' && errno != ERANGE && std::isfinite(expected);
    ModelLineReader reader(std::string(token) + ",\n", "m.MAT");
    if (!number) {
      EXPECT_THROW(reader.nextNumbers("a line"), RunError);
      continue;
    }
    const std::vector<double> values = reader.nextNumbers("a line");
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], expected);
    // -0 and 0 compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(values[0]), std::signbit(expected));
  }
}
