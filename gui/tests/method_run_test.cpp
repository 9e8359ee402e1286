// The Method command end to end: profiling, the dialog, the run of the
// chain with its progress lines, the report window and the files left
// beside the data; failures, profiling errors and Cancel.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <sys/stat.h>

#include "language.h"
#include "main_frame.h"
#include "marlstone_app.h"
#include "method_run_support.h"
#include "tests/support/process_runner.h"
#include "window_test_support.h"

namespace marl {
namespace {

using namespace test::run;

constexpr int kAgronomyAD = 131;

std::vector<std::string> progressLines(MainFrame& frame) {
  std::vector<std::string> lines;
  std::istringstream text(frame.GetProgressPane()->GetValue().utf8_string());
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Non-empty lines after the first (the titles): the records the summary counts
// (the file has no leading empty line).
unsigned recordsOf(const std::string& path) {
  std::ifstream in(path);
  unsigned lines = 0;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "\r") ++lines;
  return lines - 1;
}

std::string summaryText(const std::string& marlPath, unsigned records) {
  return "This file is generated as: " + marlPath + "\r\n\r\nThere are " + std::to_string(records) +
         " records in the data file, 0 of which are discarded.\r\n\r\n";
}

using MethodRunTest = MainFrameRunTest;

TEST_F(MethodRunTest, AgronomyADRunsTheRealChainOnTheExample) {
  for (const char* program : {"cropgen_ad", "vcomp1C", "covcomp1C"})
    ASSERT_TRUE(test::fileExists(test::modelExecProgram(program))) << program << " is not built";
  test::TempDir dir;
  const std::string data = dir.file("diallel.txt");
  std::filesystem::copy_file(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt", data);
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(wxString::FromUTF8(MARL_MODELEXEC_DIR));
  frame.OpenDataFile(data);
  ASSERT_TRUE(runCommandsEnabled(frame));

  std::vector<wxString> dialogs;
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK, &dialogs)) << "Open and Method stay on during the run";
  EXPECT_EQ(dialogs, std::vector<wxString>{"Agronomy AD Model"});
  ASSERT_TRUE(waitForRunEnd(frame, 240));

