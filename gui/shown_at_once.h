#pragma once
// Top-level windows that the toolkit shows at once, at the outer size asked
// for.
//
// On GTK the toolkit defers the first show of a top-level window until the
// window manager has told the size of its decorations, and meanwhile
// realizes the window at 2 x 1 pixels: GTK then prints warnings on the
// terminal for every menu bar and text pane that cannot fit. A window shown
// at once is grown by the decorations when they become known, around an
// unchanged client area; that growth is taken back once.

#include <wx/event.h>
#include <wx/gdicmn.h>

#include <utility>

namespace marl {

template <class TopLevelWindow>
class ShownAtOnce : public TopLevelWindow {
 public:
  template <class... Arguments>
  explicit ShownAtOnce(Arguments&&... arguments) : TopLevelWindow(std::forward<Arguments>(arguments)...) {
#ifdef __WXGTK__
    this->m_deferShow = false;
    this->Bind(wxEVT_SIZE, &ShownAtOnce::OnSizeUntilDecorated, this);
#endif
  }

 private:
  void OnSizeUntilDecorated(wxSizeEvent& event) {
    event.Skip();
    const wxSize outer = this->GetSize();
    const wxSize client = this->GetClientSize();
    // A user's resize changes the client area too.
    if (this->IsShown() && client == lastClientSize && outer != lastOuterSize) {
      this->Unbind(wxEVT_SIZE, &ShownAtOnce::OnSizeUntilDecorated, this);
      this->CallAfter([this, asked = lastOuterSize] {
        this->SetSize(asked);
        this->Centre(wxBOTH);
      });
      return;
    }
    lastOuterSize = outer;
    lastClientSize = client;
  }

  wxSize lastOuterSize;
  wxSize lastClientSize;
};

}  // namespace marl
