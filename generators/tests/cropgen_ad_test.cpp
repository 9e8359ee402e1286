// cropgen_ad run as a process on small data files. Every expected model file
// in fixtures/ was worked out by hand from the model's coefficient table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// Fixes the program name, so a test supplies just the data, the options and what differs from an
// English run with no input. A test may call it repeatedly in one folder: each non-empty data text
// replaces data.pfd, and the outputs keep the same names.
GeneratorRun runOn(const TempDir& dir, const std::string& dataText, const std::vector<std::string>& options,
                   const std::string& input = "", const std::string& language = "E") {
  return runGenerator("cropgen_ad", dir, dataText, options, input, language);
}

// The four arguments that follow the data path on the command line. The two sets differ only in
// the first, the block switch: on the same two-environment data it decides between 5 and 4 random
// terms.
const std::vector<std::string> kBlocksOn{"1", "1", "4", "0"};
const std::vector<std::string> kBlocksOff{"0", "1", "4", "0"};

// One successful run. The strings in consoleLines and absentLines are searched for as substrings
// of standard output, so an entry may span several lines or cover part of one, and the order of
// the entries is not checked.
struct ModelCase {
  const char* name;
  const char* data;      // fixture data file
  const char* expected;  // fixture model file
  std::vector<std::string> options;
  std::string input;
  std::vector<std::string> consoleLines;  // expected on standard output
  std::vector<std::string> absentLines;   // not expected on standard output
};

// Splits each line at white space and ends every word, the last one too, with a blank before the
// CR LF: "1 2\n" becomes "1 2 \r\n". Runs of blanks or tabs shrink to a single blank.
std::string toCrLfWithBlanks(const std::string& text) {
  std::string out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    for (std::string w; words >> w;) out += w + " ";
    out += "\r\n";
  }
  return out;
}

}  // namespace

// Each case compares the whole model file with its fixture, while the trait file is compared with
// bytes computed from the data text. A change to the model layout therefore needs new fixtures,
// but a change to trait values in a data file does not.
TEST(CropgenAd, WritesModelAndTraitFiles) {
  // The heading for environment 2. Its leading line break gives the blank line after the heading
  // for environment 1; the diallel case expects this pair of headings twice, directly after the
  // pair list and with nothing in between.
  const std::string newDE = "\nLocation or Year < 2 >:\n";
  const ModelCase cases[] = {
      {"worked example: one environment, factorial of one pair", "worked_example.txt", "worked_example.MAT",
       kBlocksOff, "", {" <1>: 2  to 2 ; <2>: 3  to 3 ;\n\n", "1,1; 2,2; 1,2; \n\n", "Random Term = 2\n"},
       {"Location or Year"}},
      {"two environments, diallel, block term", "diallel_two_env.txt", "diallel_two_env_blocks.MAT", kBlocksOn, "",
       {"\n Last Reading 2, 2, 3, 1, 2\n Total # is 24\n", "Random Term = 5\n",
        " <1>: 3  to 3 ; <2>: 6  to 6 ; <3>: 6  to 6 ; <4>: 12  to 12 ; <5>: 4  to 4 ;\n\n",
        "1,1; 2,2; 3,3; 1,2; 1,3; 2,3; \n\n" "\nLocation or Year < 1 >:\n" + newDE + "\nLocation or Year < 1 >:\n" +
            newDE},
       {}},
      {"two environments, block switch 0", "diallel_two_env.txt", "diallel_two_env_no_block.MAT", kBlocksOff, "",
       {"Random Term = 4\n"}, {"Random Term = 5"}},
      {"two environments, every block 1", "two_env_single_block.txt", "two_env_single_block.MAT", kBlocksOn, "", {},
       {}},
      {"never-used cross level of two environments dropped", "diallel_dropped_cross.txt",
       "diallel_dropped_cross.MAT", kBlocksOn, "", {" <4>: 12  to 11 ;"}, {}},
      {"factorial, never-crossed pair dropped", "factorial_dropped_pair.txt", "factorial_dropped_pair.MAT", kBlocksOn,
       "", {" <1>: 4  to 4 ; <2>: 8  to 7 ; <3>: 2  to 2 ;\n\n", "1,1; 2,2; 3,3; 4,4; 1,3; 1,4; 2,3; \n\n"}, {}},
      {"design columns only: priors from standard input", "design_only.txt", "design_only.MAT", kBlocksOn,
       "3\n4\n1\n2\n3\n4\n5\n",
       {"Fix Effect Value (Env.): 1   Fix Effect Value (Env.): 2    Var <1> =   Var <2> =   Var <3> =   Var <4> =  "
        " Var <Error> =   <1>: 2  to 2 ;"},
       {"Random Term"}},
      {"two-digit parents in the first record", "two_digit_parents.txt", "two_digit_parents.MAT", kBlocksOn, "",
       {" <1>: 11  to 2 ; <2>: 12  to 3 ;", "10,10; 11,11; 10,11; "}, {}},
      {"no cross record: no pairs", "no_cross.txt", "no_cross.MAT", kBlocksOn, "", {"1,1; 2,2; \n\n"}, {}},
      {"backcross codes 30 and 40", "backcross_codes.txt", "cropgen_ad_backcross.MAT", kBlocksOn, "", {}, {}},
  };
  for (const ModelCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder per case, so no output of an earlier case can be read as the result of this
    // one.
    TempDir dir;
    const std::string data = fixture(c.data);
    const GeneratorRun run = runOn(dir, data, c.options, c.input);
    EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
    // Standard error is compared as a whole, so a single extra warning fails the case even when
    // both files are right.
    EXPECT_EQ(run.result.err, kOpened + kCompletion);
    EXPECT_EQ(run.model, fixture(c.expected));
    // The 5 is the number of design columns before the first trait. For data with design columns
    // only, no trait is left and the expected text is empty.
    EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
    for (const std::string& line : c.consoleLines) EXPECT_NE(run.result.out.find(line), std::string::npos) << line;
    for (const std::string& line : c.absentLines) EXPECT_EQ(run.result.out.find(line), std::string::npos) << line;
  }
}