  // Every line comes with the local time in front.
  const std::vector<std::string> lines = progressLines(frame);
  ASSERT_FALSE(lines.empty());
  const std::regex stamped(R"(^\d{1,2}:\d{2}:\d{2}( [AP]M)? .*)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, stamped)) << line;

  const std::vector<wxFrame*> reports = reportWindows(frame);
  ASSERT_EQ(reports.size(), 1u);
  wxFrame* report = reports[0];
  EXPECT_TRUE(report->GetTitle().StartsWith("Report - ")) << report->GetTitle();
  EXPECT_GT(report->GetTitle().length(), wxString("Report - ").length());
  EXPECT_EQ(report->GetSize(), wxSize(680, 476));
  const unsigned records = recordsOf(data);
  const std::string summary = summaryText(dir.file("diallel.marl"), records);
  wxTextCtrl* text = reportText(*report);
  ASSERT_NE(text, nullptr);
  EXPECT_FALSE(text->IsEditable());
  std::string shown = text->GetValue().utf8_string();
  std::erase(shown, '\r');
  std::string expectedShown = summary;
  std::erase(expectedShown, '\r');
  EXPECT_EQ(shown, expectedShown);
  // The text fills the window and shows its first line.
  EXPECT_EQ(text->GetSize(), report->GetClientSize());
  const wxPoint firstLine = text->PositionToCoords(0);
  EXPECT_GE(firstLine.y, 0);
  EXPECT_LT(firstLine.y, text->GetClientSize().y / 4);
  EXPECT_EQ(text->GetInsertionPoint(), 0);
  test::saveScreenshot(report, "method_run_report_window");
  test::saveScreenshot(&frame, "method_run_main_frame");

  EXPECT_EQ(test::readFile(dir.file("diallel.marl")), summary);  // plain ASCII in any code page
  EXPECT_FALSE(test::fileExists(dir.file("diallel.pfd")));
  EXPECT_FALSE(test::fileExists(dir.file("diallel.marl.utf8")));
  for (const char* report : {"diallel.VAR", "diallel.COV", "diallel.MAT", "diallel.DAT"})
    EXPECT_TRUE(test::fileExists(dir.file(report))) << report;
  EXPECT_NE(test::readFile(dir.file("diallel.VAR")).size(), 0u);

  // The dialog's defaults reached every program of the chain: English, no
  // block effect, cell jackknife 1, AUP, no seed options, step 1, no condition.
  const std::string log = test::readFile(ExecutableFolder().utf8_string() + "/log.txt");
  const std::string arguments = " E \"" + dir.file("diallel.pfd") + "\" 0 1 1 0 0 0 1 \"" + dir.file("diallel.pfd") +
                                "\" \"" + dir.file("latent.marl") + "\"\r\n";
  size_t at = 0;
  for (const char* program : {"cropgen_ad", "vcomp1C", "covcomp1C"}) {
    at = log.find(std::string("Execute: ") + program + arguments, at);
    EXPECT_NE(at, std::string::npos) << program;
  }
}

TEST_F(MethodRunTest, SummaryIsConvertedToTheDataFilesCodePage) {
  StubPrograms stubs;
  for (const char* name : {"cropgen_ad", "vcomp1C", "covcomp1C"}) stubs.add(name, 0);
  test::TempDir dir;
  // A GBK data file whose name holds "产量": the summary names it, so the
  // converted copy holds that name in GBK.
  const std::string data = dir.file("\xE4\xBA\xA7\xE9\x87\x8F.txt");
  test::writeFile(data, "Env Female Male Gen Blk \xB2\xFA\xC1\xBF\r\n1 1 2 0 1 3.5\r\n1 2 1 0 1 .\r\n");
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(stubs.path());
  frame.OpenDataFile(wxString::FromUTF8(data));
  ASSERT_EQ(frame.GetDataFileName().codePage, 2);

  // In Chinese the programs are asked for Chinese reports.
  frame.ChangeLanguage(kSimplifiedChinese);
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 30));
  frame.ChangeLanguage(kEnglishUS);
  const std::string log = test::readFile(ExecutableFolder().utf8_string() + "/log.txt");
  EXPECT_NE(log.find("Execute: covcomp1C C \"" + dir.path()), std::string::npos);
  const std::vector<std::string> lines = progressLines(frame);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with(" cropgen_ad here"));
  EXPECT_TRUE(lines[1].ends_with(" vcomp1C here"));
  EXPECT_TRUE(lines[2].ends_with(" covcomp1C here"));

  const std::string gbkMarl = dir.path() + "/\xB2\xFA\xC1\xBF.marl";
  EXPECT_EQ(test::readFile(dir.file("\xE4\xBA\xA7\xE9\x87\x8F.marl")),
            "This file is generated as: " + gbkMarl +
                "\r\n\r\nThere are 2 records in the data file, 1 of which is discarded.\r\n\r\n");
  EXPECT_FALSE(test::fileExists(dir.file("\xE4\xBA\xA7\xE9\x87\x8F.pfd")));
  EXPECT_FALSE(test::fileExists(dir.file("\xE4\xBA\xA7\xE9\x87\x8F.marl.utf8")));
  EXPECT_EQ(reportWindows(frame).size(), 1u);
}

TEST_F(MethodRunTest, AProgramEndingWithCodeOneGivesTheErrorBoxAndFreesTheMenus) {
  StubPrograms stubs;
  stubs.add("cropgen_ad", 1);
  test::TempDir dir;
  const std::string data = dir.file("plot.txt");
  test::writeFile(data, "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n");
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(stubs.path());
  frame.OpenDataFile(data);

  test::MessageBoxRecorder boxes;
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 30));
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "cropgen_ad exited with code 1.\ncropgen_ad here");
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_TRUE(reportWindows(frame).empty());
  EXPECT_FALSE(test::fileExists(dir.file("plot.pfd")));
  EXPECT_FALSE(test::fileExists(dir.file("plot.marl")));
  const std::vector<std::string> lines = progressLines(frame);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" cropgen_ad here"));

  // A second run can start at once; a missing program is the same kind of end.
  stubs.add("cropgen_a", 0);
  EXPECT_TRUE(chooseMethod(frame, 130, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 30));
  ASSERT_EQ(boxes.messages.size(), 2u);
  EXPECT_TRUE(boxes.messages[1].StartsWith("Can not execute ")) << boxes.messages[1];
  EXPECT_TRUE(boxes.messages[1].EndsWith("vcomp1C")) << boxes.messages[1];
}

