// The program runner with stub console programs in a temporary "ModelExec":
// arguments and working directory, line reporting, exit codes, programs that
// cannot be started, questions on standard input, and the run summary.

#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "aas_model.h"
#include "data_file_name.h"
#include "runner_test_support.h"
#include "tests/support/process_runner.h"
#include "trial_model.h"

namespace marl {
namespace {

using test::Invocation;
using test::readFile;
using test::runEventLoopUntil;

// Drives whole chains of stub programs and compares what came out: the observer's end state,
// message and lines, the stubs' journal of arguments and answers, and the application's log. A
// test installs stubs with their scripts, completes a record and calls Run or RunMethod, which
// pump the event loop until the model is destroyed. Stubs and a changed data folder have to be in
// place before the run. Tests that must act between the start and the end of a run create the
// model themselves.
class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() : stubs(root.path() + "/ModelExec") { UseDataFolder("data"); }

  // Creates only the folder; trial.txt itself is never written, as the stubs do not need it. A
  // later call redirects both DataPath and the records, since these point at dataFileName.
  void UseDataFolder(const std::string& name) {
    dataFolder = root.path() + "/" + name;
    std::filesystem::create_directories(dataFolder);
    dataFileName = wxFileName(wxString::FromUTF8(dataFolder + "/trial.txt"));
  }
  // The suffix brings its own dot: ".pfd" gives "trial.pfd" in the data folder.
  std::string DataPath(const std::string& suffix) const { return dataFolder + "/trial" + suffix; }

  std::unique_ptr<AasParameters> Record() {
    auto record = std::make_unique<AasParameters>();
    record->dataFileName = &dataFileName;
    record->workFolder = wxString::FromUTF8(stubs.path());
    return record;
  }
  // With these three off the chain ends after its first program, which lets a test look at one
  // stub on its own.
  static std::unique_ptr<AasParameters> GeneratorOnly(std::unique_ptr<AasParameters> record) {
    record->variance = record->covariance = record->heterosis = false;
    return record;
  }

  // Runs the chain of `kind` to its end, when the model is gone.
  void Run(std::unique_ptr<AasParameters> record, int kind = 2) { RunMethod(std::move(record), 129 + kind); }

  // A record of another family, completed as the main frame does.
  template <class Record>
  std::unique_ptr<Record> Completed(std::unique_ptr<Record> record) {
    record->dataFileName = &dataFileName;
    record->workFolder = wxString::FromUTF8(stubs.path());
    return record;
  }

  // Run comes here with 129 + kind, so its default kind 2 is method 131 and kind 7 is method 136.
  void RunMethod(std::unique_ptr<Parameters> record, int methodId) {
    // The log belongs to the application object, which all tests of the process share; without
    // this, lines of earlier runs would be counted.
    test::runnerApp().logLines.clear();
    Model* model = CreateModel(methodId);
    ASSERT_NE(model, nullptr);
    model->AddObserver(&observer);
    model->SetParameters(std::move(record));
    model->Start();
    // The model is gone once this returns, so the results are read from the observer and not
    // through the pointer. An ASSERT that fails in this helper does not end the calling test.
    ASSERT_TRUE(runEventLoopUntil([this] { return observer.Destroyed(); }, 60000)) << "the run did not end";
  }

  std::vector<std::string> Programs() const {
    std::vector<std::string> programs;
    for (const Invocation& invocation : stubs.Journal()) programs.push_back(invocation.program);
    return programs;
  }