// A trait file holds (records + 1) x traits floats of 4 bytes. The 200 bytes of the diallel are 50
// floats: 24 records and one placeholder for each of 2 traits.
TEST(CropgenAd, TraitFileSizes) {
  TempDir dir;
  EXPECT_EQ(runOn(dir, fixture("worked_example.txt"), kBlocksOff).traits.size(), 16u);
  EXPECT_EQ(runOn(dir, fixture("diallel_two_env.txt"), kBlocksOn).traits.size(), 200u);
  // The folder still holds the 200-byte trait file of the run before, so size 0 also shows that a
  // run without traits does not leave old values behind. The seven answers, two fixed effects,
  // four variances and the error, stand on one line here, so blanks must separate them as well as
  // line breaks do.
  EXPECT_EQ(runOn(dir, fixture("design_only.txt"), kBlocksOn, "0 0 1 1 1 1 1\n").traits.size(), 0u);
}

TEST(CropgenAd, CrLfDataWithTrailingBlanksGivesTheSameFiles) {
  TempDir dir;
  const std::string data = fixture("diallel_two_env.txt");
  // Only the program gets the altered text. The expected model and trait bytes come from the plain
  // text, so a carriage return taken into a title or a value would show up as a difference.
  const GeneratorRun run = runOn(dir, toCrLfWithBlanks(data), kBlocksOn);
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.model, fixture("diallel_two_env_blocks.MAT"));
  EXPECT_EQ(run.traits, expectedTraitBytes(data, 5));
}

TEST(CropgenAd, ChineseRunWritesGbkCompletionAndTheSameModel) {
  TempDir dir;
  const GeneratorRun run = runOn(dir, fixture("worked_example.txt"), kBlocksOff, "", "C");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.model, fixture("worked_example.MAT"));
  // "\n 电脑运算已完毕. " in GBK, then the Alt+F4 line.
  const std::string completed = "\n \xB5\xE7\xC4\xD4\xD4\xCB\xCB\xE3\xD2\xD1\xCD\xEA\xB1\xCF. ";
  // Compares the opening line and the completion sentence byte for byte. What follows is checked
  // only for its closing line break, so the wording of the last line is left open.
  EXPECT_EQ(run.result.err.substr(0, kOpened.size() + completed.size()), kOpened + completed);
  EXPECT_EQ(run.result.err.back(), '\n');
}

