// The regional-trial generators run as processes on small trials. Every
// expected model file in fixtures/ was worked out by hand from the term lists,
// level orders and file layouts of the two dialects.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::ProcessOptions;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

const std::string kPlainCompletion = kCompletion;  // the Test programs
// The Treat programs name the trait file.
std::string storedCompletion(const TempDir& dir) {
  // The path is part of the expected text, so dir must be the very directory in which the run
  // wrote its trait file; another TempDir would never match.
  return "\n Analysis Is Completed.\n Results Are Stored In File " + dir.file("data.DAT") +
         ".\n\n Please Press Alt+F4 to Close This Screen.\n";
}

// The arguments a program takes after the data path: the GUI's, with the
// genotype switch of the random-model programs in front.
std::vector<std::string> optionsOf(const std::string& program, const std::string& genotype = "") {
  // The Test and Treat programs take two options and ignore the genotype given here. The
  // random-model programs take three with the switch first, so their callers must pass a genotype:
  // the empty default would become an empty argument.
  if (program == "trialgen_test" || program == "trialgen_treat") return {"1", "2"};
  return {genotype, "4", "0"};
}

// getline drops the newlines, and a final newline adds no extra entry. Empty lines inside the text
// stay as empty strings, so line indexes into a model file hold even where a record list is empty.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

std::vector<std::string> lastLines(const std::string& text, size_t count) {
  // The lines need a named vector because both iterators must come from the same object. The min
  // keeps the start inside it: a text of 3 lines asked for 5 gives all 3 instead of an iterator
  // before the beginning.
  const std::vector<std::string> all = lines(text);
  return {all.end() - static_cast<long>(std::min(count, all.size())), all.end()};
}

// "×" as the Test and Treat programs write it (GBK) and as the random-model
// programs write it (UTF-8).
const std::string kTimesGbk = "\xA1\xC1";
// Written as a plain literal, so this source file must stay in UTF-8; saved in GBK, the two
// constants would hold the same bytes and the checks of the random dialect would fail.
const std::string kTimes = "×";

// One run and all that it must produce. The genotype is "" for programs without a switch, where
// optionsOf drops it. The two outputs are std::string because the cases build them from shared
// pieces.
struct ModelCase {
  const char* name;
  const char* program;
  const char* genotype;  // the random-model programs' switch
  const char* data;
  const char* expected;
  std::string err;  // whole standard error, after the "oppened" line where the program prints it
  std::string out;  // whole standard output
};

}  // namespace

// Compares the model file, the trait bytes and both output streams whole, so an extra or missing
// line fails too. In standard output "<n>: a to b" gives a term's possible levels and those the
// records use: with 3 varieties, 2 locations and no record of variety 2, "Var×Loc" goes from 3 × 2
// = 6 to 4. With a random genotype "Var" is listed first, which moves the later terms up one
// number.
TEST(TrialModels, WriteTheModelFilesOfEachDialect) {
  // The example is fully crossed: 3 varieties × 2 years × 2 locations × 2 blocks gives the 24
  // records. The same counts give the later numbers, such as 12 for variety by year by location
  // and 8 for the blocks of the four cells.
  const std::string exampleReading = "\n Last Reading 3, 2, 2, 2\n Total # is 24\n";
  // Map sizes, printed by the random dialect only: YL is 2 × 2, GY and GL are 3 × 2, and GYL is 3
  // × 2 × 2. They do not depend on the genotype switch, so both random cases share them.
  const std::string exampleMaps = "YL = 4\nGY = 6\nGL = 6\nGYL = 12\n";
  const ModelCase cases[] = {
      {"example: random dialect, genotype random", "trialgen_rtest", "0", "trial_example.txt",
       "trial_example_rtest_random.MAT", exampleReading + exampleMaps + kPlainCompletion,
       " <1>: 3  to 3 ; <2>: 2  to 2 ; <3>: 2  to 2 ; <4>: 4  to 4 ; <5>: 6  to 6 ; <6>: 6  to 6 ; <7>: 12  to 12 ; "
       "<8>: 8  to 8 ;\n\n"},
      {"example: random dialect, genotype fixed", "trialgen_rtest", "1", "trial_example.txt",
       "trial_example_rtest_fixed.MAT", exampleReading + exampleMaps + kPlainCompletion,
       " <1>: 2  to 2 ; <2>: 2  to 2 ; <3>: 4  to 4 ; <4>: 6  to 6 ; <5>: 6  to 6 ; <6>: 12  to 12 ; <7>: 8  to 8 ;"
       "\n\n"},
      {"example: fixed dialect", "trialgen_test", "", "trial_example.txt", "trial_example_test.MAT",
       exampleReading + kPlainCompletion,
       " <1>: 2  to 2 ; <2>: 2  to 2 ; <3>: 4  to 4 ; <4>: 6  to 6 ; <5>: 6  to 6 ; <6>: 12  to 12 ; <7>: 8  to 8 ;"
       "\n\n"},
      // One year: "Loc" and "Var×Loc" only; the two-block cell (1, 1) gives
      // block columns 1 and 2, the single-block cell (1, 2) block column 1;
      // variety 2 has no record, so its "Var" and "Var×Loc" levels are dropped.
      {"one year, a two-block cell, an absent variety: fixed dialect", "trialgen_test", "", "trial_one_year.txt",
       "trial_one_year_test.MAT", "\n Last Reading 3, 1, 2, 1\n Total # is 6\n" + kPlainCompletion,
       " <1>: 2  to 2 ; <2>: 6  to 4 ; <3>: 2  to 2 ;\n\n"},
      {"one year, a two-block cell, an absent variety: random dialect", "trialgen_rtest", "0", "trial_one_year.txt",
       "trial_one_year_rtest_random.MAT", "\n Last Reading 3, 1, 2, 1\n Total # is 6\nGL = 4\n" + kPlainCompletion,
       " <1>: 3  to 2 ; <2>: 2  to 2 ; <3>: 6  to 4 ; <4>: 2  to 2 ;\n\n"},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, optionsOf(c.program, c.genotype));
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    // The second argument is the number of design columns ahead of the traits: Var, Year, Loc and
    // Blk here, and one more for Treat in the Treat trials.
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 4));
    EXPECT_EQ(run.result.err, kOpened + c.err);
    EXPECT_EQ(run.result.out, c.out);
  }
}