  // Declared before stubs, whose constructor already needs the path of root.
  test::TempDir root;
  test::StubFolder stubs;
  std::string dataFolder;
  DataFileName dataFileName;
  test::RecordingObserver observer;
};

// The folder name holds a quote, a backslash and a space, and it occurs in three of the eleven
// arguments. Splitting or unquoting anywhere on the way to a program would change the vector in
// the journal.
TEST_F(RunnerTest, EveryProgramGetsTheSameArgumentVectorInModelExec) {
  // Characters a command string would take apart reach the programs as they are.
  UseDataFolder("dat\"a\\ x");
  for (const char* program : {"cropgen_ad", "vcomp1C", "covcomp1C"}) stubs.Install(program);
  // The working directory is to be set for the child alone; a change in the GUI process would show
  // in the comparison at the end.
  const wxString cwdBefore = wxGetCwd();
  Run(Record());

  EXPECT_EQ(observer.EndState(), ModelState::Finished);
  const std::string folder = dataFolder + "/";
  const std::vector<std::string> expected = {"E", folder + "trial.pfd", "0", "1", "1", "0", "0", "0", "1",
                                             folder + "trial.pfd", folder + "latent.marl"};
  const std::vector<Invocation> journal = stubs.Journal();
  ASSERT_EQ(journal.size(), 3u);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"cropgen_ad", "vcomp1C", "covcomp1C"}));
  for (const Invocation& invocation : journal) {
    EXPECT_EQ(invocation.arguments, expected) << invocation.program;
    // The stubs' path may lead through symbolic links, while a process sees its working directory
    // resolved, so the expected path is resolved as well.
    EXPECT_EQ(invocation.cwd, std::filesystem::canonical(stubs.path()).string()) << invocation.program;
  }
  EXPECT_EQ(wxGetCwd(), cwdBefore);

  // The log shows the string form, paths in double quotes.
  const wxString text = wxString::FromUTF8("E \"" + folder + "trial.pfd\" 0 1 1 0 0 0 1 \"" + folder +
                                           "trial.pfd\" \"" + folder + "latent.marl\"");
  // The quote inside the folder name is not escaped in this form, so a logged line is for reading
  // and cannot be split back into arguments.
  EXPECT_EQ(test::runnerApp().logLines,
            (std::vector<wxString>{"Execute: cropgen_ad " + text, "Execute: vcomp1C " + text,
                                   "Execute: covcomp1C " + text}));
}

// The stub is installed as lower-case "qtl". On a case-sensitive file system the chain gets past
// its first step only if it arrives at that spelling.
TEST_F(RunnerTest, TheQtlChainStartsItsGeneratorWhateverTheCaseOfItsFileName) {
  for (const char* program : {"qtl", "locusgxe", "locuscond1", "locuscond1F"}) stubs.Install(program);
  auto record = std::make_unique<QTLParameters>();
  record->geVar = record->conditionStepOn = record->conditionFinal = true;
  // Comes back as the last argument, "3", which the three programs after the generator receive
  // too.
  record->conditionStep = 3;
  RunMethod(Completed(std::move(record)), 157);
  EXPECT_EQ(observer.EndState(), ModelState::Finished) << observer.ErrorMessage();
  EXPECT_EQ(Programs(), (std::vector<std::string>{"qtl", "locusgxe", "locuscond1", "locuscond1F"}));
  for (const Invocation& invocation : stubs.Journal())
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{"E", DataPath(".pfd"), "0", "0", "3"}));
}

// All three programs are expected to get one and the same vector, as in the other chains; its "3"
// is the jackknifeNumber set below.
TEST_F(RunnerTest, TheTreatRChainRunsBothEngines) {
  for (const char* program : {"trialgen_rtreat", "trialr_varcomp1C", "trialr_covcomp1C"}) stubs.Install(program);
  auto record = std::make_unique<RegTrialR_Parameters>();
  record->kind = 2;
  record->variance = record->covariance = true;
  record->jackknifeNumber = 3;
  RunMethod(Completed(std::move(record)), 155);
  EXPECT_EQ(observer.EndState(), ModelState::Finished) << observer.ErrorMessage();
  EXPECT_EQ(Programs(), (std::vector<std::string>{"trialgen_rtreat", "trialr_varcomp1C", "trialr_covcomp1C"}));
  for (const Invocation& invocation : stubs.Journal())
    EXPECT_EQ(invocation.arguments, (std::vector<std::string>{"E", DataPath(".pfd"), "1", "3", "1"}));
}

