#pragma once
// The main window: the data pane above the progress pane, the File, Method
// and Preferences menus, and the Open, Language and Quit commands.

#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include "data_file_name.h"
#include "data_profiler.h"
#include "model.h"
#include "shown_at_once.h"

namespace marl {

constexpr int kLanguageCommand = 6000;
constexpr size_t kMethodMenuIndex = 1;

// The open dialog's filter: ".txt" files in any letter case.
wxString TextFileWildcard();

// A new Method menu; writes the identifier range of its items when asked.
wxMenu* CreateMethodMenu(int* first = nullptr, int* last = nullptr);

// It observes the running model of a method and shows what it reports.
class MainFrame : public ShownAtOnce<wxFrame>, public ModelObserver {
 public:
  MainFrame(const wxString& title, const wxPoint& position, const wxSize& size);
  ~MainFrame() override;

  // Builds a new menu bar in the current language and replaces the old one.
  void CreateMenuBar();

  // The Open command once a file has been chosen: re-encodes the file and
  // shows its UTF-8 copy. Tests call it in place of the file dialog.
  void OpenDataFile(const wxString& path);

  // The Language command once a language has been chosen: switches the
  // language and rebuilds the menus with their enabled states kept.
  void ChangeLanguage(long id);

  const DataFileName& GetDataFileName() const { return dataFileName; }
  wxTextCtrl* GetDataPane() const { return dataPane; }
  wxTextCtrl* GetProgressPane() const { return progressPane; }
  const wxString& GetWorkFolder() const { return workFolder; }
  // Tests run the programs of another folder.
  void SetWorkFolder(const wxString& folder) { workFolder = folder; }

  // What the running model reports: its output lines, its end, its failure.
  void OnModelUpdate(Model& model) override;

 private:
  void OnOpen(wxCommandEvent& event);
  void OnLanguage(wxCommandEvent& event);
  void OnQuit(wxCommandEvent& event);
  void OnMethod(wxCommandEvent& event);

  void ShowError(const wxString& message);
  void EnableMethodMenu(bool enable);
  // Open and the Method menu: off while a model runs.
  void EnableRunCommands(bool enable);

  wxTextCtrl* dataPane = nullptr;
  wxTextCtrl* progressPane = nullptr;
  DataFileName dataFileName;
  wxString workFolder;
  Model* model = nullptr;  // the running model, or none
  ProfiledDataNames dataNames;  // of the run's profiled copy

  wxDECLARE_EVENT_TABLE();
};

}  // namespace marl
