// Test program for the windows: starts the real application object on the
// display given by xvfb-run, with its configuration in a fresh home folder
// (or one that holds the language to start with), then runs the tests
// inside it.

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/init.h>

#include <cstdlib>
#include <cstdio>
#include <string>

#include "language.h"
#include "marlstone_app.h"
#include "tests/support/process_runner.h"
#include "window_test_support.h"

namespace {

// A failed toolkit assertion must fail the test, not open a box nobody closes.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg) {
  ADD_FAILURE_AT(file.utf8_str(), line) << "toolkit assertion " << cond << " in " << func << ": " << msg;
}

// A message box that no test expected: recorded as a failure and closed.
class UnexpectedBoxes : public marl::test::MessageBoxRecorder {
 protected:
  int Enter(wxDialog* dialog) override {
    if (marl::test::PhotographedBoxes::Active()) return wxID_NONE;
    const int result = MessageBoxRecorder::Enter(dialog);
    if (result != wxID_NONE) ADD_FAILURE() << "unexpected message box \"" << messages.back() << "\"";
    return result;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  marl::test::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("NO_AT_BRIDGE", "1", 1);
#ifdef MARL_START_LANGUAGE
  // A user who chose the language before, and the catalog the build placed
  // beside the program.
  marl::test::writeFile(home.file(".Marlstone"), "language=" + std::to_string(MARL_START_LANGUAGE) + "\n");
  marl::UserInterfaceLanguage::AddCatalogFolder(wxString::FromUTF8(MARL_BIN_DIR) + "/locale");
#endif

  wxApp::SetInstance(new marl::Marlstone);
  if (!wxEntryStart(argc, argv)) return 1;
  wxSetAssertHandler(failOnAssert);
  wxImage::AddHandler(new wxPNGHandler);
  UnexpectedBoxes unexpectedBoxes;
  int result = 1;
  if (wxTheApp->CallOnInit()) {
    // The tests run inside the application's own event loop.
    wxTheApp->CallAfter([&result] {
      result = RUN_ALL_TESTS();
      if (wxWindow* top = wxTheApp->GetTopWindow()) top->Destroy();
      wxTheApp->ExitMainLoop();
    });
    wxTheApp->OnRun();
    wxTheApp->OnExit();
  }
  wxEntryCleanup();
  return result;
}