TEST_F(RunnerTest, AnEngineReadsMoreThanThePipeHoldsFromItsStandardInput) {
  // 3 contrasts of 12,000 varieties: 108,000 bytes, more than a pipe buffer,
  // while the engine writes a prompt line for every value it reads.
  stubs.Install("trialgen_test");
  // The "ask" step prints its text and then reads standard input; what it read is found in the
  // journal's answers.
  stubs.Install("trial_multi", {"err reading\\n", "ask contrasts", "err done\\n"});
  auto record = std::make_unique<RegTrialParameters>();
  record->kind = 1;
  record->singularTrait = true;
  record->varietyCount = 12000;
  for (int c = 0; c < 3; ++c) {
    std::vector<int> row(12000, 0);
    // Gives -1, 0, 1, -1, ... in row 0 and 0, 1, -1, 0, ... in row 1. The shift makes the rows
    // differ, so rows that were swapped or repeated would be noticed.
    for (std::size_t v = 0; v < row.size(); ++v) row[v] = static_cast<int>((v + c) % 3) - 1;
    record->singleContrasts.push_back(row);
  }
  const std::string expected = ContrastMatrixInput(record->singleContrasts, record->varietyCount);
  // Guards the premise of the test: 65536 bytes is the usual pipe capacity on Linux, and an input
  // that fits would be taken in one go even by a runner that writes only once.
  ASSERT_GT(expected.size(), 65536u);
  RunMethod(Completed(std::move(record)), 150);
  EXPECT_EQ(observer.EndState(), ModelState::Finished) << observer.ErrorMessage();
  const std::vector<Invocation> journal = stubs.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].arguments, (std::vector<std::string>{"E", DataPath(".pfd"), "0", "3"}));
  ASSERT_EQ(journal[1].answers.size(), 1u);
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of more than 65536
  // characters.
  EXPECT_TRUE(journal[1].answers[0] == test::escapeForJournal(expected)) << "the engine did not get every byte";
}

// The stubs have no script and exit without reading. Writing to a pipe whose reader is gone raises
// SIGPIPE, which by default ends the writing process, here the test itself; and an unread rest of
// the input must not count as a failure of the chain.
TEST_F(RunnerTest, AnEngineThatEndsWithoutReadingItsInputDoesNotStopTheGui) {
  stubs.Install("trialgen_test");
  stubs.Install("trial_multi");
  stubs.Install("trial_weighted");
  auto record = std::make_unique<RegTrialParameters>();
  record->kind = 1;
  record->singularTrait = record->multipleTraits = true;
  record->varietyCount = 40000;
  // 5 x 40000 = 200,000 values, which exceed a pipe of 65536 bytes even at one byte each, so the
  // input cannot simply vanish into the buffer before the program ends.
  record->singleContrasts.assign(5, std::vector<int>(40000, 1));
  record->multiContrasts = record->singleContrasts;
  record->weights = {0.5f, 0.5f};
  RunMethod(Completed(std::move(record)), 150);
  EXPECT_EQ(observer.EndState(), ModelState::Finished) << observer.ErrorMessage();
  EXPECT_EQ(Programs(), (std::vector<std::string>{"trialgen_test", "trial_multi", "trial_weighted"}));
}

