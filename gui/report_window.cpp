#include "report_window.h"

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include "shown_at_once.h"

namespace marl {

wxFrame* OpenReportWindow(wxWindow* parent, const wxString& summaryPath) {
  const wxString title = _("Report") + " - " + wxDateTime::Now().Format("%X");
  auto* window = new ShownAtOnce<wxFrame>(parent, wxID_ANY, title);
  window->SetSize(680, 476);
  auto* text = new wxTextCtrl(window, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY);
  {
    wxLogNull quiet;  // an unreadable summary leaves the window empty
    text->LoadFile(summaryPath);
  }
  // The first line in view, with the caret before it.
  text->SetInsertionPoint(0);
  text->ShowPosition(0);
  window->Centre(wxBOTH);
  window->Show();
  return window;
}

}  // namespace marl