// A Treat trial in one year and one location has no random term; blocks in
// its one cell add none either, so no trailing term is counted.
TEST(TrialModels, TreatInOneYearAndOneLocation) {
  // All three cases read the same trial, so the differences come from the dialect and the switch.
  // With no random term, standard output holds just the two newlines that otherwise end the term
  // list. The random genotype still adds the map of 2 varieties × 2 treatments, hence "GT = 4".
  const ModelCase cases[] = {
      {"fixed dialect", "trialgen_treat", "", "trial_one_cell_treat.txt", "trial_one_cell_treat.MAT", "", "\n\n"},
      {"random dialect, genotype random: the variety-by-treatment map alone", "trialgen_rtreat", "0",
       "trial_one_cell_treat.txt", "trial_one_cell_rtreat_random.MAT", "GT = 4\n", "\n\n"},
      {"random dialect, genotype fixed: no map", "trialgen_rtreat", "1", "trial_one_cell_treat.txt",
       "trial_one_cell_rtreat_fixed.MAT", "", "\n\n"},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, optionsOf(c.program, c.genotype));
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
    // trialgen_rtreat prints no line about opening the data file, unlike the other three programs.
    // The name is made a std::string because comparing two char pointers would compare addresses,
    // not text.
    const std::string opened = std::string(c.program) == "trialgen_rtreat" ? "" : kOpened;
    EXPECT_EQ(run.result.err, opened + "\n Last Reading V=2, Y=1, L=1, T=2, B=2\n Total # is 8\n" + c.err +
                                  storedCompletion(dir));
    EXPECT_EQ(run.result.out, c.out);
  }
}

