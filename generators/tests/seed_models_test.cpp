// The seed generators run as processes. The model files in fixtures/ were
// worked out by hand from the seed generation-code table; the texts are the
// programs' own, byte for byte.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

// Arguments passed after the data path. The first one switches the block term, which shows in the
// last field of the model's second line: 1 with this list, 0 with kBlocksOff.
const std::vector<std::string> kBlocksOn{"1", "1", "4", "0"};
const std::vector<std::string> kBlocksOff{"0", "1", "4", "0"};
const std::string kTitles = "Env Female Male Gen Blk Y\n";
// Whole closing text of seedgen_triploid, which prints no completion sentence before it; the table
// below pairs it with that program.
const std::string kClose = "\n Please Press Alt+F4 to Close This Screen.\n";

// One row of what differs between the seed programs. The tests loop over these rows, so a program
// added to the table must meet the shared expectations as well as its own.
struct SeedProgram {
  const char* name;
  // Highest generation code the program accepts; the next one must be refused. For seedgen_goge 12
  // passes and 13 fails.
  int lastCode;
  // Since Blk comes last among the random terms, its number in a two-environment run is this value
  // plus one: 14 here makes Blk term 15 in seedgen_emb3n.
  int designOnlyTerms;        // random terms of design_only.txt: two environments, no block term
  const char* errorPrompt;    // the prompt of the error prior
  std::string chineseCompletion;  // standard error after the open line of a Chinese run
  std::string englishCompletion;
};

// "\n 电脑运算已完毕. \n" and the Alt+F4 line, in UTF-8 and in GBK.
const std::string kDoneUtf8 = "\n 电脑运算已完毕. \n";
const std::string kCloseUtf8 = "\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n";
const std::string kDoneGbk = "\n \xB5\xE7\xC4\xD4\xD4\xCB\xCB\xE3\xD2\xD1\xCD\xEA\xB1\xCF. \n";
// The literal is split before "Alt" and "F4" because a hex escape takes in as many hex digits as
// follow it. Joined up, \xEB and the A would be read as the single escape \xEBA, and \xCD would
// take in F4 in the same way.
const std::string kCloseGbk =
    "\n \xC7\xEB\xCD\xAC\xCA\xB1\xCA\xE4\xC8\xEB" "Alt\xBC\xFC\xBA\xCD" "F4\xBC\xFC\xA3\xAC\xB9\xD8\xB5\xF4\xB8\xC3"
    "\xD4\xCB\xD0\xD0\xB5\xC4\xB4\xB0\xBF\xDA\xA1\xA3\n";

// The rows copy strings at start-up, and objects in one source file are initialised in the order
// they are defined, so the text constants must stay above this table. The single space some rows
// put between the two closing sentences is part of the expected bytes.
const SeedProgram kSeedPrograms[] = {
    {"seedgen_emb3n", 12, 14, " Var <Error> =  ", kDoneUtf8 + kCloseUtf8, kCompletion},
    {"seedgen_gogegm", 12, 12, " Var <ml> =  ", kDoneUtf8 + " " + kCloseUtf8, kCompletion},
    {"seedgen_gogecgm", 12, 10, " Var <Error> =  ", kDoneGbk + " " + kCloseGbk, kCompletion},
    {"seedgen_goge", 12, 8, " Var <Error> =  ", kDoneGbk + kCloseGbk, kCompletion},
    {"seedgen_diploid", 7, 10, " Var <Error> =  ", kDoneUtf8 + " " + kCloseUtf8, kCompletion},
    {"seedgen_triploid", 7, 10, " Var <Error> =  ", kCloseUtf8, kClose},
    {"seedgen_adm3n", 6, 6, " Var <Error> =  ", kDoneUtf8 + " " + kCloseUtf8, kCompletion},
};

// seedgen_adm3n departs from the rest in several places: it needs fewer arguments, prints "Random
// Term" lines, echoes the pair list, omits the heading before the variance prompts, and gives
// every environment the same number of blocks.
bool isAdm3n(const SeedProgram& program) { return std::string(program.name) == "seedgen_adm3n"; }

