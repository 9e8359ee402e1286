// The agronomy generators other than cropgen_ad, run as processes. Every
// expected model file in fixtures/ was worked out by hand from the model's
// coefficient table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::readFile;
using marl::test::TempDir;

using namespace marl::gen::test;

namespace {

// Command-line options shared by the tests below. LevelCountsFarBeyondTheRecordsAreRefused swaps
// the first one between "1" and "0" to turn the block term on and off, so the order matters.
const std::vector<std::string> kOptions{"1", "1", "4", "0"};
// Serves as a marker for the start banner. The tests look for this line in standard error to tell
// whether a program printed its banner.
const std::string kBannerUsage = "\n  This program will read your data file for making several matrices.";

// One run of one program. data and expected are names passed to fixture(), not file contents, and
// the same data can appear with several programs because each model yields a different file from
// it.
struct ModelCase {
  const char* program;
  const char* data;
  const char* expected;
  std::string completion;  // standard error after the open line
};

}  // namespace

TEST(CropModels, WriteTheirModelFiles) {
  const std::string adaaCompletion = "\n Analysis Is Completed.\n\n Please Press Alt+F4 to Close This Screen.\n";
  // Records: parent 1 (code 0), parent 2 (code 0), cross 1 x 2 as F1 (code 1) and as F2 (code 2).
  const ModelCase cases[] = {
      {"cropgen_a", "codes_0_1_2.txt", "cropgen_a.MAT", kCompletion},
      {"cropgen_a", "genotypes_two_env.txt", "cropgen_a_two_env.MAT", kCompletion},
      {"cropgen_adaa", "codes_0_1_2.txt", "cropgen_adaa.MAT", adaaCompletion},
      {"cropgen_adm", "codes_0_1_2.txt", "cropgen_adm.MAT", kCompletion},
      {"cropgen_adm", "worked_example.txt", "cropgen_adm_codes_0_1.MAT", kCompletion},
      {"cropgen_admp", "codes_0_1_2.txt", "cropgen_admp.MAT", kCompletion},
      {"cropgen_admp", "worked_example.txt", "cropgen_admp_codes_0_1.MAT", kCompletion},
      {"cropgen_amc", "codes_0_1_2.txt", "cropgen_amc.MAT", kCompletion},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.data);
    // Each case gets its own directory. The output names are the same from run to run, so a file
    // left by an earlier case could otherwise satisfy the checks of a later one.
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, kOptions);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
    // The match is on the end of standard error because cropgen_admp prints its banner ahead of
    // the open line. Nothing may stand between the open line and the completion text.
    EXPECT_TRUE(endsWith(run.result.err, kOpened + c.completion)) << run.result.err;
    const bool banner = std::string(c.program) == "cropgen_admp";
    // Comparing two booleans tests both directions: cropgen_admp must print the banner, and the
    // other programs must not.
    EXPECT_EQ(run.result.err.find(kBannerUsage) != std::string::npos, banner);
    const bool termLines = std::string(c.program) != "cropgen_adaa";
    // Works the same way as the banner check: cropgen_adaa must leave the random term lines out,
    // and the other programs must print them.
    EXPECT_EQ(run.result.out.find("Random Term = 1\n") != std::string::npos, termLines);
  }
}

TEST(CropModels, DroppingKeepsEveryGenotypeInTheGenotypeTables) {
  TempDir dir;
  const GeneratorRun run = runGenerator("cropgen_a", dir, fixture("genotypes_two_env.txt"), kOptions);
  // One search string covers both the dropping counts, where group 2 goes from 4 to 3, and the
  // genotype table after them. The check therefore also fails if the table loses an entry or moves
  // away from the counts.
  EXPECT_NE(run.result.out.find(" <1>: 2  to 2 ; <2>: 4  to 3 ;\n\n1,1; 2,2; \n\n"), std::string::npos)
      << run.result.out;
}

// Runs two parents with code 0 and their cross 1 x 2 with the code under test. Accepted codes do
// not simply end at a maximum: cropgen_ad takes 60 but refuses 7, so a range check could not
// replace the lookup.
TEST(CropModels, GenerationCodesOutsideTheirTables) {
  struct CodeCase {
    const char* program;
    int code;
    bool accepted;
  };
  const CodeCase cases[] = {
      {"cropgen_a", 4, true},      {"cropgen_a", 5, false},     {"cropgen_amc", 2, true},
      {"cropgen_amc", 3, false},   {"cropgen_adaa", 6, true},   {"cropgen_adaa", 30, false},
      {"cropgen_adm", 6, true},    {"cropgen_adm", 30, false},  {"cropgen_admp", 6, true},
      {"cropgen_admp", 40, false}, {"cropgen_ad", 60, true},    {"cropgen_ad", 7, false},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " code " + std::to_string(c.code));
    TempDir dir;
    const std::string data = "Env Female Male Gen Blk Y\n1 1 1 0 1 2.5\n1 2 2 0 1 3.5\n1 1 2 " +
                             std::to_string(c.code) + " 1 3.0\n";
    const GeneratorRun run = runGenerator(c.program, dir, data, {"1", "1", "4", "0"});
    EXPECT_EQ(run.result.exitCode, c.accepted ? 0 : 1);
    // An accepted code must also not end in this text, so the comparison covers both outcomes. A
    // refusal is reported on both streams, in different words.
    EXPECT_EQ(endsWith(run.result.out, "NO SUCH case!"), !c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(endsWith(run.result.err, "No such case. exit program.\n"));
      // A refused code must be found before the model file is put in place, so that no partial
      // model is left for a later step to read.
      EXPECT_FALSE(fileExists(dir.file("data.MAT")));
    }
  }
}