// Four records that cross variety, treatment, year and location: every map of
// trialgen_rtreat, the variety-by-treatment map first, each in its term's
// level order (variety slowest in "Var×Year×Loc").
TEST(TrialModels, RandomTreatWritesEveryMapInOrder) {
  TempDir dir;
  // The records, as (v, t, y, l), are (1,1,1,1), (1,2,2,2), (2,1,2,1) and (2,2,1,2). Treatment and
  // location are equal in each of them, so that pair has 2 combinations where the other pairs have
  // 4.
  const GeneratorRun run = runGenerator("trialgen_rtreat", dir, fixture("trial_crossed_treat.txt"), {"0", "4", "0"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::vector<std::string> model = lines(run.model);
  ASSERT_GE(model.size(), 3u);
  // In order: 4 records, 1 fixed value, 14 random terms, 46 levels in all, 4 in the largest term,
  // 15 variances with the error, model code 2, and 0 because no "Block" term ends the list. The 46
  // is five terms of 2 levels and nine of 4.
  EXPECT_EQ(model[1], "4,1,14,46,4,15,2,0,");
  const std::string x = kTimes;
  EXPECT_EQ(model[2], "Var Treat Var" + x + "Treat Year Loc Year" + x + "Loc Var" + x + "Year Var" + x + "Loc Treat" +
                          x + "Year Treat" + x + "Loc Var" + x + "Year" + x + "Loc Treat" + x + "Year" + x +
                          "Loc Var" + x + "Treat" + x + "Year Var" + x + "Treat" + x + "Loc Error ");
  // The first line holds the factor counts. Each later line is one map: its number of entries,
  // then the levels of each entry in turn, so "2,1,1,2,2," means two entries, (1,1) and (2,2).
  // Maps go by year before location, (v, y), (t, y), (v, l), (t, l), while the names above list
  // both variety terms before the treatment ones.
  const std::vector<std::string> maps = {
      "2,2,2,2,",                    // V, T, Y, L
      "4,1,1,1,2,2,1,2,2,",          // (v, t)
      "4,1,1,1,2,2,1,2,2,",          // (y, l)
      "4,1,1,1,2,2,1,2,2,",          // (v, y)
      "4,1,1,1,2,2,1,2,2,",          // (t, y)
      "4,1,1,1,2,2,1,2,2,",          // (v, l)
      "2,1,1,2,2,",                  // (t, l)
      "4,1,1,1,1,2,2,2,1,2,2,2,1,",  // (v, y, l), variety slowest
      "4,1,1,1,1,2,1,2,1,2,2,2,2,",  // (t, y, l)
      "4,1,1,1,1,2,2,2,1,2,2,2,1,",  // (v, t, y)
      "4,1,1,1,1,2,2,2,1,1,2,2,2,",  // (v, t, l)
  };
  // Maps close the file in the random dialect, so they can be taken from the end without counting
  // the record lists ahead of them.
  EXPECT_EQ(lastLines(run.model, maps.size()), maps);
  EXPECT_EQ(run.result.err, "\n Last Reading V=2, Y=2, L=2, T=2, B=1\n Total # is 4\n"
                            "GT = 4\nYL = 4\nGY = 4\nTY = 4\nGL = 4\nTL = 2\nGYL = 4\nTYL = 4\nGTY = 4\nGTL = 4\n" +
                                storedCompletion(dir));
}

// trialgen_treat lists the four-way interaction when blocks are present in
// several years and locations; no record loads it, so it keeps 0 levels, an
// empty record-list line, and its place before "Block".
TEST(TrialModels, TreatListsTheFourWayTermWithNoLevel) {
  TempDir dir;
  std::string data = fixture("trial_crossed_treat.txt");
  // The columns are Var, Year, Loc, Treat, Blk and the trait, so this changes the fifth number
  // only. The fixture must keep this record as written: if find fails, replace throws
  // std::out_of_range.
  data.replace(data.find("1 1 1 1 1 5"), 11, "1 1 1 1 2 5");  // a second block in cell (1, 1)
  const GeneratorRun run = runGenerator("trialgen_treat", dir, data, {"1", "2"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::vector<std::string> model = lines(run.model);
  const std::string x = kTimesGbk;
  // The fixed dialect puts the term names on the last line of the model file, where the random
  // dialect puts them on the third.
  EXPECT_EQ(model.back(), "Year Loc Year" + x + "Loc Var" + x + "Year Var" + x + "Loc Treat" + x + "Year Treat" + x +
                              "Loc Var" + x + "Year" + x + "Loc Treat" + x + "Year" + x + "Loc Var" + x + "Treat" + x +
                              "Year Var" + x + "Treat" + x + "Loc Var" + x + "Treat" + x + "Year" + x + "Loc Block Error ");
  // 4 records; 8 fixed columns from 2 varieties + 2 treatments + 4 combinations; 13 terms with 40
  // kept levels, at most 4 in one; 14 variances with the error; model code 2; and 1 for the
  // trailing "Block". The four-way term counts among the 13 but adds nothing to the 40.
  EXPECT_EQ(model[1], "4,8,13,40,4,14,2,1,");
  // V, T, V*T; then 12 terms' kept levels and priors; the block term; the error prior.
  EXPECT_EQ(model[3], "2,2,4,2,0,2,0,4,0,4,0,4,0,4,0,2,0,4,0,4,0,4,0,4,0,0,0,2,0,0,");
  // Lines: 3 counts, fixed counts, random counts, fixed list, then the terms.
  EXPECT_EQ(model[7 + 11], "") << "the four-way term's record list";
  // Term i, counted from 0, has its record list at index 7 + i, so an empty line must still be
  // written for the four-way term or "Block" would slide into its place. The list goes by level,
  // not by record: records 2, 3 and 4 are in block 1, and the edited record 1 is in block 2.
  EXPECT_EQ(model[7 + 12], "2,3,4,1,");
  EXPECT_NE(run.result.out.find(" <12>: 16  to 0 ; <13>: 2  to 2 ;"), std::string::npos) << run.result.out;
}

// Two records with large, sparse numbers: possible levels grow with the highest number, kept
// levels with the records. Year by location has 12 × 51 = 612 possible levels and keeps 2, variety
// by year 2 × 12 = 24 and variety by location 2 × 51 = 102.
TEST(TrialModels, YearsAndLocationsBeyondTheOldTable) {
  const std::string data = "Var Year Loc Blk Y\n1 12 51 1 3.5\n2 1 1 1 4.5\n";
  TempDir dir;
  GeneratorRun run = runGenerator("trialgen_rtest", dir, data, {"0", "4", "0"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  // The maps hold the numbers as they stand in the data, 12 and 51, not renumbered ones. Entries
  // are sorted by level: the year-location pair (1,1) of the second record comes before (12,51) of
  // the first.
  EXPECT_EQ(lastLines(run.model, 4),
            (std::vector<std::string>{"2,12,51,", "2,1,1,12,51,", "2,1,12,2,1,", "2,1,51,2,1,"}));
  EXPECT_EQ(run.result.out, " <1>: 2  to 2 ; <2>: 12  to 2 ; <3>: 51  to 2 ; <4>: 612  to 2 ; <5>: 24  to 2 ; "
                            "<6>: 102  to 2 ;\n\n");
  run = runGenerator("trialgen_test", dir, data, {"1", "2"});
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  // After the two fixed zeros come twelve block counts, one for each year up to the highest: 1 for
  // years 1 and 12, and 0 for the ten years without a record.
  EXPECT_EQ(lines(run.model).at(2), "0,0,1,0,0,0,0,0,0,0,0,0,0,1,") << "two fixed values, then the blocks of 12 years";
}

TEST(TrialModels, CreateDialogueWritesTheTrialTemplate) {
  TempDir dir;
  // 2 varieties, 1 year, 2 locations, 1 block.
  const GeneratorRun run = runGenerator("trialgen_test", dir, "", {"1", "2"}, "y\n2\n1\n2\n1\n");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  // The template runs with variety slowest and blocks fastest, and its trait column is a running
  // number, 1 to 4 for 2 × 1 × 2 × 1 records. The same run then reads it back and analyses it, so
  // the model file is checked as well.
  EXPECT_EQ(readFile(dir.file("data.pfd")), "Var Year Loca Blk Trait\n1 1 1 1 1\n1 1 2 1 2\n2 1 1 1 3\n2 1 2 1 4\n");
  EXPECT_EQ(run.model, fixture("trial_created.MAT"));
  EXPECT_EQ(run.result.err, kCreateQuestion +
                                "\n Input Numbers for Variety.  \n Input Number for Year.  "
                                "\n Input Numbers for Location.  \n Input Number for Blocks.  "
                                "\n Last Reading 2, 1, 2, 1\n Total # is 4\n" +
                                kPlainCompletion);
  EXPECT_EQ(run.result.out, " <1>: 2  to 2 ; <2>: 4  to 4 ;\n\n");
}

TEST(TrialModels, PriorsAskedWhenTheDataHaveNoTraits) {
  TempDir dir;
  // The one-cell Treat trial without its trait: eight fixed columns, no term.
  std::string data;
  // Cutting at the last space removes the final column, from the title line too; a title left in
  // place would name more columns than the records hold. This relies on lines that have one trait
  // and no trailing space.
  for (const std::string& line : lines(fixture("trial_one_cell_treat.txt")))
    data += line.substr(0, line.rfind(' ')) + "\n";
  GeneratorRun run = runGenerator("trialgen_treat", dir, data, {"1", "2"}, "1 2 3 4 5 6 7 8 9\n");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  // The nine answers end up in two places. The first eight are the fixed values, 2 varieties + 2
  // treatments + 4 combinations, followed here by the year's 2 blocks; the ninth is the error
  // prior that ends the next line.
  EXPECT_EQ(lines(run.model).at(2), "1,2,3,4,5,6,7,8,2,");
  EXPECT_EQ(lines(run.model).at(3), "2,2,4,9,");
  EXPECT_EQ(run.traits, "");
  std::string prompts;
  // The prompts follow each other on one line, because the program writes no newline after them
  // and input from a pipe is not echoed. With no random term, the error prompt comes straight
  // after the eighth.
  for (int k = 1; k <= 8; ++k) prompts += "Fix Effect Value (Genotype): " + std::to_string(k) + "   ";
  EXPECT_NE(run.result.err.find(prompts + " Var <ml> =  \n Analysis"), std::string::npos) << run.result.err;

  // trialgen_rtest asks no fixed-effect values.
  std::string testData;
  for (const std::string& line : lines(fixture("trial_one_year.txt"))) testData += line.substr(0, line.rfind(' ')) + "\n";
  // Five answers serve the four random terms and the error. The fixed value is written as 0
  // without being asked for.
  run = runGenerator("trialgen_rtest", dir, testData, {"0", "4", "0"}, "5 6 7 8 9\n");
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(lines(run.model).at(3), "0,6,");
  // Pairs of kept levels and prior for "Var", "Loc", "Var×Loc" and "Block", 2 with 5, 2 with 6, 4
  // with 7 and 2 with 8, then the error prior 9 by itself.
  EXPECT_EQ(lines(run.model).at(4), "2,5,2,6,4,7,2,8,9,");
  // The map size stands on the line of the last prompt, which shows that the maps are reported
  // after the priors have been read.
  EXPECT_NE(run.result.err.find("\n Total # is 6\n Var <1> =   Var <2> =   Var <3> =   Var <4> =   Var <Error> =  GL = 4"),
            std::string::npos)
      << run.result.err;
}

// The last argument picks the language of the messages, and "C" and "c" both give Chinese. Only
// the messages change: the first run must still write the model file of the English run.
TEST(TrialModels, ChineseCompletionInEachProgramsEncoding) {
  TempDir dir;
  const std::string data = fixture("trial_example.txt");
  // "\n 电脑运算已完毕. \n " in GBK, then the Alt+F4 line in GBK.
  GeneratorRun run = runGenerator("trialgen_test", dir, data, {"1", "2"}, "", "C");
  EXPECT_EQ(run.model, fixture("trial_example_test.MAT"));
  // The literal is split before "Alt" and "F4" on purpose. A hex escape takes every hex digit that
  // follows it, so the A, or the F and the 4, would otherwise be read as part of the preceding
  // byte.
  EXPECT_TRUE(endsWith(run.result.err,
                       "\n \xB5\xE7\xC4\xD4\xD4\xCB\xCB\xE3\xD2\xD1\xCD\xEA\xB1\xCF. \n \n "
                       "\xC7\xEB\xCD\xAC\xCA\xB1\xCA\xE4\xC8\xEB" "Alt\xBC\xFC\xBA\xCD" "F4\xBC\xFC\xA3\xAC"
                       "\xB9\xD8\xB5\xF4\xB8\xC3\xD4\xCB\xD0\xD0\xB5\xC4\xB4\xB0\xBF\xDA\xA1\xA3\n"))
      << run.result.err;
  run = runGenerator("trialgen_rtreat", dir, fixture("trial_one_cell_treat.txt"), {"0", "4", "0"}, "", "c");
  EXPECT_TRUE(endsWith(run.result.err, "\n 电脑运算已完毕. \n 分析结果储存在文件" + dir.file("data.DAT") +
                                           "中.\n\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n"))
      << run.result.err;
}

namespace {

// One run that must end with exit code 1. The expected text has DIR where the program prints the
// temporary directory, whose name differs from run to run.
struct ErrorCase {
  const char* name;
  const char* program;
  std::string data;  // empty: no data file
  std::vector<std::string> options;
  std::string input;
  std::string err;  // whole standard error
};

}  // namespace

TEST(TrialModels, StopWithAMessageOnBadInput) {
  const std::string titles = "Var Year Loc Blk Y\n";
  const std::string noFile = "\nExit this program and input correct file name again.\n\n";
  // The messages also fix the order of the checks. A wrong genotype switch stops trialgen_rtest
  // before it reports the data file as opened, a bad record stops a run before the "Last Reading"
  // summary, and too many levels stop it after. In the last Treat case the 1003001 counts all
  // fixed columns, 1000 varieties + 1001 treatments + 1001000 combinations, though the message
  // names the interaction.
  const ErrorCase cases[] = {
      {"trialgen_rtest: genotype switch 2", "trialgen_rtest", titles + "1 1 1 1 2\n", {"2", "4", "0"}, "",
       "Input arguments error.\n"},
      {"trialgen_rtreat: genotype switch 2", "trialgen_rtreat", titles + "1 1 1 1 2\n", {"2", "4", "0"}, "",
       "Input arguments error.\n"},
      {"trialgen_rtreat: genotype switch -1", "trialgen_rtreat", titles + "1 1 1 1 2\n", {"-1", "4", "0"}, "",
       "Input arguments error.\n"},
      {"trialgen_rtest: genotype switch not a number", "trialgen_rtest", titles + "1 1 1 1 2\n", {"fixed", "4", "0"},
       "", "Input arguments error.\n"},
      {"trialgen_rtreat: no data file, no question", "trialgen_rtreat", "", {"1", "4", "0"}, "y\n2\n1\n1\n1\n",
       "Can't Open This Data File. Quit Analysis!\n"},
      {"trialgen_treat: no data file, answered n", "trialgen_treat", "", {"1", "2"}, "n\n", kCreateQuestion + noFile},
      {"trialgen_rtest: no data file, end of input", "trialgen_rtest", "", {"0", "4", "0"}, "",
       kCreateQuestion + noFile},
      {"trialgen_test: template count at end of input", "trialgen_test", "", {"1", "2"}, "y\n2\n",
       kCreateQuestion + "\n Input Numbers for Variety.  \n Input Number for Year.  No answer on standard input.\n"},
      {"trialgen_test: negative template count", "trialgen_test", "", {"1", "2"}, "y\n2\n1\n-3\n",
       kCreateQuestion + "\n Input Numbers for Variety.  \n Input Number for Year.  \n Input Numbers for Location.  "
                         "The number of locations cannot be negative: -3.\n"},
      {"trialgen_treat: variety 0, no trailer", "trialgen_treat", "Var Year Loc Treat Blk Y\n0 1 1 1 1 2\n",
       {"1", "2"}, "", kOpened + "Record 1, column 1 (Var): 0 is below 1 (line 2 of the data file DIR/data.pfd).\n"},
      {"trialgen_rtreat: word in the treatment column, no trailer", "trialgen_rtreat",
       "Var Year Loc Treat Blk Y\n1 1 1 x 1 2\n", {"0", "4", "0"}, "",
       "Record 1, column 4 (Treat): \"x\" is not a whole number (line 2 of the data file DIR/data.pfd).\n"},
      {"trialgen_test: partial record", "trialgen_test", titles + "1 1 1 1 2\n1 1 2\n", {"1", "2"}, "",
       kOpened + "Line 3 of the data file DIR/data.pfd holds 3 values, but its title line names 5 columns (a record is one "
               "line).\n"},
      {"trialgen_rtest: location far beyond the records", "trialgen_rtest", titles + "1 1 2000000 1 2\n",
       {"0", "4", "0"}, "",
       kOpened + "\n Last Reading 1, 1, 2000000, 1\n Total # is 1\nRecord 1, column 3 (Loc): 2000000 gives the term "
                 "Loc 2000000 levels, far more than 1 records can use (at most 1000000); check the number.\n"},
      {"trialgen_treat: variety-by-treatment fixed columns far beyond the records", "trialgen_treat",
       "Var Year Loc Treat Blk Y\n1000 1 1 1001 1 2\n", {"1", "2"}, "",
       kOpened + "\n Last Reading V=1000, Y=1, L=1, T=1001, B=1\n Total # is 1\nRecord 1, column 4 (Treat): 1001 "
                 "gives the term Var\xA1\xC1Treat 1003001 levels, far more than 1 records can use (at most 1000000); check the "
                 "number.\n"},
      {"trialgen_rtest: priors at end of input", "trialgen_rtest", "Var Year Loc Blk\n1 1 1 1\n", {"0", "4", "0"}, "",
       kOpened + "\n Last Reading 1, 1, 1, 1\n Total # is 1\n Var <1> =  No answer on standard input.\n"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("data.MAT"), "earlier model");
    writeFile(dir.file("data.DAT"), "earlier traits");
    const auto r = runGenerator(c.program, dir, c.data, c.options, c.input).result;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(inDir(r.err, dir), c.err);
    EXPECT_EQ(readFile(dir.file("data.MAT")), "earlier model") << "the earlier outputs stay as they were";
    EXPECT_EQ(readFile(dir.file("data.DAT")), "earlier traits");
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.DAT"));
    // The data file may exist only where the test supplied it, so a template dialogue that is
    // refused or breaks off must not leave a partly written file.
    EXPECT_EQ(fileExists(dir.file("data.pfd")), !c.data.empty());
  }
}

TEST(TrialModels, TooFewArguments) {
  TempDir dir;
  writeFile(dir.file("data.pfd"), fixture("trial_one_cell_treat.txt"));
  const std::string data = dir.file("data.pfd");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"trialgen_test", "E"}, "Input argument error.\n"},
      {{"trialgen_treat", "E", data, "1"}, "Input argument error.\n"},
      {{"trialgen_rtest", "E", data, "0", "4"}, "Input arguments error.\n"},
      {{"trialgen_rtreat", "E", data, "0", "4"}, "Input arguments error.\n"},
  };
  // The pair is copied, not bound by reference, because argv[0] is rewritten from the short
  // program name to its path while the table is const.
  for (auto [argv, message] : cases) {
    SCOPED_TRACE(argv[0]);
    argv[0] = modelExecProgram(argv[0]);
    const auto r = runProcess(argv);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fileExists(dir.file("data.MAT")));
}

TEST(TrialModels, UnopenableOutputsInEachProgramsWords) {
  const std::pair<const char*, std::string> cases[] = {
      {"trialgen_test", "Can't Open Mat File. Quit Analysis! \n"},
      {"trialgen_rtreat", "Can't Open *.mat File. Quit Analysis!\n"},
  };
  for (const auto& [program, message] : cases) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeFile(dir.file("data.pfd"), fixture("trial_one_cell_treat.txt"));
    // A directory in the place of the output file makes the failure certain. It can be neither
    // opened for writing nor replaced by renaming a file onto it, even by root, whom removed write
    // permission would not stop.
    ASSERT_EQ(mkdir(dir.file("data.MAT").c_str(), 0755), 0);
    const auto r = runGenerator(program, dir, "", optionsOf(program, "0")).result;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.err, message)) << r.err;
  }
  TempDir dir;
  writeFile(dir.file("data.pfd"), fixture("trial_one_cell_treat.txt"));
  ASSERT_EQ(mkdir(dir.file("data.DAT").c_str(), 0755), 0);
  const auto r = runGenerator("trialgen_rtreat", dir, "", {"0", "4", "0"}).result;
  // The whole of standard error is compared: trialgen_rtreat reports the blocked trait file before
  // it prints any summary of the trial.
  EXPECT_EQ(r.err, "Can't Open *.dat File. Quit Analysis!\n");
}

