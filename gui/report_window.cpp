#include "report_window.h"

#include <wx/datetime.h>
#include <wx/log.h>
#include <wx/textctrl.h>

namespace marl {

wxFrame* OpenReportWindow(wxWindow* parent, const wxString& summaryPath) {
  const wxString title = _("Report") + " - " + wxDateTime::Now().Format("%X");
  auto* window = new wxFrame(parent, wxID_ANY, title);
  window->SetSize(680, 476);
  auto* text = new wxTextCtrl(window, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY);
  {
    wxLogNull quiet;  // an unreadable summary leaves the window empty
    text->LoadFile(summaryPath);
  }
  window->Centre(wxBOTH);
  window->Show();
  return window;
}

}  // namespace marl