namespace {

// One refused run. An empty outSuffix matches any standard output, so such a case checks standard
// error only; in err the test folder must be written as DIR.
struct ErrorCase {
  const char* name;
  std::string data;  // empty: no data file
  std::vector<std::string> options;
  std::string input;
  std::string err;        // whole standard error
  std::string outSuffix;  // end of standard output
};

const std::string kTitles = "Env Female Male Gen Blk Yield\n";
// Starts with a line break because the question printed before it ends without one.
const std::string kNoFile = "\nExit this program and input correct file name again.\n";

// Builds the whole of standard error for a run that stops: the opening line, the message and a
// line break. Pass false for opened where the path is refused before the data file is opened.
std::string fatal(const std::string& message, bool opened = true) {
  return (opened ? kOpened : "") + message + "\n";
}

}  // namespace

TEST(CropgenAd, StopsWithAMessageOnBadInput) {
  // The shared middle of the messages about a later record. The message for a first record goes on
  // with "starting with 1" and is spelled out in its own case.
  const std::string envOrder =
      "; records must be grouped by environment in ascending order 1, 2, 3 ... without gaps";
  // The level count in the diallel case is p(p + 1) / 2 for p = 100000 parents: 100000 x 100001 /
  // 2 = 5000050000. That is more than 32 bits hold, so a narrower count would print another number
  // or miss the limit.
  const ErrorCase cases[] = {
      {"unknown generation code", kTitles + "1 1 1 0 1 2.0\n1 1 2 7 1 3.0\n", kBlocksOn, "",
       fatal("No such case. exit program."), "Random Term = 2\nNO SUCH case!"},
      {"missing file answered n", "", kBlocksOn, "n\n", kCreateQuestion + kNoFile + "\n", ""},
      {"missing file, end of input", "", kBlocksOn, "", kCreateQuestion + kNoFile + "\n", ""},
      {"two-digit environment in the first record", kTitles + "12 1 1 0 1 2.0\n", kBlocksOn, "",
       fatal("Record 1: environment 12; records must be grouped by environment in ascending order 1, 2, 3 ... "
             "without gaps, starting with 1 (line 2 of the data file DIR/data.pfd)."),
       ""},
      {"environments out of order", kTitles + "1 1 1 0 1 2.0\n2 1 1 0 1 2.0\n1 2 2 0 1 2.0\n", kBlocksOn, "",
       fatal("Record 3: environment 1 follows environment 2" + envOrder + " (line 4 of the data file DIR/data.pfd)."), ""},
      {"environment gap", kTitles + "1 1 1 0 1 2.0\n3 1 1 0 1 2.0\n", kBlocksOn, "",
       fatal("Record 2: environment 3 follows environment 1" + envOrder + " (line 3 of the data file DIR/data.pfd)."), ""},
      {"word in a design column", kTitles + "1 1 1 0 1 2.0\n1 2 x 0 1 2.0\n", kBlocksOn, "",
       fatal("Record 2, column 3 (Male): \"x\" is not a whole number (line 3 of the data file DIR/data.pfd)."), ""},
      {"decimal in a design column", kTitles + "1 1 1 0 12.5 2.0\n", kBlocksOn, "",
       fatal("Record 1, column 5 (Blk): \"12.5\" is not a whole number (line 2 of the data file DIR/data.pfd)."), ""},
      {"parent 0", kTitles + "1 0 1 0 1 2.0\n", kBlocksOn, "", fatal("Record 1, column 2 (Female): 0 is below 1 (line 2 of the data file DIR/data.pfd)."),
       ""},
      {"word in a trait column", kTitles + "1 1 1 0 1 2.0\n1 2 2 0 1 n/a\n", kBlocksOn, "",
       fatal("Record 2, column 6 (Yield): \"n/a\" is not a number (line 3 of the data file DIR/data.pfd)."), ""},
      {"partial last record", kTitles + "1 1 1 0 1 2.0\n1 2 2 0\n", kBlocksOn, "",
       fatal("Line 3 of the data file DIR/data.pfd holds 4 values, but its title line names 6 columns (a record is "
             "one line)."), ""},
      {"titles only", kTitles, kBlocksOn, "", fatal("The data file holds no record."), ""},
      {"fewer titles than design columns", "Env Female Male\n1 1 1\n", kBlocksOn, "",
       fatal("The title line holds 3 titles; the data need at least 5 design columns."), ""},
      {"cross code with equal parents", kTitles + "1 1 1 0 1 2.0\n1 2 2 1 1 2.0\n", kBlocksOn, "",
       fatal("Record 2: generation code 1 needs the pair level of two different parents, but Female 2 and Male 2 "
             "have none."),
       ""},
      {"parent numbers too large for a diallel", kTitles + "1 1 100000 1 1 2.0\n1 100000 1 1 1 2.0\n", kBlocksOn, "",
       fatal("Record 1, column 3 (Male): 100000 gives the term D 5000050000 levels, far more than 2 records can use "
             "(at most 1000000); check the number."),
       ""},
      {"priors at end of input", "Env Female Male Gen Blk\n1 1 1 0 1\n", kBlocksOn, "",
       fatal("No answer on standard input."), "Fix Effect Value (Env.): 1   "},
      {"prior that is no number", "Env Female Male Gen Blk\n1 1 1 0 1\n", kBlocksOn, "1\nmany\n",
       fatal("The answer \"many\" is not a whole number."), " Var <1> =  "},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The planted outputs let the checks below tell a run that left them alone from one that
    // emptied, replaced or removed them.
    writeFile(dir.file("data.MAT"), "earlier model");
    writeFile(dir.file("data.DAT"), "earlier traits");
    const auto r = runOn(dir, c.data, c.options, c.input).result;
    EXPECT_EQ(r.exitCode, 1);
    // The folder's path changes from run to run, so it is replaced by DIR before the comparison.
    EXPECT_EQ(inDir(r.err, dir), c.err);
    EXPECT_TRUE(endsWith(r.out, c.outSuffix)) << r.out;
    EXPECT_EQ(readFile(dir.file("data.MAT")), "earlier model") << "the earlier outputs stay as they were";
    EXPECT_EQ(readFile(dir.file("data.DAT")), "earlier traits");
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT")) << "no half-made model file is left";
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.DAT"));
    // The data file must still be there after a refusal, and declining the offer to create one, or
    // giving no answer, must not leave one behind.
    EXPECT_EQ(fileExists(dir.file("data.pfd")), !c.data.empty());
  }
}