// A failed allocation: the Test programs end with their trailer, the Treat
// programs with the message alone.
TEST(TrialModels, FailedAllocationTrailerByProgram) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  std::string test = "Var Year Loc Blk Y\n", treat = "Var Year Loc Treat Blk Y\n";
  // Nearly all the memory goes to the records: each has 1 for every factor, so the terms stay tiny
  // and the limit on levels is not what stops the run.
  for (int r = 0; r < 300000; ++r) {
    const std::string value = std::to_string(r % 97) + ".5\n";
    test += "1 1 1 1 " + value;
    treat += "1 1 1 1 1 " + value;
  }
  const std::string unixTrailer = "\n You Data Is Too Big for Runing in DOS System.\n"
                                  "\n You Should Analyze the Data in UNIX System.\n...Now Exiting to System...\n";
  // The data member is a reference, so the table does not copy the two large texts; both strings
  // must outlive it.
  const struct {
    const char* program;
    const std::string& data;
    std::string trailer;
  } cases[] = {{"trialgen_test", test, unixTrailer},
               {"trialgen_rtest", test, unixTrailer},
               {"trialgen_treat", treat, ""},
               {"trialgen_rtreat", treat, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    writeFile(dir.file("data.pfd"), c.data);
    std::vector<std::string> argv{modelExecProgram(c.program), "E", dir.file("data.pfd")};
    for (const std::string& option : optionsOf(c.program, "0")) argv.push_back(option);
    ProcessOptions options;
    options.workingDirectory = dir.path();
    // 48 × 2^20, or 50331648: enough for the program to start and report its failure, too little
    // to hold the 300000 records and the model. A change to the record count or to how the
    // programs store them may need a new limit.
    options.addressSpaceLimit = 48L << 20;
    const auto r = runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.err, "Not enough memory for this model.\n" + c.trailer)) << r.err;
    EXPECT_FALSE(fileExists(dir.file("data.MAT")));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
  }
}