TEST(CropModels, FewerThanThreeArguments) {
  for (const char* program : {"cropgen_a", "cropgen_adaa", "cropgen_adm", "cropgen_admp", "cropgen_amc"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    const std::string path = marl::test::modelExecProgram(program);
    // Passes two arguments, the language and the data path. That path does not exist in the new
    // directory, yet the expected message is about the arguments, so their count has to be checked
    // before the file is opened.
    const auto r = marl::test::runProcess({path, "E", dir.file("data.pfd")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.err, "Input argument error on " + path + "\n")) << r.err;
    // Three arguments are enough.
    const GeneratorRun run = runGenerator(program, dir, fixture("codes_0_1_2.txt"), {"1"});
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  }
}

TEST(CropModels, DesignTemplates) {
  struct TemplateCase {
    const char* name;
    // In order: the number of environments, the first and last female, the first and last male,
    // then the two counts for generations and blocks.
    std::string sizes;  // answers after "y"
    int rows;           // rows under the title
    std::string firstRows;
  };
  const TemplateCase cases[] = {
      // 6 female parent rows, 4 male parent rows, 3 x 2 crosses x 2 generations x 2 blocks.
      {"separate parent sets", "1\n1,3\n4,5\n2\n2\n", 6 + 4 + 24,
       "Year  Female  Male  Cross  Block\n1  1  1  0  1\n1  1  1  0  2\n1  2  2  0  1\n"},
      // A diallel: no male parent rows, every ordered pair of different parents.
      {"equal parent sets", "1\n1,4\n1,4\n1\n1\n", 4 + 12,
       "Year  Female  Male  Cross  Block\n1  1  1  0  1\n1  2  2  0  1\n1  3  3  0  1\n1  4  4  0  1\n"
       "1  1  2  1  1\n1  1  3  1  1\n1  1  4  1  1\n1  2  1  1  1\n"},
  };
  for (const TemplateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Fixed effect and priors for whatever terms the template gives; extra answers are not read.
    const GeneratorRun run = runGenerator("cropgen_adm", dir, "", kOptions, "y\n" + c.sizes + "0 1 1 1 1 1 1 1 1 1\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    const std::string file = readFile(dir.file("data.pfd"));
    EXPECT_EQ(file.substr(0, c.firstRows.size()), c.firstRows);
    // The title row adds one newline to the rows. With separate parent sets that is 6 + 4 + 24 + 1
    // = 35, and with the diallel 4 + 12 + 1 = 17.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), c.rows + 1);
  }

  // No environment: the title row only, which holds no record.
  TempDir dir;
  // Zero environments is a legal answer, unlike a negative number. The template is written with
  // its title alone, and the run fails afterwards, when the file turns out to have no records.
  const GeneratorRun run = runGenerator("cropgen_adm", dir, "", kOptions, "y\n0\n1,2\n1,2\n1\n1\n");
  EXPECT_EQ(run.result.exitCode, 1);
  EXPECT_EQ(readFile(dir.file("data.pfd")), "Year  Female  Male  Cross  Block\n");
  EXPECT_TRUE(endsWith(run.result.err, "The data file holds no record.\n"));
}

// Unlike cropgen_adm, this program writes comma-separated rows without a title and ends with exit
// code 1 instead of going on to the analysis. It also asks for no generation count: the answers
// are environments, females, males and blocks.
TEST(CropModels, AdmpWritesTheCommaTemplateAndStops) {
  TempDir dir;
  const GeneratorRun run = runGenerator("cropgen_admp", dir, "", kOptions, "y\n1\n1,2\n3,3\n1\n");
  EXPECT_EQ(run.result.exitCode, 1);
  // Female parents 1-2, parents 2-3 again from the last female (the male range
  // ends above it), then the crosses 1 x 3 and 2 x 3.
  EXPECT_EQ(readFile(dir.file("data.pfd")), "1,1,1,0,1\n1,2,2,0,1\n1,2,2,0,1\n1,3,3,0,1\n1,1,3,1,1\n1,2,3,1,1\n");
  EXPECT_TRUE(endsWith(run.result.err, kCreateQuestion + "The new file " + dir.file("data.pfd") +
                                           " holds a design template: complete it with a title row and the trait "
                                           "values, then run the analysis again.\n"))
      << run.result.err;
  // rfind with position 0 can match only at the very start, which makes this a starts-with test.
  EXPECT_EQ(run.result.err.rfind("\n\n  Marlstone", 0), 0u) << "the banner comes first";
  // A missing banner fails here too, since npos is larger than any real position. The question
  // itself is already required by the check on the end of standard error.
  EXPECT_LT(run.result.err.find(kBannerUsage), run.result.err.find(kCreateQuestion));
  EXPECT_NE(run.result.out.find("\n Input First, Last Numbers for Female Parent.   "), std::string::npos);
}

TEST(CropModels, ChineseTextsAndEncodings) {
  // "电脑运算已完毕" in GBK and in UTF-8.
  const std::string gbk = "\xB5\xE7\xC4\xD4\xD4\xCB\xCB\xE3\xD2\xD1\xCD\xEA\xB1\xCF";
  // The same sentence in the other encoding. The comparisons are on raw bytes, so a program that
  // switches encoding fails even though the text reads the same.
  const std::string utf8 = "电脑运算已完毕";
  struct LanguageCase {
    const char* program;
    std::string completed;  // start of the completion lines, or "" when there is none
  };
  const LanguageCase cases[] = {
      {"cropgen_a", "\n " + gbk + ". \n "},   // then the Alt+F4 line, each in GBK
      {"cropgen_adm", "\n " + gbk + ". \n "},
      {"cropgen_admp", "\n " + gbk + ". \n "},
      {"cropgen_amc", "\n " + utf8 + ". \n "},
      {"cropgen_adaa", ""},
  };
  for (const LanguageCase& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, fixture("codes_0_1_2.txt"), kOptions, "", "C");
    EXPECT_EQ(run.result.exitCode, 0);
    // Points just past the open line, where the completion text begins. Comparing from here, not
    // from the end, leaves the Alt+F4 line that follows out of the check.
    const size_t at = run.result.err.find(kOpened) + kOpened.size();
    if (c.completed.empty())
      EXPECT_EQ(run.result.err.substr(at, 2), "\n ");
    else
      EXPECT_EQ(run.result.err.substr(at, c.completed.size()), c.completed);
  }
}

// The limit on levels is the larger of 1000000 and 100 per record. Two records stay at 1000000,
// while 10001 records allow 1000100, so 1000100 passes and 1000101 is refused.
TEST(CropModels, LevelCountsFarBeyondTheRecordsAreRefused) {
  // The record numbers in the messages start below this title row: "Record 3" is the third data
  // line, not the third line of the file.
  const std::string titles = "Env Female Male Gen Blk Y\n";
  std::string tenThousandRecords;
  // At 100 levels per record, 10000 records give exactly 1000000. The one record each case adds is
  // the first to lift the limit above that floor.
  for (int r = 0; r < 10000; ++r) tenThousandRecords += "1 1 1 0 1 1.0\n";
  struct LimitCase {
    const char* name;
    const char* program;
    std::string records;
    const char* blockSwitch;
    std::string message;  // empty: the run succeeds
    const char* language = "E";
  };
  const std::string beyond = " levels, far more than ";
  // The D counts differ by design. In cropgen_ad, 60000 parents give 60000 x 60001 / 2 =
  // 1800030000. In cropgen_adm, the 700000 parents are joined by females 1-2 times males 3-600000,
  // so 700000 + 2 x 599998 = 1899996. For AE, 600000 parents are within the limit alone but become
  // 1200000 over two environments.
  const LimitCase cases[] = {
      {"a mistyped parent of a diallel cross", "cropgen_ad", "1 1 1 0 1 2.0\n1 1 2 1 1 3.0\n1 2 60000 1 1 4.0\n", "1",
       "Record 3, column 3 (Male): 60000 gives the term D 1800030000" + beyond +
           "3 records can use (at most 1000000); check the number."},
      {"a mistyped genotype", "cropgen_a", "1 1 1 0 1 2.0\n1 2000000000 2000000000 0 1 3.0\n", "1",
       "Record 2, column 2 (Female): 2000000000 gives the term G 2000000000" + beyond +
           "2 records can use (at most 1000000); check the number."},
      {"the pairs of a factorial come from the crossing ranges", "cropgen_adm",
       "1 1 1 0 1 2.0\n1 700000 700000 0 1 2.5\n1 1 3 1 1 3.0\n1 2 600000 1 1 4.0\n", "1",
       "Record 4, column 3 (Male): 600000 gives the term D 1899996" + beyond +
           "4 records can use (at most 1000000); check the number."},
      {"an interaction term multiplies by the environments", "cropgen_ad",
       "1 1 1 0 1 2.0\n2 600000 600000 0 1 3.0\n", "1",
       "Record 2, column 2 (Female): 600000 gives the term AE 1200000" + beyond +
           "2 records can use (at most 1000000); check the number."},
      {"a mistyped block", "cropgen_amc", "1 1 1 0 1 2.0\n1 2 2 0 2000000 3.0\n", "1",
       "Record 2, column 5 (Blk): 2000000 gives the term Blk 2000000" + beyond +
           "2 records can use (at most 1000000); check the number."},
      {"block numbers without a block term", "cropgen_amc", "1 1 1 0 1 2.0\n1 2 2 0 2000000 3.0\n", "0", ""},
      {"a mistyped block, Chinese", "cropgen_amc", "1 1 1 0 1 2.0\n1 2 2 0 2000000 3.0\n", "1",
       "第 2 条记录, 第 5 列 (Blk): 2000000 使 Blk 项有 2000000 个水平, 远超过 2 条记录所能用到的 (最多 1000000 个); "
       "请检查该编号.",
       "C"},
      {"a million levels whatever the records", "cropgen_ad", "1 1 1 0 1 2.0\n1 1000000 1000000 0 1 3.0\n", "1", ""},
      {"one level more", "cropgen_ad", "1 1 1 0 1 2.0\n1 1000001 1000001 0 1 3.0\n", "1",
       "Record 2, column 2 (Female): 1000001 gives the term A 1000001" + beyond +
           "2 records can use (at most 1000000); check the number."},
      {"100 levels per record", "cropgen_ad", tenThousandRecords + "1 1000100 1000100 0 1 3.0\n", "1", ""},
      {"one level more per record", "cropgen_ad", tenThousandRecords + "1 1000101 1000101 0 1 3.0\n", "1",
       "Record 10001, column 2 (Female): 1000101 gives the term A 1000101" + beyond +
           "10001 records can use (at most 1000100); check the number."},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, titles + c.records, {c.blockSwitch, "1", "4", "0"}, "",
                                          c.language);
    // A refused number never reaches an allocation: memory follows the records.
    EXPECT_LT(run.result.peakResidentKb, 256 * 1024);
    if (c.message.empty()) {
      EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
      continue;
    }
    EXPECT_EQ(run.result.exitCode, 1);
    // Compares all of standard error, so a refused run may print the open line and one message,
    // with no completion text or second complaint.
    EXPECT_EQ(run.result.err, kOpened + c.message + "\n");
    EXPECT_FALSE(fileExists(dir.file("data.MAT")));
    EXPECT_FALSE(fileExists(dir.file("data.DAT")));
  }
}