// Lines are reported as they come, so those of the two streams keep the
// order in which the program wrote them; within a stream every line end (LF,
// CR, CR LF) counts, also split across writes.
TEST_F(RunnerTest, ReportsLinesOfBothStreamsInTheOrderWritten) {
  // The pauses keep the writes apart, so that the order of the two streams is defined. "e2" is
  // written before "o4" but reported after it, because its line end comes later. "\no4\r\n\n" adds
  // "o4" and one empty line, and the final text without a line end is reported when the stream
  // ends.
  stubs.Install("cropgen_ad", {
                                  "out o1\\n",
                                  "sleep 100",
                                  "err e1\\r\\n",
                                  "sleep 100",
                                  "out o2\\ro3\\r",
                                  "sleep 100",
                                  "err e2",  // its end comes later
                                  "sleep 100",
                                  "out \\no4\\r\\n\\n",
                                  "sleep 100",
                                  "err \\n",
                                  "sleep 100",
                                  "out gbk \\xB2\\xFA\\xC1\\xBF\\n",
                                  "out last without end",
                              });
  Run(GeneratorOnly(Record()));

  EXPECT_EQ(observer.EndState(), ModelState::Finished);
  // The LF after "o3\r" ends nothing: it completes that CR LF.
  EXPECT_EQ(observer.Lines(), (std::vector<wxString>{"o1", "e1", "o2", "o3", "o4", "", "e2",
                                                     wxString::FromUTF8("gbk \xE4\xBA\xA7\xE9\x87\x8F"),
                                                     "last without end"}));
}

// The lines keep their order while the GUI is busy and cannot look: the
// streams are read as the bytes come.
TEST_F(RunnerTest, LinesKeepTheirOrderWhileTheGuiIsBusy) {
  stubs.Install("cropgen_ad", {"sleep 300", "err e1\\n", "sleep 50", "out o1\\no2 without end", "sleep 50",
                               "err e2\\n", "exit 0"});
  // Done by hand and not through Run, because the wait has to fall between Start and the event
  // loop.
  Model* model = CreateModel(131);
  model->AddObserver(&observer);
  model->SetParameters(GeneratorOnly(Record()));
  model->Start();
  // The program writes and ends while the GUI does something else.
  wxMilliSleep(900);
  ASSERT_TRUE(runEventLoopUntil([this] { return observer.Destroyed(); }, 60000));
  // "o2 without end" was written before "e2", yet it becomes a line only at the end of its stream
  // and so comes last. The pauses add up to 400 ms, well within the 900 ms wait, so everything is
  // pending when the loop first looks.
  EXPECT_EQ(observer.Lines(), (std::vector<wxString>{"e1", "o1", "e2", "o2 without end"}));
}

TEST_F(RunnerTest, OutputBeyondThePipeBuffersArrivesWhole) {
  // Far more than a pipe holds on each stream: the program only gets to its
  // end if the runner keeps reading while it runs.
  std::vector<std::string> script;
  // About 287,000 bytes go to standard output and 95,000 to standard error, so each stream alone
  // overfills a pipe of 65536 bytes.
  std::vector<wxString> outLines, errLines;
  const std::string filler(90, 'x');
  for (int i = 0; i < 3000; ++i) {
    script.push_back("out o" + std::to_string(i) + filler + "\\n");
    outLines.push_back(wxString::Format("o%d", i) + filler);
    // Mixes the streams, so a runner that drained one to its end before the other would leave the
    // program blocked on the full one.
    if (i % 3 == 0) {
      script.push_back("err e" + std::to_string(i) + filler + "\\n");
      errLines.push_back(wxString::Format("e%d", i) + filler);
    }
  }
  stubs.Install("cropgen_ad", script);
  Run(GeneratorOnly(Record()));

  EXPECT_EQ(observer.EndState(), ModelState::Finished);
  std::vector<wxString> out, err;
  // The first letter tells the stream. Only the order within each stream is checked, since nothing
  // here paces the writes of one stream against the other.
  for (const wxString& line : observer.Lines()) (line.StartsWith("o") ? out : err).push_back(line);
  EXPECT_EQ(out, outLines);
  EXPECT_EQ(err, errLines);
}

// One failing run of vcomp1C: the script it plays, the complete error message, and the lines the
// observer must still get, with their blanks and empty lines untouched.
struct FailedEnd {
  const char* what;
  std::vector<std::string> script;
  std::string message;
  std::vector<wxString> lines;
};