TEST(CropgenAd, ArgumentAndPathErrors) {
  TempDir dir;
  writeFile(dir.file("data.pfd"), fixture("worked_example.txt"));
  const std::string program = modelExecProgram("cropgen_ad");

  // One argument short: the program takes the language, the data path and four options, and only
  // three options are given.
  auto r = runProcess({program, "E", dir.file("data.pfd"), "1", "1", "4"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Input argument error on " + program + "\n");
  EXPECT_EQ(r.out, "");
  // Has to be checked here, since the test itself writes a data.MAT next.
  EXPECT_FALSE(fileExists(dir.file("data.MAT")));

  // Paths whose outputs cannot be named apart from the data, and an output
  // name that is another name of the data file.
  writeFile(dir.file("data.MAT"), fixture("worked_example.txt"));
  writeFile(dir.file("data.DAT"), fixture("worked_example.txt"));
  writeFile(dir.file("linked.pfd"), fixture("worked_example.txt"));
  // A hard link gives one file two names. The output name linked.MAT differs from the input name
  // linked.pfd, so comparing names would not notice that writing one destroys the other; the files
  // themselves must be compared.
  ASSERT_EQ(link(dir.file("linked.pfd").c_str(), dir.file("linked.MAT").c_str()), 0);
  // The message carries the real folder path, as the output of these runs does not go through
  // inDir. It starts with the opening line because these inputs exist and are opened before the
  // clash is reported.
  const auto over = [&](const std::string& output, const std::string& input) {
    return kOpened + "The run would write " + dir.file(output) + " over its input " + dir.file(input) +
           "; nothing was written. Give the file another name. Quit Analysis! \n";
  };
  // The first two paths name no existing file, yet the expected text has no question about
  // creating one: the name is judged before the data file is looked for.
  const std::pair<std::string, std::string> refused[] = {
      {dir.file("abc"), fatal("Can't Open Mat File. Quit Analysis! ", false)},
      {dir.file(".pfd"), fatal("Can't Open Mat File. Quit Analysis! ", false)},
      {dir.file("data.MAT"), over("data.MAT", "data.MAT")},
      {dir.file("data.DAT"), over("data.DAT", "data.DAT")},
      {dir.file("linked.pfd"), over("linked.MAT", "linked.pfd")},
  };
  for (const auto& [path, message] : refused) {
    SCOPED_TRACE(path);
    r = runProcess({program, "E", path, "1", "1", "4", "0"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, message);
  }
  // Checked once after all the refusals, so every file must have survived every run. data.MAT
  // matters for the data.DAT input too: the model must not be put in place before the clash with
  // the trait file is found.
  for (const char* name : {"data.MAT", "data.DAT", "linked.pfd", "linked.MAT"})
    EXPECT_EQ(readFile(dir.file(name)), fixture("worked_example.txt")) << name << ": the data is not overwritten";
}

// Blocks one output at a time and expects neither to appear: the model and trait files are
// delivered together or not at all.
TEST(CropgenAd, UnwritableOutputs) {
  // A folder in place of an output file cannot be opened for writing, even by root.
  TempDir dir;
  writeFile(dir.file("data.pfd"), fixture("worked_example.txt"));
  const std::string program = modelExecProgram("cropgen_ad");
  ASSERT_EQ(mkdir(dir.file("data.MAT").c_str(), 0755), 0);
  auto r = runProcess({program, "E", dir.file("data.pfd"), "1", "1", "4", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, fatal("Can't Open Mat File. Quit Analysis! "));
  EXPECT_FALSE(fileExists(dir.file("data.DAT")));
  // Clears the way for the model file, so that the next run gets as far as the trait file. rmdir
  // removes only an empty folder, so the assertion also shows that nothing was left inside.
  ASSERT_EQ(rmdir(dir.file("data.MAT").c_str()), 0);

  ASSERT_EQ(mkdir(dir.file("data.DAT").c_str(), 0755), 0);
  r = runProcess({program, "E", dir.file("data.pfd"), "1", "1", "4", "0"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, fatal("Can't Open File DAT For. Quit Analysis! "));
  EXPECT_FALSE(fileExists(dir.file("data.MAT")));
  EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT")) << "the model file opened first is removed again";

  // A folder under an older run's form of a temporary name is in nobody's
  // way: each run's temporaries carry its process id.
  ASSERT_EQ(rmdir(dir.file("data.DAT").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file(".data.MAT.part").c_str(), 0755), 0);
  // With a file inside, the folder cannot be removed as an empty one, and finding that file after
  // the run shows that the folder was not cleared.
  writeFile(dir.file(".data.MAT.part/x"), "");
  r = runProcess({program, "E", dir.file("data.pfd"), "1", "1", "4", "0"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fileExists(dir.file(".data.MAT.part/x")));
}

TEST(CropgenAd, BundledExampleIsValidInput) {
  // 4 parents and their 6 crosses, 2 environments of 2 blocks, 3 traits:
  // A 4, D 10, AE 8, DE 20 and Blk 4 levels, none empty.
  TempDir dir;
  const GeneratorRun run = runOn(dir, readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt"), kBlocksOn);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  // The 40 records are 10 entries x 2 environments x 2 blocks, and 46 is the sum of the levels: 4
  // + 10 + 8 + 20 + 4. Only this head of the model is compared, so a changed trait value in the
  // example does not fail the test.
  const std::string head = "5,3,\n40,2,5,46,20,6,4,1,\nA D AE DE Blk Error \n0,2,\n0,2,\n";
  EXPECT_EQ(run.model.substr(0, head.size()), head);
  // 3 traits of 41 floats, the placeholder and 40 records, at 4 bytes each: 492 bytes.
  EXPECT_EQ(run.traits.size(), 3u * 41u * 4u);
}

TEST(CropgenAd, CreateDialogueWritesTheTemplateAndAnalysesIt) {
  TempDir dir;
  // Sizes: 1 environment, females 1-3, males 4-5, 1 generation, 1 block; then
  // the fixed effect of environment 1 and the priors of A, D and the error.
  const GeneratorRun run = runOn(dir, "", kBlocksOn, "y\n1\n1,3\n4,5\n1\n1\n5\n2\n3\n4\n");
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(readFile(dir.file("data.pfd")), fixture("created_template.txt"));
  EXPECT_EQ(run.model, fixture("created_template.MAT"));
  // The template has design columns only, which is also why the run goes on to ask for priors.
  EXPECT_EQ(run.traits, "");
  // The opening line is absent: the question stands in its place when the file had to be created.
  EXPECT_EQ(run.result.err, kCreateQuestion + kCompletion);
  // Input comes from the test and is not echoed, so the five prompts follow each other without the
  // answers in between.
  EXPECT_NE(run.result.out.find("\n Input Number for Env.  \n Input First, Last Numbers for Female Parent. "
                                "\n Input First, Last Numbers for Male Parent.   \n Input Number of Generations. "
                                "\n Input Number for Blocks. "),
            std::string::npos);
}

// Each refused input ends right after the bad answer. If the program accepted that answer, it
// would run into the end of input and report a missing answer instead, so the exact message shows
// which question refused.
TEST(CropgenAd, FailedCreateDialogueLeavesNoDataFile) {
  const std::string parents = ": the first number must be at least 1 and not above the last.";
  // The case of 2^64 + 16 rows guards the counting itself: a 64-bit product would wrap round to 16
  // and pass as a tiny template. The last case has 2147483646 + 2 = 2147483648 rows, just one
  // above the limit.
  const std::pair<std::string, std::string> cases[] = {
      {"y\n1\n", "No answer on standard input."},
      {"y\n1\n1;3\n", "The answer \"1;3\" is not two whole numbers separated by a comma."},
      {"y\n1\n1,3\n4,5\nmany\n", "The answer \"many\" is not a whole number."},
      {"y\n-1\n", "The number of environments cannot be negative: -1."},
      {"y\n1\n0,3\n", "The female parents 0,3" + parents},
      {"y\n1\n3,2\n", "The female parents 3,2" + parents},
      {"y\n1\n1,3\n5,4\n", "The male parents 5,4" + parents},
      {"y\n1\n1,3\n-4,5\n", "The male parents -4,5" + parents},
      {"y\n1\n1,3\n4,5\n-1\n", "The number of generations cannot be negative: -1."},
      {"y\n1\n1,3\n4,5\n1\n-2\n", "The number of blocks cannot be negative: -2."},
      // 100 x (100000 female parent rows + 99999 x 100000 crosses) rows.
      {"y\n100\n1,100000\n1,100000\n1\n1\n",
       "The template would have more rows than a data file can hold (at most 2147483647 records)."},
      // Every count at the largest whole number: far beyond what 64 bits count.
      {"y\n2147483647\n1,2147483647\n1,2147483647\n2147483647\n2147483647\n",
       "The template would have more rows than a data file can hold (at most 2147483647 records)."},
      // 16 parent rows and 2^30 crosses x 2^30 generations x 16 blocks: 2^64 + 16 rows.
      {"y\n1\n1073741825,1073741825\n1,1073741824\n1073741824\n16\n",
       "The template would have more rows than a data file can hold (at most 2147483647 records)."},
      // One row beyond: 2147483646 female parent rows and two male parent rows.
      {"y\n1\n1,2147483646\n2147483646,2147483647\n0\n1\n",
       "The template would have more rows than a data file can hold (at most 2147483647 records)."},
  };
  for (const auto& [input, message] : cases) {
    SCOPED_TRACE(input);
    TempDir dir;
    const auto r = runOn(dir, "", kBlocksOn, input).result;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, kCreateQuestion + message + "\n");
    // A data file left here would be taken as real data by the next run, which would then no
    // longer offer to create one.
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.pfd"));
  }
  // A folder that cannot take the new file.
  marl::test::ProcessOptions answerYes;
  // No sizes follow the "y", so the refusal must come before the first of them is asked; otherwise
  // the run would end with the message about a missing answer.
  answerYes.input = "y\n";
  const auto r = runProcess({modelExecProgram("cropgen_ad"), "E", "/proc/marlstone.pfd", "1", "1", "4", "0"}, answerYes);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, kCreateQuestion + "Can't create the data file /proc/marlstone.pfd.\n");
}