namespace {

// The term lists of the design cases as the trial models define them, the
// bracketed terms only when a year-location cell holds more than one block.
struct TermListRow {
  bool treat;
  bool years;      // Y > 1
  bool locations;  // L > 1
  const char* always;
  const char* withBlocks;
};

// Without treatments "Loc" and "Var×Loc" are listed even for a single location, and the rows for
// one and for several locations are the same. With treatments a factor of one level brings no
// term, and one year at one location has none at all, not even "Block".
const TermListRow kTermLists[] = {
    {false, false, false, "Loc Var×Loc", "Block"},
    {false, false, true, "Loc Var×Loc", "Block"},
    {false, true, false, "Year Loc Year×Loc Var×Year Var×Loc", "Var×Year×Loc Block"},
    {false, true, true, "Year Loc Year×Loc Var×Year Var×Loc", "Var×Year×Loc Block"},
    {true, false, false, "", ""},
    {true, false, true, "Loc Var×Loc Treat×Loc", "Var×Treat×Loc Block"},
    {true, true, false, "Year Var×Year Treat×Year", "Var×Treat×Year Block"},
    {true, true, true,
     "Year Loc Year×Loc Var×Year Var×Loc Treat×Year Treat×Loc Var×Year×Loc Treat×Year×Loc Var×Treat×Year "
     "Var×Treat×Loc",
     "Var×Treat×Year×Loc Block"},  // the four-way term in trialgen_treat only
};

// The interaction maps of the random dialect, in file order.
struct MapRow {
  bool treat;
  const char* label;
  const char* factors;  // the levels of its entries
  bool years, locations, blocks, randomGenotype;  // written only when each set one holds
};

// A false flag sets no condition. The maps do not simply follow the terms: without treatments GYL
// needs blocks, as its term does, but GTY and GTL need both several years and several locations,
// so a one-location trial with blocks lists "Var×Treat×Year" and writes no GTY map.
const MapRow kMaps[] = {
    {false, "YL", "YL", true, true, false, false},   {false, "GY", "VY", true, false, false, false},
    {false, "GL", "VL", false, true, false, false},  {false, "GYL", "VYL", true, true, true, false},
    {true, "GT", "VT", false, false, false, true},   {true, "YL", "YL", true, true, false, false},
    {true, "GY", "VY", true, false, false, false},   {true, "TY", "TY", true, false, false, false},
    {true, "GL", "VL", false, true, false, false},   {true, "TL", "TL", false, true, false, false},
    {true, "GYL", "VYL", true, true, false, false},  {true, "TYL", "TYL", true, true, false, false},
    {true, "GTY", "VTY", true, true, false, false},  {true, "GTL", "VTL", true, true, false, false},
};

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string w; in >> w;) all.push_back(w);
  return all;
}