void PrintTo(const FailedEnd& c, std::ostream* os) { *os << c.what; }

class ExitCodeTest : public RunnerTest, public ::testing::WithParamInterface<FailedEnd> {};

// The failing program is the middle one of three. covcomp1C is installed as well, so a chain that
// went on would show up in the journal and not merely fail to start.
TEST_P(ExitCodeTest, ANonZeroExitEndsTheChainWithoutSummary) {
  stubs.Install("cropgen_ad");
  stubs.Install("vcomp1C", GetParam().script);
  stubs.Install("covcomp1C");
  Run(Record());

  EXPECT_EQ(observer.EndState(), ModelState::Error);
  EXPECT_EQ(observer.ErrorMessage().utf8_string(), GetParam().message);
  EXPECT_EQ(Programs(), (std::vector<std::string>{"cropgen_ad", "vcomp1C"}));
  // The message quotes a trimmed and possibly shortened line, while the lines reported stay as
  // they were written.
  EXPECT_EQ(observer.Lines(), GetParam().lines);
  EXPECT_FALSE(test::fileExists(DataPath(".marl.utf8")));
}

// 500 characters beyond the 1000 that the message quotes before its "...". It stands above the
// cases that use it, so it is initialized before them.
const std::string kLongWords(1500, 'w');

// The failure names the program and its code, and quotes the last thing the
// program said: its last non-empty line on standard error, else on standard
// output, without the blanks around it.
INSTANTIATE_TEST_SUITE_P(
    Codes, ExitCodeTest,
    ::testing::Values(
        FailedEnd{"error", {"err the last words", "exit 1"}, "vcomp1C exited with code 1.\nthe last words",
                  {"the last words"}},
        // What the engines return on a device failure.
        FailedEnd{"device", {"err the last words", "exit 255"}, "vcomp1C exited with code -1.\nthe last words",
                  {"the last words"}},
        FailedEnd{"errorStreamFirst",
                  {"err  Record 6, column 6 (Yield): \"6.O2\" is not a number. \\n", "err \\n", "err   \\r\\n",
                   "sleep 100", "out Total size = 4\\n", "out \\n", "exit 1"},
                  "vcomp1C exited with code 1.\nRecord 6, column 6 (Yield): \"6.O2\" is not a number.",
                  {" Record 6, column 6 (Yield): \"6.O2\" is not a number. ", "", "  ", "Total size = 4", ""}},
        FailedEnd{"outputOnly", {"out first\\n", "out  second \\n\\n", "exit 1"}, "vcomp1C exited with code 1.\nsecond",
                  {"first", " second ", ""}},
        FailedEnd{"silent", {"out \\n", "exit 2"}, "vcomp1C exited with code 2.", {""}},
        // GBK, as the programs with Chinese texts in GBK print it.
        FailedEnd{"gbk", {"err \\xCE\\xDE\\xB7\\xA8\\xB4\\xF2\\xBF\\xAA\\n", "exit 1"},
                  "vcomp1C exited with code 1.\n\xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80",
                  {wxString::FromUTF8("\xE6\x97\xA0\xE6\xB3\x95\xE6\x89\x93\xE5\xBC\x80")}},
        // A huge line is quoted in part; the pane has it whole.
        FailedEnd{"long", {"err " + kLongWords + "\\n", "exit 1"},
                  "vcomp1C exited with code 1.\n" + kLongWords.substr(0, 1000) + "...", {kLongWords}}),
    [](const auto& info) { return std::string(info.param.what); });

// make leaves something at the given path that cannot be run as a program, or nothing at all.
struct Unstartable {
  const char* what;
  std::function<void(const std::string& path)> make;
};

void PrintTo(const Unstartable& c, std::ostream* os) { *os << c.what; }

