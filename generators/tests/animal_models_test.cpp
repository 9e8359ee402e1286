// The animal generators run as processes: the block question, the maternal
// level count of herdgen_sex, the priors, the texts and the refused inputs.
// Their code tables are checked with the agronomy ones (code_tables_test).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::readFile;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

const std::string kBlockQuestion = "\nDo You Have Block Effects Within Location?  Y/N  ";

std::string line(const std::string& text, int number) {
  size_t start = 0;
  for (int k = 1; k < number && start != std::string::npos; ++k) start = text.find('\n', start) + 1;
  // On a last line without a newline, find gives npos and substr cuts the oversized length at the
  // end of the text.
  return text.substr(start, text.find('\n', start) - start);
}

// Built for each run because the message contains the path of the trait file in that run's
// directory.
std::string completion(const TempDir& dir) {
  return "\n Analysis Is Completed.\n Results Are Stored In File " + dir.file("data.DAT") +
         ".\n\n Please Press Alt+F4 to Close This Screen.\n";
}

}  // namespace

// The typed answer outranks argument 3, which counts only when input ends before an answer. When
// every block is 1 the question is skipped, so the waiting "y" has no effect and no block term
// appears.
TEST(AnimalModels, TheBlockQuestionDecidesTheBlockTerm) {
  struct BlockCase {
    const char* name;
    const char* data;
    std::vector<std::string> options;  // argument 3 and on
    std::string input;
    bool asked;
    bool blockTerm;
  };
  const BlockCase cases[] = {
      {"answered y", "animal_two_env.txt", {"0"}, "y\n", true, true},
      {"answered Yes", "animal_two_env.txt", {"0"}, "Yes\n", true, true},
      {"answered n although argument 3 asks for blocks", "animal_two_env.txt", {"1"}, "n\n", true, false},
      {"an empty answer", "animal_two_env.txt", {"1"}, "\n", true, false},
      // Under the GUI standard input is closed: the block option answers.
      {"end of input, argument 3 is 1", "animal_two_env.txt", {"1", "1", "4", "0"}, "", true, true},
      {"end of input, argument 3 is 0", "animal_two_env.txt", {"0", "1", "4", "0"}, "", true, false},
      {"end of input, no argument 3", "animal_two_env.txt", {}, "", true, false},
      {"every block 1", "animal_code3_sex1.txt", {"1"}, "y\n", false, false},
  };
  for (const char* program : {"herdgen_sex", "herdgen_sexm"})
    for (const BlockCase& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      TempDir dir;
      const GeneratorRun run = runGenerator(program, dir, fixture(c.data), c.options, c.input);
      EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
      EXPECT_EQ(run.result.out.find(kBlockQuestion) != std::string::npos, c.asked) << run.result.out;
      EXPECT_TRUE(endsWith(line(run.model, 2), c.blockTerm ? ",1," : ",0,")) << line(run.model, 2);
      // The block term comes last among the random terms, directly before Error.
      EXPECT_EQ(line(run.model, 3).find(" Blk Error ") != std::string::npos, c.blockTerm) << line(run.model, 3);
    }
}