// Inputs for bad ranges and negative counts end at the refused answer, so the check cannot wait
// for later ones.
TEST(CropModels, TemplateAnswersAreCheckedBeforeAnyRow) {
  const std::string tooBig = "The template would have more rows than a data file can hold (at most 2147483647 records).";
  struct AnswerCase {
    const char* program;
    const char* language;
    std::string input;
    std::string message;
  };
  // In the first oversized case the female rows alone still fit in 2147483647, and it is the sum
  // with the crosses that goes over. In the second, the product of the four sizes is near 2 to the
  // power 124, beyond 64-bit arithmetic as well, so the row count must be guarded against overflow
  // while it is computed.
  const AnswerCase cases[] = {
      {"cropgen_admp", "E", "y\n1\n2,1\n",
       "The female parents 2,1: the first number must be at least 1 and not above the last."},
      {"cropgen_admp", "E", "y\n1\n1,2\n0,3\n",
       "The male parents 0,3: the first number must be at least 1 and not above the last."},
      {"cropgen_admp", "E", "y\n1\n1,2\n3,3\n-1\n", "The number of blocks cannot be negative: -1."},
      // 2147483646 female parent rows and as many crosses with the one male.
      {"cropgen_admp", "E", "y\n1\n1,2147483646\n2147483647,2147483647\n1\n", tooBig},
      {"cropgen_admp", "E", "y\n2147483647\n1,2147483647\n1,2147483647\n2147483647\n", tooBig},
      {"cropgen_amc", "C", "y\n1\n3,2\n", "母本编号 3,2: 第一个编号至少为 1, 且不能大于最后一个编号."},
      {"cropgen_amc", "C", "y\n-3\n", "环境数目不能为负数: -3."},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.input);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, "", kOptions, c.input, c.language);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_TRUE(endsWith(run.result.err, c.message + "\n")) << run.result.err;
    // A file left here would be taken as the data file by the next run, which would then no longer
    // offer a template. The temporary file must be gone for the same reason: a refusal leaves the
    // directory as it was.
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.pfd"));
  }
}
