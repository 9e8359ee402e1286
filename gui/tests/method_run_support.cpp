/*
 * Takes the main frame through a method run from a test: it sends the menu command, answers the
 * dialog, turns the event loop until the run ends, and finds or closes the report windows. The
 * enabled state of Open and the Method menu is the sign of a run, so chooseMethod comes before
 * waitForRunEnd.
 */
#include "method_run_support.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <stdexcept>
#include <sys/stat.h>

#include "marlstone_app.h"
#include "window_test_support.h"

namespace marl::test::run {

MainFrame& mainFrame() {
  auto* frame = dynamic_cast<MainFrame*>(wxTheApp->GetTopWindow());
  if (!frame) throw std::runtime_error("no main frame");
  return *frame;
}

bool runCommandsEnabled(MainFrame& frame) {
  wxMenuBar* bar = frame.GetMenuBar();
  return bar->IsEnabled(wxID_OPEN) && bar->IsEnabledTop(kMethodMenuIndex);
}

std::vector<wxFrame*> reportWindows(MainFrame& frame) {
  std::vector<wxFrame*> windows;
  for (wxWindow* child : frame.GetChildren())
    if (auto* window = dynamic_cast<wxFrame*>(child); window && !window->IsBeingDeleted()) windows.push_back(window);
  return windows;
}

void closeReportWindows(MainFrame& frame) {
  // Destroy only queues a frame for deletion, so the events pumped below let it go; reportWindows
  // skips those still waiting.
  for (wxFrame* window : reportWindows(frame)) window->Destroy();
  pumpEvents(100);
}

wxTextCtrl* reportText(wxFrame& report) {
  for (wxWindow* child : report.GetChildren())
    if (auto* text = dynamic_cast<wxTextCtrl*>(child)) return text;
  return nullptr;
}

void StubPrograms::add(const std::string& name, int exitCode) {
  const std::string path = folder.file(name);
  writeFile(path, "#!/bin/sh\necho \"" + name + " here\"\nexit " + std::to_string(exitCode) + "\n");
  chmod(path.c_str(), 0755);
}

void MainFrameRunTest::SetUp() {
  closeReportWindows(mainFrame());
  mainFrame().GetProgressPane()->Clear();
}

void MainFrameRunTest::TearDown() {
  mainFrame().SetWorkFolder(ExecutableFolder() + wxFILE_SEP_PATH + "ModelExec");
  closeReportWindows(mainFrame());
}

bool chooseMethod(MainFrame& frame, int methodId, int answer, std::vector<wxString>* dialogTitles) {
  // Must exist before the command is sent, because a modal dialog holds ProcessWindowEvent until
  // it is answered.
  DialogResponder responder(answer);
  wxCommandEvent command(wxEVT_MENU, methodId);
  command.SetEventObject(&frame);
  frame.ProcessWindowEvent(command);
  if (dialogTitles) *dialogTitles = responder.seen;
  // Stricter than !runCommandsEnabled: with just one of the two off, both functions return false.
  return !frame.GetMenuBar()->IsEnabled(wxID_OPEN) && !frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex);
}

bool waitForRunEnd(MainFrame& frame, int seconds) {
  // The toolkit's own loop, as in the program: it wakes as soon as a program
  // writes, so lines are read in the order they come.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  wxGUIEventLoop loop;
  wxTimer check;
  check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // A box the run's end shows has a loop of its own: ours ends after it.
    if ((runCommandsEnabled(frame) || std::chrono::steady_clock::now() > end) && loop.IsRunning()) loop.Exit();
  });
  // A run that is already over still takes one 50 ms tick to leave the loop.
  check.Start(50);
  loop.Run();
  pumpEvents(100);
  // False when the time ran out with the run still on.
  return runCommandsEnabled(frame);
}

}  // namespace marl::test::run