// The term count checks the layout: herdgen_sex has 4 main terms, 4 environment copies and the
// block term, which makes 9, while herdgen_sexm with one environment and no blocks has 5.
TEST(AnimalModels, ModelFilesOfBothModels) {
  struct ModelCase {
    const char* program;
    const char* data;
    std::string input;
    const char* expected;  // worked out by hand
    std::vector<std::string> console;
    std::string consoleEnd;
  };
  // Level counts before dropping follow from p = 2 parents and one pair: 2 for A, 3 for D, 4 for
  // As. DE has 3 levels in each of two environments, and the uncrossed pair takes 6 to 5.
  const ModelCase cases[] = {
      // A record of code 3 and sex 1 with f = 1, m = 2 loads A 1.5 and 0.5 at
      // levels 1 and 2, D 0.5 at levels 1 and 3, As 1 at level 1, Am 1 at
      // levels 1 and 2 and Dm 1 at level 3.
      {"herdgen_sexm", "animal_code3_sex1.txt", "", "herdgen_sexm_code3_sex1.MAT",
       {"\n Last Reading 1, 1, 2, 3, 1, 1\n Total # is 3\n", "Random Term = 5\n",
        " <1>: 2  to 2 ; <2>: 3  to 3 ; <3>: 4  to 2 ; <4>: 2  to 2 ; <5>: 3  to 3 ;\n\n"},
       "1,1; 2,2; 1,2; \n\n"},
      // Two environments and blocks: the pair of parents 1 and 2 is not
      // crossed in environment 2, so its DE level is dropped and left out of
      // that environment's pair table; no environment parent table follows.
      {"herdgen_sex", "animal_two_env.txt", "y\n", "herdgen_sex_two_env.MAT",
       {"Random Term = 9\n", " <6>: 6  to 5 ;"},
       "1,1; 2,2; 1,2; \n\n\nLocation or Year < 1 >:\n\nLocation or Year < 2 >:\n"},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, {"0"}, c.input);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    // The six design columns, sex included, are skipped before the trait values.
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 6));
    // Compared whole, so an extra warning would also fail the test.
    EXPECT_EQ(run.result.err, kOpened + completion(dir));
    for (const std::string& text : c.console) EXPECT_NE(run.result.out.find(text), std::string::npos) << text;
    EXPECT_TRUE(endsWith(run.result.out, c.consoleEnd)) << run.result.out;
  }
}

// One record is enough to switch M from parent levels to parents plus pairs, even if it fills no
// pair level itself.
TEST(AnimalModels, TheMaternalTermOfTheSexModelFollowsTheCodes) {
  // Parents 1-4 and five crosses of code 1: a diallel of 6 pairs, L = 10.
  const std::string codes01 = fixture("animal_codes_0_1.txt");
  struct LevelCase {
    const char* name;
    std::string data;
    const char* maternal;  // the dropping line of term 4 (M)
  };
  // Code 2 on parents 1 and 3 loads their pair level, leaving 4 + 1 = 5. Code 6 loads the male
  // parent, which is already filled, so all 6 pair levels are dropped and 4 remain.
  const LevelCase cases[] = {
      {"codes 0 and 1: the parents", codes01, " <4>: 4  to 4 ;"},
      {"one record of code 2: parents and pairs", codes01 + "1 1 3 2 1 1 25.0\n", " <4>: 10  to 5 ;"},
      {"one record of code 6: parents and pairs", codes01 + "1 1 3 6 1 2 25.0\n", " <4>: 10  to 4 ;"},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const GeneratorRun run = runGenerator("herdgen_sex", dir, c.data, {"0"}, "n\n");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_NE(run.result.out.find(c.maternal), std::string::npos) << run.result.out;
  }
}

TEST(AnimalModels, PriorsAreAskedWhenTheDataHaveNoTraits) {
  TempDir dir;
  // Six titles leave no trait column, and with every block 1 the first typed line goes to the
  // fixed effect, not to a block question.
  const std::string data = "Env Female Male Gen Blk Sex\n1 1 1 0 1 1\n1 2 2 0 1 2\n";
  // Seven answers: one fixed effect for the single environment, five term variances and the
  // residual one.
  const GeneratorRun run = runGenerator("herdgen_sexm", dir, data, {"0"}, "7\n1\n2\n3\n4\n5\n6\n");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("Fix Effect Value (Env.): 1    Var <1> =   Var <2> =   Var <3> =   Var <4> =  "
                                " Var <5> =   Var <ml> =  "),
            std::string::npos)
      << run.result.out;
  // No pairs: D and Dm have the parent levels only; As the parent of each sex.
  EXPECT_EQ(line(run.model, 4), "7,1,");
  // Pairs of kept levels and prior, then the last prior alone. As starts with 4 levels: parent 1
  // with sex 1 fills level 1, parent 2 with sex 2 fills level 2 + 2 = 4, so 2 are kept.
  EXPECT_EQ(line(run.model, 5), "2,1,2,2,2,3,2,4,2,5,6,");
  EXPECT_EQ(run.traits, "");
}

