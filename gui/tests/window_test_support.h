#pragma once
// Helpers of the window tests: event pumping, screenshots, message boxes.

#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace marl::test {

// Lets the toolkit handle its events for about `milliseconds`.
void pumpEvents(int milliseconds);

// Saves what the screen shows of `window` as <folder>/<name>.png and returns
// the path; the folder is $MARL_SCREENSHOT_DIR, or <build>/screenshots.
std::string saveScreenshot(wxWindow* window, const std::string& name);

// Where the X server shows the top-level window titled `title` (its client
// area, the window manager's frame left out); an empty rectangle when no
// window has that title.
wxRect shownRect(const wxString& title);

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

// While it lives, every message box is shown on screen, saved with `under`
// as <name>.png (see saveScreenshot) and closed with the Return key; a box
// the toolkit announces twice (the generic box does) counts once.
class PhotographedBoxes : public wxModalDialogHook {
 public:
  PhotographedBoxes(wxWindow* under, std::string name);
  ~PhotographedBoxes() override;
  std::vector<wxString> messages;
  std::vector<wxString> captions;
  // Whether one lives: the boxes it shows are expected.
  static bool Active() { return active > 0; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  static int active;
  wxWindow* under;
  std::string name;
  const wxDialog* last = nullptr;
};

// While it lives, every modal dialog that is not a message box is shown, and
// ended with `answer` once idle time has settled it; `seen` keeps the titles.
// `prepare`, when given, sees each dialog on screen before it is answered.
class DialogResponder : public wxModalDialogHook {
 public:
  explicit DialogResponder(int answer, std::function<void(wxDialog&)> prepare = {})
      : answer(answer), prepare(std::move(prepare)) {
    Register();
  }
  ~DialogResponder() override { Unregister(); }
  std::vector<wxString> seen;

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog*) override {}

 private:
  int answer;
  std::function<void(wxDialog&)> prepare;
};

}  // namespace marl::test