// Returns line number `number`, counted from 1, without its newline. Each pass moves start just
// past the next newline, so the text must hold at least number - 1 of them. A last line with no
// newline is returned whole, because substr cuts the length off at the end of the text.
std::string lineOf(const std::string& text, int number) {
  size_t start = 0;
  for (int k = 1; k < number; ++k) start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

// Compares whole outputs rather than excerpts, so a change in column order, number format, spacing
// or the order of warnings fails here first.
TEST(SeedModels, HandWorkedModelFiles) {
  struct ModelCase {
    const char* name;
    const char* program;
    const char* data;
    const char* expected;
    std::vector<std::string> options;
    std::string err;  // whole standard error
    std::string out;  // whole standard output
  };
  // In the expected console text "a to b" gives a term's levels before and after empty columns are
  // dropped. In the first case term 5 goes from 6 to 3, matching the three reported pairs. In the
  // second, term 7 starts with 2 environments x 2 blocks = 4 and ends with 3, as one block is
  // empty.
  const ModelCase cases[] = {
      // Codes 0 and 1 load Dm at the parents only: its three pair levels are
      // dropped, and the pairs that D keeps are reported.
      {"seedgen_gogecgm, one environment", "seedgen_gogecgm", "seed_one_env.txt", "gogecgm_one_env.MAT", kBlocksOff,
       kOpened + " F1(1*2) need to be deleted\n F1(1*3) need to be deleted\n F1(2*3) need to be deleted\n" +
           kCompletion,
       "\n Last Reading 1, 2, 3, 1, 2\n Total # is 12\n\n\n"
       " <1>: 3  to 3 ; <2>: 6  to 6 ; <3>: 3  to 3 ; <4>: 3  to 3 ; <5>: 6  to 3 ;\n\n\n\n"},
      // Three arguments; every environment counts two blocks, so block 2 of
      // environment 2 is an empty column; M has L levels (codes 2 and 6), its
      // level (1, 2) of environment 2 is empty.
      {"seedgen_adm3n, two environments", "seedgen_adm3n", "adm3n_two_env.txt", "adm3n_two_env.MAT", {"1"},
       kOpened + kCompletion,
       "\n Last Reading 2, 1, 2, 6, 1\n Total # is 5\nRandom Term = 1\nRandom Term = 2\nRandom Term = 3\n"
       "Random Term = 4\nRandom Term = 5\nRandom Term = 6\nRandom Term = 7\n"
       " <1>: 2  to 2 ; <2>: 3  to 3 ; <3>: 3  to 3 ; <4>: 4  to 4 ; <5>: 6  to 6 ; <6>: 6  to 5 ; <7>: 4  to 3 ;\n\n"
       "1,1; 2,2; 1,2; \n\n\nLocation or Year < 1 >:\n\nLocation or Year < 2 >:\n"},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runGenerator(c.program, dir, data, c.options);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(run.model, fixture(c.expected));
    // The expected traits are computed from the same input text, so no binary fixture is needed.
    // The 5 is the number of design columns, Env to Blk, that come before the traits.
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.out, c.out);
  }
}