// A program that fails says why in the error box, and what is said of the
// data names the file the user opened, with that file's lines, never the
// copies the programs read.
TEST_F(MethodRunTest, AFailingRunsBoxSaysWhyAndNamesTheOpenedFile) {
  test::TempDir dir;
  MainFrame& frame = mainFrame();

  // The real generator refuses a value.
  for (const char* program : {"cropgen_ad"})
    ASSERT_TRUE(test::fileExists(test::modelExecProgram(program))) << program << " is not built";
  std::string diallel = test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt");
  const std::string good = "1 1 3 1 1 7.21 106.6 76";
  ASSERT_NE(diallel.find(good), std::string::npos);
  diallel.replace(diallel.find(good), good.size(), "1 1 3 1 1 6.O2 106.6 76");
  const std::string badValue = dir.file("bad_value.txt");
  test::writeFile(badValue, diallel);
  frame.SetWorkFolder(wxString::FromUTF8(MARL_MODELEXEC_DIR));
  frame.OpenDataFile(badValue);
  {
    test::PhotographedBoxes boxes(&frame, "error_box_generator_value");
    EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
    ASSERT_TRUE(waitForRunEnd(frame, 60));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].utf8_string(), "cropgen_ad exited with code 1.\nRecord 6, column 6 (Yield): \"6.O2\" is not a "
                                               "number (line 7 of the data file " + badValue + ").");
    EXPECT_EQ(boxes.captions[0], "Error");
  }
  EXPECT_TRUE(runCommandsEnabled(frame));

  // A generator that names the data file it reads and a line of it: the box
  // and the pane name the file the user opened and its line. Line 3 of the
  // copy is line 6 of the file: an empty line before the titles, a blank one
  // and a record with a missing value before it.
  StubPrograms stubs;
  const std::string generator = stubs.path() + "/cropgen_ad";
  test::writeFile(generator,
                  "#!/bin/sh\necho \"Line 3 of the data file $2 holds 7 values, but its title line names 6 columns.\" >&2\n"
                  "echo \" Quit Analysis! \"\nexit 1\n");
  chmod(generator.c_str(), 0755);
  const std::string extra = dir.file("extra_value.txt");
  test::writeFile(extra, "\nEnv Female Male Gen Blk Y\n1 1 2 0 1 3.5\n  \n1 2 1 0 1 .\n1 2 2 0 1 4.5 9\n");
  frame.SetWorkFolder(stubs.path());
  frame.OpenDataFile(extra);
  frame.GetProgressPane()->Clear();
  const std::string said = "Line 6 of the data file " + extra + " holds 7 values, but its title line names 6 columns.";
  {
    test::PhotographedBoxes boxes(&frame, "error_box_generator");
    EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
    ASSERT_TRUE(waitForRunEnd(frame, 30));
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].utf8_string(), "cropgen_ad exited with code 1.\n" + said);
  }
  const std::vector<std::string> lines = progressLines(frame);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(" " + said); }), 1);
  for (const std::string& line : lines) EXPECT_EQ(line.find(".pfd"), std::string::npos) << line;

  // The profiler refuses a short record: the opened file and its line.
  const std::string shortRecord = dir.file("short_record.txt");
  test::writeFile(shortRecord, "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n\n1 2 1 0 1\n");
  frame.OpenDataFile(shortRecord);
  {
    test::PhotographedBoxes boxes(&frame, "error_box_profiler");
    EXPECT_FALSE(chooseMethod(frame, kAgronomyAD, wxID_OK));
    test::pumpEvents(1500);
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].utf8_string(),
              shortRecord + ", line 4: Data record contains fewer columns than the number of titles.");
  }
}

