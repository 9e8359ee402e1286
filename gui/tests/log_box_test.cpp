// The box of a start-up that cannot open its log, as the window manager
// shows it: its title bar reads "Message".

#include <gtest/gtest.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "marlstone_app.h"
#include "window_test_support.h"

namespace marl {
namespace {

// The titles (_NET_WM_NAME) of every window on the display.
std::vector<std::string> windowTitles() {
  std::vector<std::string> titles;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return titles;
  const Atom name = XInternAtom(display, "_NET_WM_NAME", False);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  std::function<void(Window)> visit = [&](Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
      titles.emplace_back(reinterpret_cast<const char*>(data), count);
      XFree(data);
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int childCount = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &childCount)) {
      for (unsigned int i = 0; i < childCount; ++i) visit(children[i]);
      if (children) XFree(children);
    }
  };
  visit(DefaultRootWindow(display));
  XCloseDisplay(display);
  return titles;
}

// While a message box is on screen (before the photographing hook closes
// it), the titles of the display's windows.
class TitlesWhileShown : public wxModalDialogHook {
 public:
  TitlesWhileShown() { Register(); }
  ~TitlesWhileShown() override { Unregister(); }
  std::vector<std::string> titles;

 protected:
  int Enter(wxDialog* dialog) override {
    if (!dynamic_cast<wxMessageDialogBase*>(dialog) || dialog == last) return wxID_NONE;
    last = dialog;
    auto* timer = new wxTimer;
    timer->Bind(wxEVT_TIMER, [this, timer](wxTimerEvent&) {
      titles = windowTitles();
      wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->StartOnce(400);
    return wxID_NONE;
  }
  void Exit(wxDialog*) override {}

 private:
  const wxDialog* last = nullptr;
};

TEST(LogUnavailableBox, TheTitleBarReadsMessage) {
  test::PhotographedBoxes shown(wxTheApp->GetTopWindow(), "log_unavailable_box");
  TitlesWhileShown seen;
  ShowLogUnavailableBox();
  ASSERT_EQ(shown.messages.size(), 1u);
  EXPECT_EQ(shown.messages[0],
            "Cannot open the logging file log.txt, but you may still use the software without being affected.");
  EXPECT_NE(std::find(seen.titles.begin(), seen.titles.end(), "Message"), seen.titles.end());
}

}  // namespace
}  // namespace marl
