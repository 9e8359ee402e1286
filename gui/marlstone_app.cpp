#include "marlstone_app.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/generic/msgdlgg.h>
#include <wx/stdpaths.h>

#include "main_frame.h"

namespace marl {

Marlstone* TheMarlstone() { return dynamic_cast<Marlstone*>(wxApp::GetInstance()); }

wxString ExecutableFolder() { return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(); }

void ShowLogUnavailableBox() {
  // The toolkit's native box leaves its title bar empty when the caption is
  // its own default, "Message"; the generic box shows the caption it is given.
  wxGenericMessageDialog box(nullptr,
                             _("Cannot open the logging file log.txt, but you may still use the software without being "
                               "affected."),
                             _("Message"), wxOK | wxICON_INFORMATION);
  box.ShowModal();
}

bool Marlstone::OnInit() {
  SetAppName("Marlstone");
  SetClassName("Marlstone");
  // Per-user file, with the system-wide one as the fallback for reading.
  config = std::make_unique<wxFileConfig>(GetAppName(), wxString(), wxString(), wxString(),
                                          wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE);
  // A catalog beside the program is found without installing it.
  UserInterfaceLanguage::AddCatalogFolder(ExecutableFolder() + wxFILE_SEP_PATH + "locale");
  SetLanguage(ReadLanguage(*config));

  try {
    log.Open(ExecutableFolder() + wxFILE_SEP_PATH + "log.txt");
  } catch (const LogException&) {
    ShowLogUnavailableBox();
  }

  auto* frame = new MainFrame(GetAppName(), wxDefaultPosition, wxSize(1000, 700));
  frame->Centre(wxBOTH);
  frame->Show();
  SetTopWindow(frame);
  return true;
}

int Marlstone::OnExit() {
  config.reset();
  log.Close();
  language.locale.reset();
  return 0;
}

void Marlstone::SetLanguage(long id) { language.Set(id, *config); }

}  // namespace marl
