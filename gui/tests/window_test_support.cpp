/*
 * Drives the windows under test and looks at them from outside: events are pumped by hand, while
 * pictures and positions come from the X server over a separate connection. The modal hooks are
 * asked before a dialog opens. An answer other than wxID_NONE stands in for the dialog's result,
 * so it is not shown; wxID_NONE lets it open, and a timer or deferred call prepared beforehand
 * then acts from inside the dialog's own loop.
 */
#include "window_test_support.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace marl::test {

// At least one round runs, even for 0 milliseconds. Yield(true) returns quietly when a yield is
// already in progress, and ProcessIdle lets the idle-time updates run that Yield alone may leave
// out.
void pumpEvents(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
    wxMilliSleep(5);
  } while (std::chrono::steady_clock::now() < end);
}

std::string saveScreenshot(wxWindow* window, const std::string& name) {
  window->Refresh();
  window->Update();
  pumpEvents(200);
  const wxRect rect = window->GetScreenRect();
  // Read back what the X server shows, through a connection of our own.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::string();
  XImage* pixels = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y, rect.width, rect.height,
                             AllPlanes, ZPixmap);
  wxImage image(rect.width, rect.height);
  for (int y = 0; y < rect.height; ++y)
    for (int x = 0; x < rect.width; ++x) {
      // The shifts expect eight bits per channel with red on top: 0x336699 gives red 0x33, green
      // 0x66 and blue 0x99.
      const unsigned long pixel = XGetPixel(pixels, x, y);
      image.SetRGB(x, y, (pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
    }
  XDestroyImage(pixels);
  XCloseDisplay(display);
  const char* asked = std::getenv("MARL_SCREENSHOT_DIR");
  // A variable that is set but empty counts as unset.
  const std::filesystem::path folder = std::filesystem::path(asked && *asked ? asked : SCREENSHOT_DIR);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / (name + ".png")).string();
  image.SaveFile(path, wxBITMAP_TYPE_PNG);
  return path;
}

namespace {

// The window named `title` at or below `window`.
Window findNamed(Display* display, Window window, const std::string& title) {
  // A window's own name is tested before its children, so the outermost match on a branch wins.
  // The search stops at the first match, and 0 means none.
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool found = title == name;
    XFree(name);
    if (found) return window;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = findNamed(display, children[i], title);
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

wxRect shownRect(const wxString& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return wxRect();
  wxRect rect;
  const Window root = DefaultRootWindow(display);
  if (const Window window = findNamed(display, root, title.utf8_string())) {
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child;
    // A window's own x and y are relative to its parent, which may be the window manager's frame,
    // so its origin is translated to the root window.
    if (XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
      rect = wxRect(x, y, attributes.width, attributes.height);
  }
  XCloseDisplay(display);
  return rect;
}

int MessageBoxRecorder::Enter(wxDialog* dialog) {
  auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  if (!box) return wxID_NONE;  // other dialogs are shown
  messages.push_back(box->GetMessage());
  captions.push_back(dialog->GetTitle());
  return wxID_OK;
}

// A count, not a flag: when one of two overlapping objects ends, Active() stays true.
int PhotographedBoxes::active = 0;

PhotographedBoxes::PhotographedBoxes(wxWindow* under, std::string name) : under(under), name(std::move(name)) {
  ++active;
  Register();
}

PhotographedBoxes::~PhotographedBoxes() {
  Unregister();
  --active;
}

int PhotographedBoxes::Enter(wxDialog* dialog) {
  auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
  // A second announcement of the same box would record its text again and start a second timer.
  if (!box || dialog == last) return wxID_NONE;
  last = dialog;
  messages.push_back(box->GetMessage());
  captions.push_back(dialog->GetTitle());
  // The box's own loop runs the timer.
  auto* timer = new wxTimer;
  timer->Bind(wxEVT_TIMER, [timer, under = under, name = name](wxTimerEvent&) {
    saveScreenshot(under, name);
    wxUIActionSimulator().Char(WXK_RETURN);
    // The timer is still running its handler here, so its deletion waits until the handler has
    // returned.
    wxTheApp->CallAfter([timer] { delete timer; });
  });
  timer->StartOnce(800);
  return wxID_NONE;
}

int DialogResponder::Enter(wxDialog* dialog) {
  if (dynamic_cast<wxMessageDialogBase*>(dialog)) return wxID_NONE;
  seen.push_back(dialog->GetTitle());
  wxTheApp->CallAfter([dialog, answer = answer, prepare = prepare] {
    pumpEvents(200);
    if (prepare) prepare(*dialog);
    // `prepare` may have ended the dialog already, and EndModal is valid only while it is modal.
    if (dialog->IsModal()) dialog->EndModal(answer);
  });
  return wxID_NONE;
}

}  // namespace marl::test