// Levels of a term in a fully crossed trial: the product of its factors'
// counts; the blocks of every cell follow each other.
long levelsOf(const std::string& name, long v, long t, long y, long l, long blocks) {
  if (name == "Block") return blocks > 1 ? blocks * y * l : 0;
  long levels = 1;
  size_t start = 0;
  // The last factor sets end to the size of the name, so the next start lies past it and the loop
  // stops. The step is the byte length of the sign, more than one in UTF-8.
  while (start <= name.size()) {
    size_t end = name.find("×", start);
    if (end == std::string::npos) end = name.size();
    const std::string factor = name.substr(start, end - start);
    levels *= factor == "Var" ? v : factor == "Treat" ? t : factor == "Year" ? y : l;
    start = end + std::string("×").size();
  }
  return levels;
}

std::string toGbkTimes(std::string text) {
  // Each pass replaces one sign, and the GBK bytes do not contain the UTF-8 ones, so the search
  // runs out and the loop ends.
  for (size_t at; (at = text.find("×")) != std::string::npos;) text.replace(at, std::string("×").size(), "\xA1\xC1");
  return text;
}

}  // namespace

// Every design case of every program on a fully crossed trial (2 varieties,
// 2 treatments, 1 or 2 years, 1 or 2 locations, 1 or 2 blocks per cell):
// the names, the counts of line 2 and the term levels, and the maps with their
// counts, against the term lists and map table above.
TEST(TrialModels, TermListsAndMapsOfEveryDesignCase) {
  // trialgen_test and trialgen_treat write a set code, 1 and 2, as does trialgen_rtreat with 2;
  // trialgen_rtest writes its genotype switch instead, marked by -1. Only trialgen_treat lists the
  // four-way term.
  const struct {
    const char* program;
    bool treat, random, fourWay;
    const char* genotype;  // "": no switch
    int modelCode;         // -1: the switch
  } programs[] = {
      {"trialgen_test", false, false, false, "", 1},   {"trialgen_treat", true, false, true, "", 2},
      {"trialgen_rtest", false, true, false, "1", -1}, {"trialgen_rtest", false, true, false, "0", -1},
      {"trialgen_rtreat", true, true, false, "1", 2},  {"trialgen_rtreat", true, true, false, "0", 2},
  };
  const long v = 2, t = 2;
  for (const auto& p : programs)
    for (const TermListRow& row : kTermLists) {
      if (row.treat != p.treat) continue;
      for (long blocks : {1L, 2L}) {
        const long y = row.years ? 2 : 1, l = row.locations ? 2 : 1;
        const bool randomGenotype = std::string(p.genotype) == "0";
        SCOPED_TRACE(std::string(p.program) + " genotype " + p.genotype + " Y=" + std::to_string(y) +
                     " L=" + std::to_string(l) + " blocks " + std::to_string(blocks));
        std::string data = p.treat ? "Var Year Loc Treat Blk Y\n" : "Var Year Loc Blk Y\n";
        for (long a = 1; a <= v; ++a)
          for (long b = 1; b <= (p.treat ? t : 1); ++b)
            for (long c = 1; c <= y; ++c)
              for (long d = 1; d <= l; ++d)
                for (long e = 1; e <= blocks; ++e) {
                  // Year and location are written before the treatment although the treatment loop
                  // lies outside theirs: the column order is Var, Year, Loc, Treat, Blk. Without
                  // treatments that loop runs once and adds no column.
                  data += std::to_string(a) + " " + std::to_string(c) + " " + std::to_string(d) + " ";
                  if (p.treat) data += std::to_string(b) + " ";
                  data += std::to_string(e) + " 1.5\n";
                }

        std::vector<std::string> names;
        // A random genotype moves its effects to the head of the term list. The exception is a
        // Treat trial in one year and one location, which has no term under either switch.
        if (randomGenotype && (!p.treat || row.years || row.locations))
          names = p.treat ? std::vector<std::string>{"Var", "Treat", "Var×Treat"} : std::vector<std::string>{"Var"};
        for (const std::string& name : words(row.always)) names.push_back(name);
        if (blocks > 1)
          for (const std::string& name : words(row.withBlocks))
            if (name != "Var×Treat×Year×Loc" || p.fourWay) names.push_back(name);
        std::string namesLine, termLine;
        long columns = 0, largest = 0;
        for (const std::string& name : names) {
          namesLine += name + " ";
          // No record loads the four-way term, so it counts 0 here; levelsOf would return the full
          // product of its factors.
          const long levels = name == "Var×Treat×Year×Loc" ? 0 : levelsOf(name, v, t, y, l, blocks);
          termLine += std::to_string(levels) + ",0,";
          columns += levels;
          largest = std::max(largest, levels);
        }
        namesLine += "Error ";
        const long k = static_cast<long>(names.size());
        // With a random genotype one fixed value is left, also in the Treat case without terms.
        // Otherwise the fixed columns are 2 + 2 + 4 = 8 with treatments and 2 without.
        const long fixed = randomGenotype ? 1 : p.treat ? v + t + v * t : v;
        const int modelCode = p.modelCode >= 0 ? p.modelCode : std::stoi(p.genotype);
        const bool trailing = !names.empty() && names.back() == "Block";
        // For trialgen_treat with 2 years, 2 locations and 2 blocks this gives
        // "32,8,13,64,8,14,2,1,": 2^5 records, 8 fixed columns, 13 terms with 64 levels, at most 8
        // in one, 14 variances with the error, code 2 and a trailing "Block".
        const std::string countLine = std::to_string(v * (p.treat ? t : 1) * y * l * blocks) + "," +
                                      std::to_string(fixed) + "," + std::to_string(k) + "," + std::to_string(columns) +
                                      "," + std::to_string(largest) + "," + std::to_string(k + 1) + "," +
                                      std::to_string(modelCode) + "," + std::to_string(trailing) + ",";

        TempDir dir;
        const GeneratorRun run = runGenerator(p.program, dir, data, optionsOf(p.program, p.genotype));
        ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
        const std::vector<std::string> model = lines(run.model);
        ASSERT_GE(model.size(), 5u);
        EXPECT_EQ(model[1], countLine);
        if (!p.random) {
          EXPECT_EQ(model.back(), toGbkTimes(namesLine));
          EXPECT_EQ(model[3], (p.treat ? "2,2,4," : "2,") + termLine + "0,");
          continue;
        }
        EXPECT_EQ(model[2], namesLine);
        // The random dialect writes the names on the third line and then one line for each fixed
        // value, so the place of the term line depends on the fixed count: index 4 for a random
        // genotype, 11 for 8 fixed columns.
        EXPECT_EQ(model[3 + fixed], termLine + "0,");
        std::string labels;
        std::vector<std::string> maps;
        for (const MapRow& map : kMaps) {
          if (map.treat != p.treat || (map.years && !row.years) || (map.locations && !row.locations) ||
              (map.blocks && blocks == 1) || (map.randomGenotype && !randomGenotype))
            continue;
          long count = 1;
          for (const char* f = map.factors; *f; ++f) count *= *f == 'V' ? v : *f == 'T' ? t : *f == 'Y' ? y : l;
          labels += std::string(map.label) + " = " + std::to_string(count) + "\n";
          maps.push_back(std::to_string(count) + ",");
        }
        // The labels must fill the whole space between the total and the completion message, so a
        // map that should not be there fails the test as much as a missing one.
        EXPECT_NE(run.result.err.find(" Total # is " + std::to_string(v * (p.treat ? t : 1) * y * l * blocks) + "\n" +
                                      labels + "\n Analysis"),
                  std::string::npos)
            << run.result.err;
        const std::vector<std::string> last = lastLines(run.model, maps.size());
        // Only the entry count at the head of each map line is compared; the entries themselves
        // are checked in RandomTreatWritesEveryMapInOrder.
        for (size_t m = 0; m < maps.size(); ++m)
          EXPECT_EQ(last[m].substr(0, maps[m].size()), maps[m]) << "map " << m;
      }
    }
}

