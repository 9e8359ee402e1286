/*
 * Pins what the readers of trial data accept and refuse, running parseDataFile over in-memory text
 * and readQtlTable over a temporary file opened through CheckedFile. Refused input is observed
 * through the text of the RunError, so the wording of the messages is part of what is tested. The
 * other tests feed literals to the checks and summaries that follow parsing: the grouping of
 * environments, all-zero traits and environment means.
 */
#include "engines/common/data_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "run_support/run_error.h"

using namespace marl;

namespace {

// Gives the message of the RunError that parsing raises, or an empty string when the text is
// accepted. A wrongly accepted text therefore fails both searches in RefusesWhatIsNotData.
std::string failure(const std::string& text, int design = 5) {
  try {
    parseDataFile(text, "d.pfd", breedingDataLayout(design));
  } catch (const RunError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(DataFile, TitlesFromTheFirstLineAndRecordsAsLines) {
  // A two-digit environment and a title "cob" are plain words; a record is
  // one line, whatever its line end; blank lines hold no record.
  const std::string text =
      "\n  Env Female Male Gen Blk cob Y2 \n"
      "12 1 1 0 1 10.5 -3\r"
      "\n"
      "12 2 2 0 1 11e0 0.25\r\n\r\n";
  const DataTable d = parseDataFile(text, "d.pfd", breedingDataLayout(5));
  EXPECT_EQ(d.traitCount, 2);
  EXPECT_EQ(d.recordCount, 2);
  EXPECT_EQ(d.traitTitle(1), "cob");
  EXPECT_EQ(d.designValue(2, 1), 12);
  EXPECT_EQ(d.designValue(2, 3), 2);
  // Titles and design values are addressed from 1, but traits is indexed from 0, trait first and
  // record second: traits[1][0] is Y2 of the first record, -3.
  EXPECT_FLOAT_EQ(d.traits[0][1], 11.0f);
  EXPECT_FLOAT_EQ(d.traits[1][0], -3.0f);
}

TEST(DataFile, RefusesWhatIsNotData) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {"Env Female Male Gen\n1 1 1 0\n", "its title line holds 4 titles, fewer than the 5 design columns"},
      {"Env Female Male Gen Blk Y\n", "it holds no record"},
      {"", "fewer than the 5 design columns"},
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 2.5\n1 1 2 1\n", "line 3 holds 4 values, but its title line names 6 columns"},
      // A value moved from one line to the next shifts no record: the first line names the fault.
      {"Env Female Male Gen Blk Y\n1 1 1 0 1\n2.5 1 1 2 1 1 3.5\n", "line 2 holds 5 values, but its title line names 6 columns"},
      {"\r\nEnv Female Male Gen Blk Y\r\n\r\n1 1 1 0 1 2.5 7\r\n", "line 4 holds 7 values"},
      // A token too long to show whole is cut.
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 " + std::string(1 << 20, 'x') + "\n",
       "holds \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (1048576 bytes)\", not a number"},
      {"Env Female Male Gen Blk Y\n1 1 1.5 0 1 2.5\n", "record 1, column 3 (Male) holds \"1.5\", not a whole number"},
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 2.5\n0 1 1 0 1 2.5\n", "record 2, column 1 (Env) holds 0, less than 1"},
      {"Env Female Male Gen Blk Y\n1 1 1 -1 1 2.5\n", "record 1, column 4 (Gen) holds -1, less than 0"},
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 .\n", "record 1, column 6 (Y) holds \".\", not a number"},
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 2.5ch\n", "holds \"2.5ch\", not a number"},
      {"Env Female Male Gen Blk Y\n1 1 1 0 1 nan\n", "holds \"nan\", not a number"},
  };
  for (const Case& c : cases) {
    const std::string text = failure(c.text);
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    // Searching backwards from position 0 can match only at the very start, so this demands the
    // prefix.
    EXPECT_EQ(text.rfind("The data file d.pfd is not usable: ", 0), 0u) << text;
  }
}