TEST(SeedModels, NamesLineCarriesTheCovarianceLabels) {
  struct NamesCase {
    const char* program;
    const char* data;
    std::vector<std::string> options;
    // Among these fields, the second is the number of environments, the third the number of random
    // terms, the fourth the number of incidence columns, and the sixth the terms plus one for the
    // error. For seedgen_adm3n the terms A, D and M give 3 and 4.
    const char* counts;  // line 2
    // The term names come first, then four covariance labels, then Error. The labels do not depend
    // on the terms present: the one-environment rows have no AE or DE term and still list the
    // labels for them. For seedgen_gogegm that makes 12 + 4 + 1 = 17 names.
    const char* names;   // line 3
  };
  const NamesCase cases[] = {
      // 15 terms with the block term: f3 = 15, f6 = 16, 20 names.
      {"seedgen_emb3n", "diallel_two_env.txt", kBlocksOn, "24,2,15,85,12,16,1,1,",
       "Ad Dd At Dt C Am Dm AdE DdE AtE DtE CE AmE DmE Blk Ad.Am Dd.Dm AdE.AmE DdE.DmE Error "},
      {"seedgen_gogegm", "diallel_two_env.txt", kBlocksOff, "24,2,12,72,12,13,0,0,",
       "Ao Do Ae De Am Dm AoE DoE AeE DeE AmE DmE A.Am D.Dm AE.AmE DE.DmE Error "},
      {"seedgen_goge", "seed_one_env.txt", kBlocksOn, "12,1,5,20,6,6,1,1,", "Ao Do Ae De Blk Ao.Ae Do.De AoE.AeE DoE.DeE Error "},
      {"seedgen_diploid", "diallel_two_env.txt", kBlocksOff, "24,2,10,54,12,11,1,0,",
       "A D C Am Dm AE DE CE AmE DmE A.Am D.Dm AE.AmE DE.DmE Error "},
      {"seedgen_triploid", "seed_one_env.txt", kBlocksOff, "12,1,5,18,6,6,1,0,", "A D C Am Dm A.Am D.Dm AE.AmE DE.DmE Error "},
      {"seedgen_adm3n", "seed_one_env.txt", kBlocksOff, "12,1,3,12,6,4,2,0,", "A D M A.Am D.Dm AE.AmE DE.DmE Error "},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.program);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, fixture(c.data), c.options);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_EQ(lineOf(run.model, 2), c.counts);
    EXPECT_EQ(lineOf(run.model, 3), c.names);
  }
}

// The priors are consecutive numbers and the error prior is 9, so a value stored under the wrong
// term would be visible in the model file. Even with kBlocksOn no prior for a block term is
// expected with this data.
TEST(SeedModels, PriorsAskedWhenTheDataHaveNoTraits) {
  for (const SeedProgram& p : kSeedPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    // Fixed effects 3 and 4, priors 1, 2, ... for the terms, then the error prior 9.
    std::string answers = "3\n4\n";
    // Answers arrive through a pipe and are not echoed, so the prompts follow one another directly
    // in the captured output.
    std::string prompts = "Fix Effect Value (Env.): 1   Fix Effect Value (Env.): 2   ";
    // The announced count includes the error variance, hence the plus one: seedgen_emb3n asks for
    // 15 values, 14 terms and the error.
    if (!isAdm3n(p)) prompts += "Input Value for " + std::to_string(p.designOnlyTerms + 1) + "  Variances. \n";
    std::string termLine;
    for (int k = 1; k <= p.designOnlyTerms; ++k) {
      answers += std::to_string(k) + "\n";
      prompts += " Var <" + std::to_string(k) + "> =  ";
    }
    answers += "9\n";
    prompts += p.errorPrompt;
    const GeneratorRun run = runGenerator(p.name, dir, fixture("design_only.txt"), kBlocksOn, answers);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    // The prompts are searched for as one unbroken string, which also proves their order and that
    // nothing is printed between them.
    EXPECT_NE(run.result.out.find(prompts), std::string::npos) << run.result.out;
    EXPECT_EQ(run.result.out.find("Random Term"), std::string::npos);
    EXPECT_EQ(lineOf(run.model, 1), "5,0,");
    EXPECT_EQ(lineOf(run.model, 4), "3,1,");
    EXPECT_EQ(lineOf(run.model, 5), "4,1,");
    const std::string priors = lineOf(run.model, 6);
    // The leading comma makes the last term's prior a whole field: for 6 terms the line must end
    // in ",6,9,", and a value such as 16 would not match.
    EXPECT_TRUE(endsWith(priors, "," + std::to_string(p.designOnlyTerms) + ",9,")) << priors;
    EXPECT_EQ(run.traits, "");
  }
}