namespace {

// Each program with a small trial of its design, and the same trial without
// its trait (the run then asks for priors and waits).
struct KillCase {
  const char* program;
  const char* data;
  size_t designColumns;
  const char* firstPrompt;
  // Tied to the size of the fixture: more records can push the trait file over this limit, and the
  // failure would then name the wrong file.
  long modelFailsAt;  // a file size limit the trait file fits and the model file does not
};

const KillCase kKillCases[] = {
    {"trialgen_test", "trial_example.txt", 4, "Fix Effect Value (Genotype): 1   ", 300},
    {"trialgen_rtest", "trial_example.txt", 4, " Var <1> =  ", 300},
    {"trialgen_treat", "trial_one_cell_treat.txt", 5, "Fix Effect Value (Genotype): 1   ", 40},
    {"trialgen_rtreat", "trial_one_cell_treat.txt", 5, "Fix Effect Value (Genotype): 1   ", 40},
};

// The design columns of every line: the titles and records without traits.
std::string designColumnsOnly(const std::string& data, size_t designColumns) {
  // Keeps columns by count, so it removes any number of traits. The trailing space it leaves on
  // each line, the title included, is harmless to a reader that splits on spaces.
  std::string out;
  for (const std::string& line : lines(data)) {
    const std::vector<std::string> tokens = words(line);
    for (size_t i = 0; i < designColumns && i < tokens.size(); ++i) out += tokens[i] + " ";
    out += "\n";
  }
  return out;
}

const std::string kEarlierModel = "4,2,\nearlier model file\n";
const std::string kEarlierTraits = "earlier traits";

}  // namespace