// The lower pane shows a program's lines in the order it wrote them, its
// standard output between lines of standard error included.
TEST_F(MethodRunTest, ThePaneShowsEachProgramsLinesInTheOrderWritten) {
  test::TempDir dir;
  MainFrame& frame = mainFrame();
  StubPrograms stubs;
  for (const char* name : {"vcomp1C", "covcomp1C"}) stubs.add(name, 0);
  const std::string generator = stubs.path() + "/cropgen_ad";
  test::writeFile(generator,
                  "#!/bin/sh\necho \"  There are no device supporting CUDA, program is running on CPU!\"\n"
                  "echo \" Total size = 117, Fixed effect = 1, Random factor = 4\"\nsleep 0.2\n"
                  "echo \" Analysis Is Completed.\" >&2\n");
  chmod(generator.c_str(), 0755);
  test::writeFile(dir.file("plot.txt"), "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n");
  frame.SetWorkFolder(stubs.path());
  frame.OpenDataFile(dir.file("plot.txt"));
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 30));
  std::vector<std::string> said;
  for (const std::string& line : progressLines(frame)) said.push_back(line.substr(line.find(' ') + 1));
  // The time in front may hold a blank itself ("1:02:03 PM").
  for (std::string& line : said)
    if (line.starts_with("AM ") || line.starts_with("PM ")) line = line.substr(3);
  EXPECT_EQ(said, (std::vector<std::string>{"  There are no device supporting CUDA, program is running on CPU!",
                                             " Total size = 117, Fixed effect = 1, Random factor = 4",
                                             " Analysis Is Completed.", "vcomp1C here", "covcomp1C here"}));
  closeReportWindows(frame);

  // The real QTL chain: each engine's size line comes before its end.
  for (const char* program : {"qtl", "locusgxe", "locuscond1"})
    ASSERT_TRUE(test::fileExists(test::modelExecProgram(program))) << program << " is not built";
  const std::string data = dir.file("qtl_lines.txt");
  std::filesystem::copy_file(std::string(MARL_SOURCE_DIR) + "/examples/qtl_lines.txt", data);
  frame.SetWorkFolder(wxString::FromUTF8(MARL_MODELEXEC_DIR));
  frame.OpenDataFile(data);
  frame.GetProgressPane()->Clear();
  test::DialogResponder responder(wxID_OK, [](wxDialog& dialog) {
    for (wxWindow* child : dialog.GetChildren())
      if (auto* box = dynamic_cast<wxCheckBox*>(child)) box->SetValue(box->GetLabel() != "Condition Final");
  });
  wxCommandEvent command(wxEVT_MENU, 157);
  command.SetEventObject(&frame);
  frame.ProcessWindowEvent(command);
  ASSERT_EQ(responder.seen, std::vector<wxString>{"QTL Data"});
  ASSERT_TRUE(waitForRunEnd(frame, 120));
  std::vector<std::string> marks;
  for (const std::string& line : progressLines(frame)) {
    if (line.find("There are no device supporting CUDA") != std::string::npos) marks.push_back("device");
    if (line.find("Total size = ") != std::string::npos) marks.push_back("size");
    if (line.find("Analysis Is Completed") != std::string::npos) marks.push_back("completed");
  }
  EXPECT_EQ(marks, (std::vector<std::string>{"completed", "device", "size", "completed", "device", "size", "completed"}));
  test::saveScreenshot(&frame, "method_run_qtl_lines_in_order");
  EXPECT_TRUE(test::fileExists(dir.file("qtl_lines.COS")));
}

TEST_F(MethodRunTest, AProfilingErrorOrCancelStartsNothing) {
  StubPrograms stubs;
  stubs.add("cropgen_ad", 0);
  test::TempDir dir;
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(stubs.path());

  test::writeFile(dir.file("titles.txt"), "Env Female Male Gen Blk Y\n");
  frame.OpenDataFile(dir.file("titles.txt"));
  test::MessageBoxRecorder boxes;
  std::vector<wxString> dialogs;
  EXPECT_FALSE(chooseMethod(frame, kAgronomyAD, wxID_OK, &dialogs));
  EXPECT_TRUE(dialogs.empty());
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "The data file contains no available data record.");
  EXPECT_FALSE(test::fileExists(dir.file("titles.pfd")));
  EXPECT_TRUE(runCommandsEnabled(frame));

  test::writeFile(dir.file("plot.txt"), "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n");
  frame.OpenDataFile(dir.file("plot.txt"));
  EXPECT_FALSE(chooseMethod(frame, kAgronomyAD, wxID_CANCEL, &dialogs));
  EXPECT_EQ(dialogs.size(), 1u);
  test::pumpEvents(500);
  EXPECT_TRUE(runCommandsEnabled(frame));
  EXPECT_TRUE(progressLines(frame).empty());
  EXPECT_TRUE(test::fileExists(dir.file("plot.pfd")));  // until the next open or run

  // Identifiers inside the Method range without a model do nothing.
  for (int id : {128, 129, 148, 149, 152, 153, 156, 158}) {
    EXPECT_FALSE(chooseMethod(frame, id, wxID_OK, &dialogs)) << id;
    EXPECT_TRUE(dialogs.empty()) << id;
  }
  EXPECT_EQ(boxes.messages.size(), 1u);
  EXPECT_TRUE(runCommandsEnabled(frame));
}