TEST(SeedModels, ConsoleOfARunWithTraits) {
  for (const SeedProgram& p : kSeedPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    const GeneratorRun run = runGenerator(p.name, dir, fixture("seed_one_env.txt"), kBlocksOff);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    EXPECT_TRUE(endsWith(run.result.err, p.englishCompletion)) << run.result.err;
    EXPECT_EQ(run.result.err.find("Analysis Is Completed") != std::string::npos,
              std::string(p.name) != "seedgen_triploid");
    // The five numbers are the design values of the last record: environment 1, parents 2 and 3,
    // code 1, block 2.
    const std::string head = "\n Last Reading 1, 2, 3, 1, 2\n Total # is 12\n";
    // A blank line after the incidence, the term lines in seedgen_adm3n only.
    const std::string next = head + (isAdm3n(p) ? "Random Term = 1\n" : "\n\n <1>: 3  to 3 ;");
    // Only the start of the output is compared, up to the length of the expected text. If the run
    // printed less, substr returns the shorter text and the comparison fails with both shown.
    EXPECT_EQ(run.result.out.substr(0, next.size()), next);
    // The pair list is echoed only where it is not checked.
    EXPECT_EQ(run.result.out.find("1,1; 2,2; 3,3;") != std::string::npos, isAdm3n(p));
  }
}

// The English run serves as the reference for the Chinese one: the model, the prompts and the
// warnings must be equal, and the closing text alone may differ.
TEST(SeedModels, ChineseTextsAndEncodings) {
  for (const SeedProgram& p : kSeedPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    // Two fixed effects of 0, then ones for the variances. The list has to cover seedgen_emb3n,
    // which asks for the most, 14 terms and the error; the other programs leave the surplus unread
    // and must still exit with 0.
    const GeneratorRun english = runGenerator(p.name, dir, fixture("design_only.txt"), kBlocksOff, "0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n");
    const GeneratorRun run =
        runGenerator(p.name, dir, fixture("design_only.txt"), kBlocksOff, "0 0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n", "C");
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    // The pair warnings are English in both languages.
    ASSERT_TRUE(endsWith(english.result.err, p.englishCompletion));
    // Replaces the English ending with the Chinese one. The ASSERT before it is needed: if the
    // text were shorter than the ending, the unsigned subtraction would wrap around.
    EXPECT_EQ(run.result.err,
              english.result.err.substr(0, english.result.err.size() - p.englishCompletion.size()) + p.chineseCompletion);
    EXPECT_EQ(run.model, english.model);
    // The prompts are English in both languages.
    EXPECT_EQ(run.result.out, english.result.out);
  }
  // The create question in the program's encoding.
  TempDir dir;
  // No data file exists in this folder, so the program puts its create question, and "n" declines
  // it. No file results, which is why the next run can use the same folder.
  const GeneratorRun gbk = runGenerator("seedgen_goge", dir, "", kBlocksOn, "n\n", "C");
  const std::string missingGbk = "\n \xCA\xFD\xBE\xDD\xCE\xC4\xBC\xFE\xB2\xBB\xB4\xE6";  // "数据文件不存"
  EXPECT_EQ(gbk.result.err.substr(0, missingGbk.size()), missingGbk);
  const GeneratorRun utf8 = runGenerator("seedgen_emb3n", dir, "", kBlocksOn, "n\n", "C");
  // rfind with position 0 can match only at the start of the text, so this checks a prefix.
  EXPECT_EQ(utf8.result.err.rfind("\n 数据文件不存在! ", 0), 0u) << utf8.result.err;
}