class UnstartableTest : public RunnerTest, public ::testing::WithParamInterface<Unstartable> {};

// The generator runs first, so the failure falls in mid-chain: its journal entry stays, covcomp1C
// is not started and no summary is written.
TEST_P(UnstartableTest, IsReportedWithItsPathAndNotLogged) {
  stubs.Install("cropgen_ad");
  stubs.Install("covcomp1C");
  const std::string program = stubs.path() + "/vcomp1C";
  GetParam().make(program);
  Run(Record());

  EXPECT_EQ(observer.EndState(), ModelState::Error);
  EXPECT_EQ(observer.ErrorMessage(), wxString::FromUTF8("Can not execute " + program));
  EXPECT_EQ(Programs(), std::vector<std::string>{"cropgen_ad"});
  // The one line is that of cropgen_ad; the attempt to start vcomp1C adds none.
  EXPECT_EQ(test::runnerApp().logLines.size(), 1u);
  EXPECT_FALSE(test::fileExists(DataPath(".marl.utf8")));
}

// The three kinds fail for different reasons. A folder normally has its execute bits set, so a
// check of the permission bits alone would take it for a program.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UnstartableTest,
    ::testing::Values(Unstartable{"missing", [](const std::string&) {}},
                      Unstartable{"notExecutable",
                                  [](const std::string& path) {
                                    // The content is a valid script, so the missing execute
                                    // permission is the only thing that keeps it from starting.
                                    test::writeFile(path, "#!/bin/sh\nexit 0\n");
                                    chmod(path.c_str(), 0644);
                                  }},
                      Unstartable{"folder", [](const std::string& path) { std::filesystem::create_directory(path); }}),
    [](const auto& info) { return std::string(info.param.what); });

// No stub is installed and the program name is empty, so the path in the message ends with the
// slash after the folder. The method itself must exist, since RunMethod asserts that a model was
// created.
TEST_F(RunnerTest, AKindWithoutGeneratorCannotExecute) {
  Run(Record(), 7);
  EXPECT_EQ(observer.ErrorMessage(), wxString::FromUTF8("Can not execute " + stubs.path() + "/"));
}

// The record asks for the whole chain, but the stub's exit code 1 ends it after one program. The
// single empty answer shows that the read returned without data and did not wait for somebody to
// type.
TEST_F(RunnerTest, AQuestionMeetsTheEndOfInput) {
  stubs.Install("cropgen_ad", {"ask \\n File can't be oppened! \\n Creat a new one? Y/N  ", "exit 1"});
  Run(Record());

  const std::vector<Invocation> journal = stubs.Journal();
  ASSERT_EQ(journal.size(), 1u);
  EXPECT_EQ(journal[0].answers, std::vector<std::string>{""});
  // The question is what the program said last.
  EXPECT_EQ(observer.ErrorMessage(), "cropgen_ad exited with code 1.\nCreat a new one? Y/N");
  // The question has no line end; it is still shown.
  EXPECT_EQ(observer.Lines(), (std::vector<wxString>{"", " File can't be oppened! ", " Creat a new one? Y/N  "}));
}

// The sentence is spelled out in full for each case and not composed from the counts, so that the
// test does not repeat the rule it checks.
struct SummaryCase {
  unsigned records;
  unsigned discarded;
  const char* sentences;
};

void PrintTo(const SummaryCase& c, std::ostream* os) { *os << c.records << " records, " << c.discarded << " discarded"; }

class SummaryTest : public RunnerTest, public ::testing::WithParamInterface<SummaryCase> {};