TEST(DataFile, EnvironmentsMustComeGroupedInOrder) {
  // Puts the title line in front, so the calls below list records only.
  auto counts = [](const char* records) {
    return groupedEnvironmentCounts(parseDataFile(std::string("E F M G B Y\n") + records, "d.pfd", breedingDataLayout(5)));
  };
  EXPECT_EQ(counts("1 1 1 0 1 1\n1 1 1 0 1 1\n2 1 1 0 1 1\n"), (std::vector<int>{2, 1}));
  // Environments have to start at 1 and rise by one: a jump from 1 to 3, a return to 1 after 2 and
  // a start at 2 are refused.
  EXPECT_THROW(counts("1 1 1 0 1 1\n3 1 1 0 1 1\n"), RunError);
  EXPECT_THROW(counts("1 1 1 0 1 1\n2 1 1 0 1 1\n1 1 1 0 1 1\n"), RunError);
  EXPECT_THROW(counts("2 1 1 0 1 1\n"), RunError);
}

TEST(DataFile, OnlyAllZeroTraitsAreLeftOut) {
  EXPECT_TRUE(isAllZeroTrait({0, 0, 0}));
  // Tiny values of either sign still count as zero.
  EXPECT_TRUE(isAllZeroTrait({1e-4f, -1e-4f, 0}));
  EXPECT_FALSE(isAllZeroTrait({0.2f, 0.2f, 0.2f}));  // sum 0.6
  EXPECT_FALSE(isAllZeroTrait({1, -1}));             // sum 0
  EXPECT_FALSE(isAllZeroTrait({-1, 0}));
}

TEST(DataFile, EnvironmentMeans) {
  // The counts cut the values into runs: (1+2+3)/3 is 2, the environment without records gives 0
  // rather than a division by zero, and (10+20)/2 is 15.
  EXPECT_EQ(environmentMeans({1, 2, 3, 10, 20}, {3, 0, 2}), (std::vector<float>{2, 0, 15}));
}

TEST(DataFile, QtlTableHasOneTitleMoreThanColumnsOfValues) {
  // Environment, block and line, two traits, and the row end ";" read and
  // not kept; a title line without room for the trailing column is refused.
  ModelFile model;
  model.path = "q.MAT";
  model.designColumnCount = 3;
  model.recordCount = 2;
  const auto read = [&](const std::string& text) {
    const std::string path = ::testing::TempDir() + "q.QTL";
    std::FILE* file = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), file);
    // Closing flushes the buffered text, which has to be on disk before CheckedFile opens the same
    // path.
    std::fclose(file);
    CheckedFile table(path, "r", "no table");
    return readQtlTable(table, model, {.recordCount = "{dataRecords} of {modelRecords}", .environments = ""});
  };
  // Six titles less three design columns and the trailing one leave two traits.
  const DataTable d = read("Env\tBlk\tLine\tY1\tY2\tcob\t\n1\t2\t7\t1.5\t-2\t ;\n2\t1\t9\t3\t4\t ;\n");
  EXPECT_EQ(d.traitCount, 2);
  EXPECT_EQ(d.traitTitle(2), "Y2");
  EXPECT_EQ(d.designValue(2, 3), 9);
  EXPECT_FLOAT_EQ(d.traits[1][0], -2.0f);
  // Both returns build a std::string because the deduced return type of a lambda has to be the
  // same at each return.
  const auto failureOf = [&](const std::string& text) {
    try {
      read(text);
    } catch (const RunError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_NE(failureOf("Env Blk Line\n1 1 1\n").find("fewer than the 4 design columns"), std::string::npos);
  // One data record against the model's two fills the placeholders of the message.
  EXPECT_EQ(failureOf("Env Blk Line Y1 ;\n1 1 1 5 ;\n"), "1 of 2");
  EXPECT_NE(failureOf("Env Blk Line Y1 ;\n1 1 0 5 ;\n1 1 1 5 ;\n").find("less than 1"), std::string::npos);
}