TEST(SeedModels, ArgumentCounts) {
  for (const SeedProgram& p : kSeedPrograms) {
    SCOPED_TRACE(p.name);
    TempDir dir;
    writeFile(dir.file("data.pfd"), fixture("seed_one_env.txt"));
    const std::string program = modelExecProgram(p.name);
    const std::vector<std::string> all{program, "E", dir.file("data.pfd"), "0", "1", "4", "0"};
    // Largest argument count that is still refused, with the program name included. Three entries
    // are program, language and data path, so seedgen_adm3n lacks its block switch; six entries
    // leave the other programs without their last option.
    const size_t required = isAdm3n(p) ? 3 : 6;
    const auto shortRun = runProcess(std::vector<std::string>(all.begin(), all.begin() + required));
    EXPECT_EQ(shortRun.exitCode, 1);
    EXPECT_EQ(shortRun.err, "Input arguments error.\n");
    EXPECT_EQ(shortRun.out, "");
    // This check has to come before the complete run, which writes data.MAT into the same folder.
    EXPECT_FALSE(fileExists(dir.file("data.MAT")));
    const auto enough = runProcess(std::vector<std::string>(all.begin(), all.begin() + required + 1));
    EXPECT_EQ(enough.exitCode, 0) << enough.err;
    EXPECT_TRUE(fileExists(dir.file("data.MAT")));
  }
}

TEST(SeedModels, GenerationCodesOutsideTheirTables) {
  for (const SeedProgram& p : kSeedPrograms)
    for (int code : {p.lastCode, p.lastCode + 1, -1, 30}) {
      SCOPED_TRACE(std::string(p.name) + " code " + std::to_string(code));
      TempDir dir;
      // The tested code goes on a cross of two different parents. With equal parents a valid code
      // could be refused for having no pair level, as code 1 is, and the test could not tell that
      // from a code out of range.
      const std::string data = kTitles + "1 1 1 0 1 2.5\n1 2 2 0 1 3.5\n1 1 2 " + std::to_string(code) + " 1 3.0\n";
      const GeneratorRun run = runGenerator(p.name, dir, data, kBlocksOn);
      const bool accepted = code == p.lastCode;
      EXPECT_EQ(run.result.exitCode, accepted ? 0 : 1);
      // A refusal is reported on both streams: this text ends standard output, while the message
      // checked below goes to standard error.
      EXPECT_EQ(endsWith(run.result.out, "NO SUCH case!"), !accepted) << run.result.out;
      if (!accepted) {
        EXPECT_EQ(run.result.err, kOpened + "No such case. exit program.\n");
        EXPECT_FALSE(fileExists(dir.file("data.MAT")));
      }
    }
}

namespace {

// One bad input and the messages it must produce. dataName stands last because it has a default,
// so the rows that use the usual file name can leave it out.
struct ErrorCase {
  const char* name;
  std::string data;  // empty: no data file
  std::string input;
  std::string message;  // standard error after the open line (or the create question)
  std::string outSuffix;
  const char* dataName = "data.pfd";
};

// Follows the create question both when the answer is "n" and when standard input ends without an
// answer.
const std::string kNoFile = "\nExit this program and input correct file name again.\n";

}  // namespace