// The last argument selects the language; the question is still answered with the Latin letter y.
TEST(AnimalModels, ChineseTexts) {
  for (const char* program : {"herdgen_sex", "herdgen_sexm"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    const GeneratorRun run = runGenerator(program, dir, fixture("animal_two_env.txt"), {"0"}, "y\n", "C");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_NE(run.result.out.find("\n是否需要包括区组效应?  是Y/否N  "), std::string::npos);
    EXPECT_EQ(run.result.err, kOpened + "\n 电脑运算已完毕. \n 分析结果储存在文件" + dir.file("data.DAT") +
                                  "中.\n\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n");
  }
}

TEST(AnimalModels, RefusedInputs) {
  const std::string titles = "Env Female Male Gen Blk Sex Y\n";
  struct ErrorCase {
    const char* name;
    std::string data;
    // DIR replaces the temporary directory, whose path differs from run to run.
    std::string err;  // after the open line
    // Left empty where standard output is not judged, as every text ends with the empty string.
    std::string outSuffix;
  };
  const ErrorCase cases[] = {
      {"generation code 7", titles + "1 1 1 0 1 1 2.0\n1 1 2 7 1 2 3.0\n", "No such case. exit program.\n",
       "NO SUCH case!"},
      {"a word for the sex", titles + "1 1 1 0 1 F 2.0\n", "Record 1, column 6 (Sex): \"F\" is not a whole number (line 2 of the data file DIR/data.pfd).\n",
       ""},
      {"five design columns", "Env Female Male Gen Blk\n1 1 1 0 1\n",
       "The title line holds 5 titles; the data need at least 6 design columns.\n", ""},
      {"environment 11 after 1",
       titles + "1 1 1 0 1 1 2.0\n11 1 1 0 1 1 2.0\n",
       "Record 2: environment 11 follows environment 1; records must be grouped by environment in ascending order 1, "
       "2, 3 ... without gaps (line 3 of the data file DIR/data.pfd).\n",
       ""},
      {"a cross code with equal parents", titles + "1 1 1 0 1 1 2.0\n1 2 2 4 1 1 2.0\n",
       "Record 2: generation code 4 needs the pair level of two different parents, but Female 2 and Male 2 have "
       "none.\n",
       ""},
  };
  for (const char* program : {"herdgen_sex", "herdgen_sexm"})
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      TempDir dir;
      // A model from an earlier run must survive a refused input, which shows that nothing is
      // written before the data are accepted.
      writeFile(dir.file("data.MAT"), "earlier model");
      const GeneratorRun run = runGenerator(program, dir, c.data, {"0"});
      EXPECT_EQ(run.result.exitCode, 1);
      EXPECT_EQ(inDir(run.result.err, dir), kOpened + c.err);
      EXPECT_TRUE(endsWith(run.result.out, c.outSuffix)) << run.result.out;
      EXPECT_EQ(run.model, "earlier model");
      EXPECT_FALSE(fileExists(dir.file("data.DAT")));
    }
}

// A lone language argument is refused with exit code 1. The dialogue also ends with 1 after
// writing its template, since there are no trait values to analyse yet.
TEST(AnimalModels, ArgumentsAndTheCreateDialogue) {
  for (const char* program : {"herdgen_sex", "herdgen_sexm"}) {
    SCOPED_TRACE(program);
    TempDir dir;
    const std::string path = marl::test::modelExecProgram(program);
    const auto r = marl::test::runProcess({path, "E"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Input argument error on " + path + "\n");

    // The comma-separated template is written, and the run stops.
    const GeneratorRun run = runGenerator(program, dir, "", {}, "y\n1\n1,2\n1,2\n2\n");
    EXPECT_EQ(run.result.exitCode, 1);
    // Parents 1 and 2 and the crosses 1 x 2 and 2 x 1, each in two blocks, give 4 x 2 = 8 rows.
    EXPECT_EQ(readFile(dir.file("data.pfd")), "1,1,1,0,1\n1,1,1,0,2\n1,2,2,0,1\n1,2,2,0,2\n1,1,2,1,1\n1,1,2,1,2\n"
                                              "1,2,1,1,1\n1,2,1,1,2\n");
    EXPECT_TRUE(endsWith(run.result.err, "holds a design template: complete it with a title row and the trait "
                                         "values, then run the analysis again.\n"))
        << run.result.err;
    EXPECT_FALSE(fileExists(dir.file("data.MAT")));
  }
}
