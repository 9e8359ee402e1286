// Test program of the program runner: the toolkit's application and event
// loop on the display given by xvfb-run, an application log kept in memory,
// and the tests run inside the loop, as models run in the program.

#include <gtest/gtest.h>
#include <wx/init.h>

#include <cstdlib>

#include "runner_test_support.h"

namespace {

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion " << cond << " in " << func << ": " << msg;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("NO_AT_BRIDGE", "1", 1);
  wxApp::SetInstance(new marl::test::RunnerTestApp);
  // Fails without a display: run under xvfb-run.
  if (!wxEntryStart(argc, argv)) return 1;
  wxSetAssertHandler(failOnAssert);
  int result = 1;
  if (wxTheApp->CallOnInit()) {
    wxTheApp->CallAfter([&result] {
      result = RUN_ALL_TESTS();
      wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return result;
}