TEST(SeedModels, BadInputStopsEveryProgramWithAMessage) {
  // Shared by the two messages about a later record. The message about the first record is written
  // out in full because it goes on with "starting with 1".
  const std::string envOrder = "; records must be grouped by environment in ascending order 1, 2, 3 ... without gaps";
  const ErrorCase cases[] = {
      {"fewer titles than design columns", "Env Female Male\n1 1 1\n", "",
       "The title line holds 3 titles; the data need at least 5 design columns.", ""},
      {"word in a design column", kTitles + "1 1 1 0 1 2.0\n1 2 x 0 1 2.0\n", "",
       "Record 2, column 3 (Male): \"x\" is not a whole number (line 3 of the data file DIR/data.pfd).", ""},
      {"decimal in a design column", kTitles + "1 1 1 0 1.5 2.0\n", "",
       "Record 1, column 5 (Blk): \"1.5\" is not a whole number (line 2 of the data file DIR/data.pfd).", ""},
      {"parent 0", kTitles + "1 0 1 0 1 2.0\n", "", "Record 1, column 2 (Female): 0 is below 1 (line 2 of the data file DIR/data.pfd).", ""},
      {"word in a trait column", kTitles + "1 1 1 0 1 2.0\n1 2 2 0 1 n/a\n", "",
       "Record 2, column 6 (Y): \"n/a\" is not a number (line 3 of the data file DIR/data.pfd).", ""},
      {"partial last record", kTitles + "1 1 1 0 1 2.0\n1 2 2 0\n", "",
       "Line 3 of the data file DIR/data.pfd holds 4 values, but its title line names 6 columns (a record is one "
       "line).", ""},
      {"titles only", kTitles, "", "The data file holds no record.", ""},
      {"first environment 11", kTitles + "11 1 1 0 1 2.0\n", "",
       "Record 1: environment 11; records must be grouped by environment in ascending order 1, 2, 3 ... without gaps, "
       "starting with 1 (line 2 of the data file DIR/data.pfd).",
       ""},
      {"environments out of order", kTitles + "1 1 1 0 1 2.0\n2 1 1 0 1 2.0\n1 2 2 0 1 2.0\n", "",
       "Record 3: environment 1 follows environment 2" + envOrder + " (line 4 of the data file DIR/data.pfd).", ""},
      {"environment gap", kTitles + "1 1 1 0 1 2.0\n3 1 1 0 1 2.0\n", "",
       "Record 2: environment 3 follows environment 1" + envOrder + " (line 3 of the data file DIR/data.pfd).", ""},
      {"cross code with equal parents", kTitles + "1 1 1 0 1 2.0\n1 2 2 1 1 2.0\n", "",
       "Record 2: generation code 1 needs the pair level of two different parents, but Female 2 and Male 2 have none.",
       ""},
      {"priors at end of input", "Env Female Male Gen Blk\n1 1 1 0 1\n", "", "No answer on standard input.",
       "Fix Effect Value (Env.): 1   "},
      {"prior that is no number", "Env Female Male Gen Blk\n1 1 1 0 1\n", "1\nmany\n",
       "The answer \"many\" is not a whole number.", " Var <1> =  "},
      {"missing file answered n", "", "n\n", kCreateQuestion + kNoFile, ""},
      {"missing file, end of input", "", "", kCreateQuestion + kNoFile, ""},
      {"template sizes cut short", "", "y\n1\n", kCreateQuestion + "No answer on standard input.",
       "\n Input First, Last Numbers for Female Parent. "},
      {"a path without an extension", kTitles + "1 1 1 0 1 2.0\n", "", "Can't Open Mat File. Quit Analysis! ", "",
       "data"},
  };
  for (const SeedProgram& p : kSeedPrograms)
    for (const ErrorCase& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      TempDir dir;
      const std::string data = dir.file(c.dataName);
      if (!c.data.empty()) writeFile(data, c.data);
      // Earlier outputs are planted so that the checks after the run can show a failed run neither
      // truncates nor replaces them, however far it got.
      writeFile(dir.file("data.MAT"), "earlier model");
      writeFile(dir.file("data.DAT"), "earlier traits");
      marl::test::ProcessOptions options;
      options.workingDirectory = dir.path();
      options.input = c.input;
      // Bounds a program that would hang on its input instead of reporting the error.
      options.timeoutSeconds = 30;
      const auto r = runProcess({modelExecProgram(p.name), "E", data, "1", "1", "4", "0"}, options);
      EXPECT_EQ(r.exitCode, 1);
      // The opening line is expected when a data file exists under its usual name. With a missing
      // file the create question comes first, and the path without an extension is refused before
      // that line is printed.
      const bool opened = !c.data.empty() && std::string(c.dataName) == "data.pfd";
      EXPECT_EQ(inDir(r.err, dir), (opened ? kOpened : "") + c.message + "\n");
      EXPECT_TRUE(endsWith(r.out, c.outSuffix)) << r.out;
      EXPECT_EQ(readFile(dir.file("data.MAT")), "earlier model");
      EXPECT_EQ(readFile(dir.file("data.DAT")), "earlier traits");
      EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
      EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.DAT"));
      EXPECT_EQ(fileExists(data), !c.data.empty()) << "a template that was not completed is not left behind";
    }
}