// Two choices are made separately: "is 1 record" or "are 120 records" follows the record count,
// and the verb after "of which" follows the discarded count. One record with none discarded
// therefore reads "is 1 record" and "0 of which are".
TEST_P(SummaryTest, AfterTheGeneratorAloneHoldsTheCountsInTheirForms) {
  stubs.Install("cropgen_ad");
  auto record = GeneratorOnly(Record());
  record->recordCount = GetParam().records;
  record->discardedCount = GetParam().discarded;
  Run(std::move(record));

  EXPECT_EQ(observer.EndState(), ModelState::Finished);
  EXPECT_EQ(Programs(), std::vector<std::string>{"cropgen_ad"});
  // The text names the file without the ".utf8" that the file read here carries, and its lines end
  // in CR LF.
  EXPECT_EQ(readFile(DataPath(".marl.utf8")),
            "This file is generated as: " + DataPath(".marl") + "\r\n\r\n" + GetParam().sentences + "\r\n\r\n");
}

// No name function is given, so the cases are numbered, and PrintTo is what shows the counts of a
// failing one.
INSTANTIATE_TEST_SUITE_P(
    Counts, SummaryTest,
    ::testing::Values(SummaryCase{1, 1, "There is 1 record in the data file, 1 of which is discarded."},
                      SummaryCase{1, 0, "There is 1 record in the data file, 0 of which are discarded."},
                      SummaryCase{120, 3, "There are 120 records in the data file, 3 of which are discarded."}));

TEST_F(RunnerTest, ASummaryThatCannotBeWrittenIsAnError) {
  stubs.Install("cropgen_ad");
  // A folder in the place of the file makes opening it fail whatever rights the user has; a
  // read-only folder would not stop root.
  std::filesystem::create_directory(DataPath(".marl.utf8"));
  Run(GeneratorOnly(Record()));

  EXPECT_EQ(observer.EndState(), ModelState::Error);
  // File name and folder are given apart here, whereas the message for a failed write starts with
  // the full path.
  EXPECT_EQ(observer.ErrorMessage(),
            wxString::FromUTF8("Cannot open \"trial.marl.utf8\". Please ensure that the directory \"" + dataFolder +
                               "\" exists and is writable."));
}

TEST_F(RunnerTest, ASummaryCutShortIsAnError) {
  stubs.Install("cropgen_ad");
  // Linux lets /dev/full be opened but fails writes to it as if the disk were full. This reaches
  // the error after a successful open; with so short a text it may surface only when the buffer is
  // flushed, so that result has to be checked too.
  std::filesystem::create_symlink("/dev/full", DataPath(".marl.utf8"));
  Run(GeneratorOnly(Record()));

  EXPECT_EQ(observer.EndState(), ModelState::Error);
  EXPECT_EQ(observer.ErrorMessage(),
            wxString::FromUTF8(DataPath(".marl.utf8") + ": An error is encountered when writing the file."));
}

TEST_F(RunnerTest, DeletingARunningModelKillsItsProgram) {
  // The sleep of 30 seconds is longer than the 10 seconds allowed at the end, so the program
  // cannot pass the last check by ending on its own.
  stubs.Install("cropgen_ad", {"out started\\n", "sleep 30000"});
  Model* model = CreateModel(131);
  model->AddObserver(&observer);
  model->SetParameters(Record());
  model->Start();
  // The first line proves that the program is running, and so that there is a process to kill when
  // the model is deleted.
  ASSERT_TRUE(runEventLoopUntil([this] { return !observer.Lines().empty(); }, 10000));
  // Taken before the deletion, as the process is looked up by this number afterwards.
  const long pid = stubs.Journal().at(0).pid;
  delete model;

  // Checked before the event loop runs again, so the observer must be told during the deletion
  // itself. The check after it sends signal 0, which only asks whether the process exists; a
  // killed process that has not been reaped still counts as existing, so the loop has to run until
  // that is done.
  EXPECT_EQ(observer.updates.back().state, ModelState::Destroyed);
  // Killed, and reaped by the toolkit, which then deletes the process object.
  EXPECT_TRUE(runEventLoopUntil([pid] { return kill(static_cast<pid_t>(pid), 0) != 0; }, 10000));
}

}  // namespace
}  // namespace marl
