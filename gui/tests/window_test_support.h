#pragma once
// Helpers of the window tests: event pumping, screenshots, message boxes.

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <string>
#include <vector>

namespace marl::test {

// Lets the toolkit handle its events for about `milliseconds`.
void pumpEvents(int milliseconds);

// Saves what the screen shows of `window` as <build>/screenshots/<name>.png
// and returns the path.
std::string saveScreenshot(wxWindow* window, const std::string& name);

// While it lives, every modal message box is recorded and answered with OK
// instead of being shown; other dialogs are shown as usual.
class MessageBoxRecorder : public wxModalDialogHook {
 public:
  MessageBoxRecorder() { Register(); }
  ~MessageBoxRecorder() override { Unregister(); }
  std::vector<wxString> messages;
  std::vector<wxString> captions;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}
};

}  // namespace marl::test