TEST(SeedModels, LevelCountsFarBeyondTheRecordsAreRefused) {
  const std::string beyond = " levels, far more than ";
  // A mistyped male parent of a diallel cross: the pair term would have
  // 60000 + 60000 * 59999 / 2 levels.
  const std::string mistypedParent = kTitles + "1 1 1 0 1 2.0\n1 1 2 1 1 3.0\n1 2 60000 1 1 4.0\n";
  // Block 600000 in the second environment: seedgen_adm3n gives every
  // environment the largest block, 1200000 block levels; the others 600001.
  const std::string largeBlock = kTitles + "1 1 1 0 1 2.0\n2 1 1 0 600000 3.0\n";
  for (const SeedProgram& p : kSeedPrograms) {
    SCOPED_TRACE(p.name);
    // Name of the term that has one level per parent pair, which each model calls differently and
    // the message quotes.
    const std::string pairTerm = std::string(p.name) == "seedgen_emb3n"                                 ? "Dd"
                                 : std::string(p.name) == "seedgen_goge" || std::string(p.name) == "seedgen_gogegm" ? "Do"
                                                                                                                      : "D";
    TempDir dir;
    GeneratorRun run = runGenerator(p.name, dir, mistypedParent, kBlocksOn);
    EXPECT_EQ(run.result.exitCode, 1);
    EXPECT_EQ(run.result.err, kOpened + "Record 3, column 3 (Male): 60000 gives the term " + pairTerm + " 1800030000" +
                                  beyond + "3 records can use (at most 1000000); check the number.\n");
    // Shows that the refusal comes before storage for the levels is allocated: at a single byte
    // each, 1800030000 levels would take over 1.6 GB.
    EXPECT_LT(run.result.peakResidentKb, 256 * 1024);
    EXPECT_EQ(run.model, "");

    TempDir blocks;
    run = runGenerator(p.name, blocks, largeBlock, kBlocksOn);
    // The accepted runs must stay within the same memory as well, although their block term starts
    // with 600001 levels.
    EXPECT_LT(run.result.peakResidentKb, 256 * 1024);
    if (isAdm3n(p)) {
      EXPECT_EQ(run.result.exitCode, 1);
      EXPECT_EQ(run.result.err, kOpened + "Record 2, column 5 (Blk): 600000 gives the term Blk 1200000" + beyond +
                                    "2 records can use (at most 1000000); check the number.\n");
    } else {
      EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
      // Only block 1 of environment 1 and block 600000 of environment 2 hold a record, so 2 of the
      // 600001 levels remain.
      EXPECT_NE(run.result.out.find(" <" + std::to_string(p.designOnlyTerms + 1) + ">: 600001  to 2 ;"),
                std::string::npos)
          << run.result.out;
    }
  }
}

namespace {

// The incidence of one record: column -> coefficient, read from the model
// file's incidence lines (line 3 + E + 5 onwards, one per column).
std::map<int, std::string> recordRow(const std::string& model, int environments, int columns, int record) {
  std::map<int, std::string> row;
  for (int column = 1; column <= columns; ++column) {
    std::istringstream line(lineOf(model, 3 + environments + 4 + column));
    // A line alternates record number and coefficient, with a comma after each. The loop ends when
    // no complete pair is left, and a column that does not list the record stays out of the map.
    for (std::string r, coefficient; std::getline(line, r, ',') && std::getline(line, coefficient, ',');)
      if (std::stoi(r) == record) row[column] = coefficient;
  }
  return row;
}

}  // namespace

