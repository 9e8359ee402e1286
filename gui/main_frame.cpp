#include "main_frame.h"

#include <wx/choicdlg.h>
#include <wx/datetime.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/splitter.h>

#include <utility>

#include "create_dialog.h"
#include "data_profiler.h"
#include "language.h"
#include "marlstone_app.h"
#include "method_table.h"
#include "report_window.h"

namespace marl {
namespace {

// The submenus in the order the Method menu shows them.
constexpr MethodSubmenu kSubmenuOrder[] = {MethodSubmenu::Agronomy, MethodSubmenu::Animal, MethodSubmenu::Seed,
                                           MethodSubmenu::RegionalTrial};

// The progress pane gets a fifth of the height; a negative sash position
// counts from the bottom.
constexpr double kProgressShare = -0.2;
constexpr double kSashGravity = 0.8;

// Height of the Language command's list: its two entries and GTK's scroll bar.
constexpr int kLanguageListHeight = 100;

}  // namespace

wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
  EVT_MENU(kLanguageCommand, MainFrame::OnLanguage)
  EVT_MENU(wxID_OPEN, MainFrame::OnOpen)
  EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
wxEND_EVENT_TABLE()

wxMenu* CreateMethodMenu(int* first, int* last) {
  if (first) *first = kFirstMethodId;
  if (last) *last = kLastMethodId;
  auto* menu = new wxMenu;
  for (MethodSubmenu submenu : kSubmenuOrder) {
    auto* sub = new wxMenu;
    menu->Append(wxID_ANY, wxGetTranslation(SubmenuLabel(submenu)), sub, wxString());
    // The model labels are the same in every language.
    for (const MethodRow& method : MethodRows())
      if (method.submenu == submenu) sub->Append(method.id, method.label, wxString());
  }
  for (const MethodRow& method : MethodRows())
    if (method.submenu == MethodSubmenu::None) menu->Append(method.id, wxGetTranslation(method.label), wxString());
  return menu;
}

// GTK matches file patterns case by case: the pattern spells out every case.
// Only the label is the translator's.
wxString TextFileWildcard() { return _("Text files (*.txt)") + "|*.[tT][xX][tT]"; }

MainFrame::MainFrame(const wxString& title, const wxPoint& position, const wxSize& size)
    : ShownAtOnce(nullptr, wxID_ANY, title, position, size) {
  workFolder = ExecutableFolder() + wxFILE_SEP_PATH + "ModelExec";
  CreateMenuBar();
  EnableMethodMenu(false);

  auto* splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE,
                                        "splitter");
  dataPane = new wxTextCtrl(splitter, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxTE_MULTILINE | wxTE_READONLY);
  progressPane = new wxTextCtrl(splitter, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
  const int clientHeight = GetClientSize().GetHeight();
  splitter->SplitHorizontally(dataPane, progressPane, static_cast<int>(clientHeight * kProgressShare));
  splitter->SetSashGravity(kSashGravity);
}

// A model that still runs goes first: its program is killed.
MainFrame::~MainFrame() { delete std::exchange(model, nullptr); }

void MainFrame::CreateMenuBar() {
  auto* bar = new wxMenuBar;

  auto* fileMenu = new wxMenu;
  fileMenu->Append(wxID_OPEN, _("&Open\tCtrl-O"), _("Open a data file."));
  fileMenu->AppendSeparator();
  fileMenu->Append(wxID_EXIT, _("&Quit\tCtrl-Q"), wxString());
  bar->Append(fileMenu, _("&File"));

  int first = 0, last = 0;
  wxMenu* methodMenu = CreateMethodMenu(&first, &last);
  Unbind(wxEVT_MENU, &MainFrame::OnMethod, this, first, last);
  Bind(wxEVT_MENU, &MainFrame::OnMethod, this, first, last);
  bar->Append(methodMenu, _("&Method"));

  auto* preferencesMenu = new wxMenu;
  preferencesMenu->Append(kLanguageCommand, _("&Language..."), wxString());
  bar->Append(preferencesMenu, _("&Preferences"));

  wxMenuBar* old = GetMenuBar();
  SetMenuBar(bar);
  delete old;
}

void MainFrame::EnableMethodMenu(bool enable) { GetMenuBar()->EnableTop(kMethodMenuIndex, enable); }

void MainFrame::EnableRunCommands(bool enable) {
  GetMenuBar()->Enable(wxID_OPEN, enable);
  EnableMethodMenu(enable);
}

void MainFrame::ShowError(const wxString& message) {
  wxMessageBox(message, _("Error"), wxOK | wxICON_ERROR, this);
}

void MainFrame::OnOpen(wxCommandEvent&) {
  wxFileDialog dialog(this, _("Choose a text file"), wxGetHomeDir(), wxString(), TextFileWildcard(),
                      wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  dialog.Centre(wxBOTH);
  if (dialog.ShowModal() != wxID_OK) return;
  OpenDataFile(dialog.GetPath());
}

void MainFrame::OpenDataFile(const wxString& path) {
  dataFileName = wxFileName(path);
  try {
    dataFileName.DetectEncoding();
  } catch (const ConvException& e) {
    ShowError(e.GetMessage());
    EnableMethodMenu(false);
    return;
  }
  bool loaded;
  {
    wxLogNull quiet;  // the error box below says it in our words
    loaded = dataPane->LoadFile(dataFileName.GetConvertedPath());
  }
  if (loaded) {
    EnableMethodMenu(true);
  } else {
    ShowError(wxFileName(path).GetFullName() + _(": Cannot load this data file!"));
    EnableMethodMenu(false);
  }
}

void MainFrame::OnLanguage(wxCommandEvent&) {
  const wxString choices[] = {_("English (US)"), _("Simplified Chinese")};
  const long ids[] = {kEnglishUS, kSimplifiedChinese};
  ShownAtOnce<wxSingleChoiceDialog> dialog(this, _("Select language:"), _("Language"), WXSIZEOF(choices), choices);
  // The list always shows its scroll bar, and GTK cannot fit that bar into
  // a list only two entries high: the list gets the height the bar needs.
  for (wxWindow* child : dialog.GetChildren())
    if (auto* list = dynamic_cast<wxListBox*>(child)) list->SetMinSize(wxSize(-1, dialog.FromDIP(kLanguageListHeight)));
  dialog.GetSizer()->SetSizeHints(&dialog);
  // The list opens on the language in use.
  const long current = TheMarlstone() ? TheMarlstone()->GetLanguage() : kEnglishUS;
  dialog.SetSelection(current == kSimplifiedChinese ? 1 : 0);
  dialog.Centre(wxBOTH);
  if (dialog.ShowModal() == wxID_OK) ChangeLanguage(ids[dialog.GetSelection()]);
}

void MainFrame::ChangeLanguage(long id) {
  if (Marlstone* app = TheMarlstone()) app->SetLanguage(id);
  const bool openEnabled = GetMenuBar()->IsEnabled(wxID_OPEN);
  const bool methodEnabled = GetMenuBar()->IsEnabledTop(kMethodMenuIndex);
  CreateMenuBar();
  GetMenuBar()->Enable(wxID_OPEN, openEnabled);
  EnableMethodMenu(methodEnabled);
  Refresh(true);
}

void MainFrame::OnQuit(wxCommandEvent&) { Close(true); }

void MainFrame::OnMethod(wxCommandEvent& event) {
  const int methodId = event.GetId();
  // An identifier without a model (no menu item has one) does nothing:
  // neither a profiled file nor a dialog without a run behind it.
  std::unique_ptr<Model> newModel(CreateModel(methodId));
  std::unique_ptr<DataProfiler> profiler = CreateDataProfiler(methodId);
  if (!newModel || !profiler) return;
  try {
    profiler->Profile(dataFileName.GetConvertedPath(), dataFileName.GetProfiledPath(), dataFileName.GetFullPath());
  } catch (const DataException& e) {
    ShowError(e.GetMessage());
    RemoveFileIfPresent(dataFileName.GetProfiledPath());
    return;
  }
  ParameterDialogPtr dialog = CreateParameterDialog(*profiler, methodId, this);
  if (!dialog) return;
  dialog->Centre(wxBOTH);
  if (dialog->ShowModal() != wxID_OK) return;

  model = newModel.release();
  model->AddObserver(this);
  dataNames = ProfiledDataNames(dataFileName.GetProfiledPath(), dataFileName.GetFullPath(), profiler->writtenLines);
  std::unique_ptr<Parameters> record = dialog->GetParameters();
  record->dataFileName = &dataFileName;
  record->workFolder = workFolder;
  record->language = ReportLanguageFlag(TheMarlstone() ? TheMarlstone()->GetLanguage() : kEnglishUS);
  record->discardedCount = static_cast<unsigned>(profiler->discardedCount);
  record->recordCount = static_cast<unsigned>(profiler->recordCount);
  model->SetParameters(std::move(record));
  EnableRunCommands(false);
  // A start that fails at once has been reported, and the model is gone.
  model->Start();
}

void MainFrame::OnModelUpdate(Model& current) {
  switch (current.GetState()) {
    case ModelState::Running:
      progressPane->AppendText(wxDateTime::Now().Format("%X") + " " + dataNames.InUsersTerms(current.GetLine()) + "\n");
      break;
    case ModelState::Finished:
      EnableRunCommands(true);
      dataFileName.ConvertReport();
      OpenReportWindow(this, dataFileName.GetUtf8ReportPath());
      model = nullptr;
      RemoveFileIfPresent(dataFileName.GetProfiledPath());
      RemoveFileIfPresent(dataFileName.GetUtf8ReportPath());
      break;
    case ModelState::Error:
      EnableRunCommands(true);
      ShowError(dataNames.InUsersTerms(current.GetMessage()));
      model = nullptr;
      RemoveFileIfPresent(dataFileName.GetProfiledPath());
      break;
    case ModelState::Destroyed:
      model = nullptr;
      break;
    case ModelState::New:
      break;
  }
}

}  // namespace marl