// Four stages share one directory: a run killed at its first prompt, a full run that replaces both
// outputs, and two runs stopped by a file size limit. The order matters, since the second stage
// has to clear what the first left behind.
TEST(TrialModels, KilledOrFailingRunsLeaveTheEarlierFiles) {
  for (const KillCase& c : kKillCases) {
    SCOPED_TRACE(c.program);
    std::vector<std::string> command{modelExecProgram(c.program), "E", ""};
    TempDir dir;
    command[2] = dir.file("data.pfd");
    for (const std::string& option : optionsOf(c.program, "0")) command.push_back(option);
    // This local variable hides the helper function inDir that other tests call, so the helper
    // cannot be used by that name inside the loop.
    ProcessOptions inDir;
    inDir.workingDirectory = dir.path();
    auto writeEarlier = [&] {
      writeFile(dir.file("data.MAT"), kEarlierModel);
      writeFile(dir.file("data.DAT"), kEarlierTraits);
    };
    auto expectEarlierAndNoTemporary = [&] {
      EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
      EXPECT_EQ(readFile(dir.file("data.DAT")), kEarlierTraits);
      EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
      EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.DAT"));
    };

    // Killed while it asks for priors: both outputs are open under their
    // temporary names, the trait file written.
    writeEarlier();
    writeFile(dir.file("data.pfd"), designColumnsOnly(fixture(c.data), c.designColumns));
    {
      marl::test::RunningProcess run(command, inDir);
      // Waiting for the prompt fixes the moment of the kill: the program is then blocked on
      // standard input with its outputs unfinished. A kill after a set delay could come before the
      // files are opened.
      ASSERT_TRUE(run.awaitOutput(c.firstPrompt)) << run.err();
      EXPECT_TRUE(marl::test::hasTemporary(dir.path(), "data.MAT"));
      EXPECT_TRUE(marl::test::hasTemporary(dir.path(), "data.DAT"));
      EXPECT_TRUE(run.kill());
    }
    // Temporaries are not checked here, because a killed process gets no chance to remove its own;
    // that is left to the next run.
    EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
    EXPECT_EQ(readFile(dir.file("data.DAT")), kEarlierTraits);

    // The next run replaces both and removes the temporaries of the killed one.
    writeFile(dir.file("data.pfd"), fixture(c.data));
    auto r = runProcess(command, inDir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("data.DAT")), expectedTraitBytes(fixture(c.data), static_cast<int>(c.designColumns)));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));

    // A write that fails (a file size limit, as a full disk) on the trait
    // file, then on the model file.
    for (const auto& [limit, failed] : {std::pair<long, const char*>{8, "data.DAT"}, {c.modelFailsAt, "data.MAT"}}) {
      SCOPED_TRACE(failed);
      // Needed before each limit, since the full run above has replaced both files with real
      // results.
      writeEarlier();
      ProcessOptions limited = inDir;
      limited.fileSizeLimit = limit;
      r = runProcess(command, limited);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(endsWith(r.err, "Can't write " + dir.file(failed) + ". Quit Analysis! \n")) << r.err;
      // When the model file fails, the trait file has already been written in full, yet the
      // earlier one must still be in place: the two outputs are replaced together or not at all,
      // so a model never stands beside the traits of another run.
      expectEarlierAndNoTemporary();
    }
  }
}
