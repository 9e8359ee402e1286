#pragma once
// Helpers of the window tests that drive the main frame through a run.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "main_frame.h"
#include "tests/support/process_runner.h"

namespace marl::test::run {

// The application's main frame.
MainFrame& mainFrame();

// Open and the Method menu are both enabled.
bool runCommandsEnabled(MainFrame& frame);

// The report windows open over the frame, and closing them all.
std::vector<wxFrame*> reportWindows(MainFrame& frame);
void closeReportWindows(MainFrame& frame);
// The text control of a report window, or none.
wxTextCtrl* reportText(wxFrame& report);

// A folder of stand-in programs: each prints a line and ends with its code.
class StubPrograms {
 public:
  void add(const std::string& name, int exitCode);
  std::string path() const { return folder.path(); }

 private:
  TempDir folder;
};

// A test that runs methods in the main frame: it starts without the report
// windows and progress lines of the test before, and leaves the frame with
// its own "ModelExec".
class MainFrameRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Chooses the method; the dialog that opens is answered with `answer`.
// Returns whether Open and Method were off right after the command.
bool chooseMethod(MainFrame& frame, int methodId, int answer, std::vector<wxString>* dialogTitles = nullptr);

// Lets the run go on until Open and Method are back, or the time is up.
bool waitForRunEnd(MainFrame& frame, int seconds);

}  // namespace marl::test::run
