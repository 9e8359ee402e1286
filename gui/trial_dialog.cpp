#include "trial_dialog.h"

#include <wx/sizer.h>

namespace marl {
namespace {

// No caption or system menu flags: the dialog's own style, title still set.
constexpr long kTrialDialogStyle = wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER;
const wxSize kTrialDialogSize(550, 400);

}  // namespace

RegTrialDialog::RegTrialDialog(const RegTrialDataProfiler& profiler, int kind, wxWindow* parent)
    : ParameterDialog(parent, kind == 1 ? _("Regional Trial Test Model") : _("Regional Trial Treat Model"),
                      kTrialDialogStyle),
      kind(kind) {
  auto* topSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(topSizer);
  for (const int v : profiler.varieties) largestVariety = std::max(largestVariety, v);

  // The trait columns follow the design columns (5 for Test, 6 for Treat).
  std::vector<wxString> traitTitles;
  for (size_t i = static_cast<size_t>(profiler.GetMinColumns() - 1); i < profiler.titles.size(); ++i)
    traitTitles.push_back(profiler.titles[i]);

  auto* notebook = new wxNotebook(this, wxID_ANY);
  basicPanel = new BasicPanel(notebook);
  singleTraitPanel = new ContrastPanel(notebook, profiler.varieties);
  multiTraitsPanel = new MultiTraitsPanel(notebook, traitTitles, profiler.varieties);
  notebook->AddPage(basicPanel, _("Basic"), true);
  notebook->AddPage(singleTraitPanel, _("Singular Trait"));
  notebook->AddPage(multiTraitsPanel, _("Multiple Traits"));
  topSizer->Add(notebook, 1, wxEXPAND, 0);
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, &RegTrialDialog::OnPageChanging, this);
  Bind(wxEVT_SPINCTRL, &RegTrialDialog::OnContrastCountChanged, this);

  CreateButtons(topSizer, false);
  SetSize(kTrialDialogSize);
  SetMinSize(GetSize());
}

void RegTrialDialog::SetContrastCount(int count) {
  multiTraitsPanel->SetContrastCount(count);
  singleTraitPanel->SetContrastCount(count);
}

void RegTrialDialog::OnPageChanging(wxBookCtrlEvent& event) {
  if (event.GetOldSelection() == 0) SetContrastCount(basicPanel->contrastCountSpin->GetValue());
  event.Skip();
}

void RegTrialDialog::OnContrastCountChanged(wxSpinEvent& event) { SetContrastCount(event.GetPosition()); }

std::unique_ptr<Parameters> RegTrialDialog::GetParameters() {
  // A value typed into the spin field may not have come as a spin event: the
  // grids take it now, so that the record's contrast count is its rows.
  SetContrastCount(basicPanel->contrastCountSpin->GetValue());
  auto record = std::make_unique<RegTrialParameters>();
  basicPanel->FillParameters(*record);
  multiTraitsPanel->FillParameters(*record);
  record->singleContrasts = singleTraitPanel->GetContrasts();
  record->varietyCount = largestVariety;
  record->kind = kind;
  return record;
}

}  // namespace marl