TEST(SeedModels, RowsOfSingleRecordsWorkedByHand) {
  // Parents 1-3 and their F2 seeds (code 2) in two environments load every
  // level of every term; the record under test comes last, in environment 2.
  std::string base = kTitles;
  // Two environments x six parent pairs give 12 records, so the record appended by a case is
  // number 13.
  for (int e = 1; e <= 2; ++e)
    for (const char* parents : {"1 1 0", "2 2 0", "3 3 0", "1 2 2", "1 3 2", "2 3 2"})
      base += std::to_string(e) + " " + parents + " 1 5.5\n";
  struct RowCase {
    const char* name;
    const char* program;
    const char* record;
    int columns;
    // Coefficients are compared as text, so their format counts too. Sums help when adding a case:
    // for code 8, columns 4, 5 and 7 give 0.4375 + 0.4375 + 0.125 = 1. Each main-effect column
    // returns in the environment 2 half of its interaction term: column 1 of Ad appears again as
    // 34, after the three environment 1 columns 31 to 33.
    std::map<int, std::string> row;
  };
  // Columns of seedgen_emb3n: Ad 1-3, Dd 4-9 (pairs 1x2, 1x3, 2x3 at 7-9),
  // At 10-12, Dt 13-18, C 19-21, Am 22-24, Dm 25-30; AdE 31-36, DdE 37-48,
  // AtE 49-54, DtE 55-66, CE 67-72, AmE 73-78, DmE 79-90. Of the other two:
  // A 1-3, D 4-9, C 10-12, Am 13-15, Dm 16-21; AE 22-27, DE 28-39, CE 40-45,
  // AmE 46-51, DmE 52-63.
  const RowCase cases[] = {
      {"a parent seed of parent 3", "seedgen_emb3n", "2 3 3 0 1 4.0\n", 90,
       {{3, "2"}, {6, "1"}, {12, "3"}, {15, "3"}, {21, "1"}, {24, "2"}, {27, "1"},
        {36, "2"}, {45, "1"}, {54, "3"}, {63, "3"}, {72, "1"}, {78, "2"}, {87, "1"}}},
      {"code 8", "seedgen_emb3n", "2 1 2 8 1 4.0\n", 90,
       {{1, "1"},      {2, "1"},      {4, "0.4375"}, {5, "0.4375"}, {7, "0.125"},  {10, "1.5"},  {11, "1.5"},
        {13, "1.375"}, {14, "1.375"}, {16, "0.25"},  {19, "1"},      {22, "1"},      {23, "1"},    {25, "0.375"},
        {26, "0.375"}, {28, "0.25"},  {34, "1"},     {35, "1"},      {43, "0.4375"}, {44, "0.4375"}, {46, "0.125"},
        {52, "1.5"},   {53, "1.5"},   {61, "1.375"}, {62, "1.375"},  {64, "0.25"},   {70, "1"},    {76, "1"},
        {77, "1"},     {85, "0.375"}, {86, "0.375"}, {88, "0.25"}}},
      {"code 12: the cytoplasm of the pollen parent", "seedgen_gogecgm", "2 1 3 12 1 4.0\n", 63,
       {{1, "0.25"},  {3, "1.75"},  {4, "0.125"}, {6, "0.625"}, {8, "0.25"},  {12, "1"},   {13, "0.5"},
        {15, "1.5"},  {18, "0.5"},  {20, "0.5"},  {25, "0.25"}, {27, "1.75"}, {34, "0.125"}, {36, "0.625"},
        {38, "0.25"}, {45, "1"},    {49, "0.5"},  {51, "1.5"},  {60, "0.5"},  {62, "0.5"}}},
      {"code 6: endosperm doses and the cytoplasm of j", "seedgen_triploid", "2 1 2 6 1 4.0\n", 63,
       {{1, "0.5"}, {2, "2.5"}, {5, "2"}, {7, "1"}, {11, "1"}, {14, "2"}, {17, "1"},
        {22 + 3, "0.5"}, {22 + 4, "2.5"}, {28 + 7, "2"}, {28 + 9, "1"}, {40 + 4, "1"}, {46 + 4, "2"}, {52 + 7, "1"}}},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const GeneratorRun run = runGenerator(c.program, dir, base + c.record, kBlocksOff);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
    std::istringstream counts(lineOf(run.model, 2));
    std::string columns;
    // Each pass overwrites the string, which leaves the fourth field, the number of columns.
    for (int field = 1; field <= 4; ++field) std::getline(counts, columns, ',');
    // A dropped column would shift the numbers of those after it and make the row comparison
    // meaningless, so the test stops here.
    ASSERT_EQ(std::stoi(columns), c.columns) << "no column is dropped";
    EXPECT_EQ(recordRow(run.model, 2, c.columns, 13), c.row);
  }
}