// Every method dialog opens over the middle of the main window, as the
// window manager shows it, every time.
TEST_F(MethodRunTest, TheMethodDialogsOpenCentredOnTheMainWindow) {
  test::TempDir dir;
  const std::string data = dir.file("trial_test.txt");
  std::filesystem::copy_file(std::string(MARL_SOURCE_DIR) + "/examples/trial_test.txt", data);
  MainFrame& frame = mainFrame();
  frame.OpenDataFile(data);
  const wxRect parent = test::shownRect(frame.GetTitle());
  ASSERT_FALSE(parent.IsEmpty());
  for (const int methodId : {150, 151, 150, 154, 150, 151, 130, 157, 150}) {
    wxRect shown;
    wxString title;
    wxRect movedTo;
    test::DialogResponder responder(wxID_CANCEL, [&](wxDialog& dialog) {
      title = dialog.GetTitle();
      shown = test::shownRect(title);
      // Once placed, the dialog goes where it is moved.
      dialog.Move(40, 50);
      test::pumpEvents(200);
      movedTo = test::shownRect(title);
    });
    wxCommandEvent command(wxEVT_MENU, methodId);
    command.SetEventObject(&frame);
    frame.ProcessWindowEvent(command);
    ASSERT_FALSE(shown.IsEmpty()) << methodId << " " << title;
    const wxPoint middle(shown.x + shown.width / 2, shown.y + shown.height / 2);
    const wxPoint parentMiddle(parent.x + parent.width / 2, parent.y + parent.height / 2);
    // The window manager's frame may shift the client area by its title bar.
    EXPECT_NEAR(middle.x, parentMiddle.x, 4) << methodId << " " << title;
    EXPECT_NEAR(middle.y, parentMiddle.y, 30) << methodId << " " << title;
    EXPECT_NEAR(movedTo.x, 40, 4) << methodId << " " << title;
    EXPECT_NEAR(movedTo.y, 50, 30) << methodId << " " << title;
  }
  EXPECT_TRUE(runCommandsEnabled(frame));
}

TEST_F(MethodRunTest, ClosingTheWindowDuringARunKillsTheProgram) {
  test::TempDir dir;
  const std::string pidFile = dir.file("pid");
  StubPrograms stubs;
  const std::string generator = stubs.path() + "/cropgen_ad";
  test::writeFile(generator, "#!/bin/sh\necho $$ > " + pidFile + "\nexec sleep 60\n");
  chmod(generator.c_str(), 0755);
  test::writeFile(dir.file("plot.txt"), "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n");

  auto* frame = new MainFrame("second", wxDefaultPosition, wxSize(600, 400));
  frame->Show();
  frame->SetWorkFolder(stubs.path());
  frame->OpenDataFile(dir.file("plot.txt"));
  EXPECT_TRUE(chooseMethod(*frame, kAgronomyAD, wxID_OK));
  for (int i = 0; i < 50 && !test::fileExists(pidFile); ++i) test::pumpEvents(100);
  test::pumpEvents(100);  // the number is written
  ASSERT_TRUE(test::fileExists(pidFile));
  const pid_t pid = std::stoi(test::readFile(pidFile));
  ASSERT_EQ(kill(pid, 0), 0) << "the program runs";

  frame->Close(true);
  // Gone once the toolkit has reaped it.
  bool gone = false;
  for (int i = 0; i < 50 && !gone; ++i) {
    test::pumpEvents(100);
    gone = kill(pid, 0) != 0;
  }
  EXPECT_TRUE(gone);
  EXPECT_FALSE(test::fileExists(dir.file("plot.pfd")));
  EXPECT_FALSE(test::fileExists(dir.file("plot.cvd")));
}

}  // namespace
}  // namespace marl
