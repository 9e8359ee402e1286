#include "aas_dialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <climits>

namespace marl {
namespace {

constexpr int kRowBorder = 12;
constexpr int kItemBorder = 7;
constexpr int kGap = 15;
constexpr int kSeedGap = 20;
constexpr long kSpinStyle = wxSP_ARROW_KEYS | wxSP_WRAP;
const int kCentred = wxALL | wxALIGN_CENTER_VERTICAL;

// One horizontal row of the dialog.
class Row {
 public:
  Row(wxWindow* parent, wxBoxSizer* topSizer, int rowFlags) : parent(parent), sizer(new wxBoxSizer(wxHORIZONTAL)) {
    topSizer->Add(sizer, 0, rowFlags, kRowBorder);
  }
  template <class Control>
  Control* Add(Control* control, int flags = kCentred) {
    sizer->Add(control, 0, flags, kItemBorder);
    return control;
  }
  void Label(const wxString& text, long alignment, int flags = kCentred) {
    Add(new wxStaticText(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, alignment), flags);
  }
  void Gap(int size = kGap) { sizer->Add(size, size); }

 private:
  wxWindow* parent;
  wxBoxSizer* sizer;
};

wxChoice* newChoice(wxWindow* parent, int id, std::initializer_list<wxString> entries, int selection) {
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, wxArrayString(entries.size(), entries.begin()));
  choice->SetSelection(selection);
  return choice;
}

wxCheckBox* newCheck(wxWindow* parent, int id, const wxString& text, bool checked) {
  auto* box = new wxCheckBox(parent, id, text);
  box->SetValue(checked);
  return box;
}

// A size asked for is widened where the toolkit needs more room: GTK draws
// its two step buttons beside the text, and a narrower spin control cuts them.
wxSpinCtrl* newSpin(wxWindow* parent, int id, const wxString& text, int minimum, int maximum, int initial,
                    const wxSize& size = wxDefaultSize) {
  auto* spin = new wxSpinCtrl(parent, id, text, wxDefaultPosition, wxDefaultSize, kSpinStyle, minimum, maximum, initial);
  if (size != wxDefaultSize) {
    const wxSize least = spin->GetBestSize();
    spin->SetInitialSize(wxSize(std::max(size.x, least.x), std::max(size.y, least.y)));
  }
  return spin;
}

AasControl readControl(const wxWindow* window) {
  if (!window) return {false, true, 0};
  AasControl control{true, window->IsThisEnabled(), 0};
  if (auto* box = dynamic_cast<const wxCheckBox*>(window)) control.value = box->GetValue() ? 1 : 0;
  else if (auto* choice = dynamic_cast<const wxChoice*>(window)) control.value = choice->GetSelection();
  else if (auto* spin = dynamic_cast<const wxSpinCtrl*>(window)) control.value = spin->GetValue();
  return control;
}

// The value first, so that a check box is unchecked before it is disabled.
void writeControl(wxWindow* window, const AasControl& control) {
  if (!window) return;
  if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
    if (box->GetValue() != (control.value != 0)) box->SetValue(control.value != 0);
  } else if (auto* choice = dynamic_cast<wxChoice*>(window)) {
    if (choice->GetSelection() != control.value) choice->SetSelection(control.value);
  } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(window)) {
    if (spin->GetValue() != control.value) spin->SetValue(control.value);
  }
  window->Enable(control.enabled);
}

}  // namespace

AasDialog::AasDialog(int kind, wxWindow* parent) : ParameterDialog(parent, wxGetTranslation(AasDialogTitle(kind))) {
  const AasDialogState initial = InitialAasDialogState(kind);
  auto* topSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(topSizer);

  Row jackknife(this, topSizer, wxLEFT | wxRIGHT | wxTOP);
  blockEffectCheck = jackknife.Add(newCheck(this, kBlockEffectId, _("Block Effect"), false));
  jackknife.Gap();
  jackknife.Label(_("Jackknife kind"), wxALIGN_RIGHT);
  jackknifeKindChoice =
      jackknife.Add(newChoice(this, kJackknifeKindId, {_("Block"), _("Cell")}, initial.jackknifeKind.value));
  jackknife.Gap();
  jackknife.Label(_("Jackknife number"), wxALIGN_RIGHT);
  jackknifeNumberSpin = jackknife.Add(newSpin(this, kJackknifeNumberId, "1", 1, INT_MAX, 1, wxSize(110, 40)));

  Row prediction(this, topSizer, wxLEFT | wxRIGHT);
  prediction.Label(_("Random effects prediction method"), wxALIGN_RIGHT, wxALL);
  predictionMethodChoice = prediction.Add(newChoice(this, wxID_ANY, {"AUP", "LUP"}, 0), wxALL);

  Row condition(this, topSizer, wxLEFT | wxRIGHT);
  condition.Label(_("Condition"), wxALIGN_RIGHT);
  conditionChoice = condition.Add(
      newChoice(this, kConditionId, {_("No"), _("Yes"), _("Contribution")}, initial.condition.value));
  condition.Gap();
  condition.Label(_("Condition type"), wxALIGN_RIGHT);
  conditionTypeChoice = condition.Add(newChoice(this, kConditionTypeId, {"Step", "Final"}, kConditionTypeStep));
  conditionTypeChoice->Enable(initial.conditionType.enabled);
  condition.Gap();
  condition.Label(_("Condition Step"), wxALIGN_RIGHT);
  conditionStepSpin = condition.Add(newSpin(this, kConditionStepId, "1", 1, 9, 1));
  conditionStepSpin->Enable(initial.conditionStep.enabled);

  if (HasSeedRows(kind)) {
    Row maternal(this, topSizer, wxLEFT | wxRIGHT);
    seedMaternalCovCheck = maternal.Add(
        newCheck(this, kSeedMaternalCovId, _("Estimate covariance between seed and maternal effects"), false), wxALL);
    Row correlation(this, topSizer, wxLEFT | wxRIGHT);
    correlationCheck = correlation.Add(newCheck(this, kCorrelationId, _("Correlation with agronomy trait(s)"), false));
    correlation.Gap(kSeedGap);
    correlation.Label(_("Number of seed traits"), wxALIGN_CENTRE);
    seedTraitsSpin = correlation.Add(newSpin(this, kSeedTraitsId, "0", 0, 100, 0));
  }

  Row analyses(this, topSizer, wxLEFT | wxRIGHT | wxBOTTOM);
  analyses.Label(_("Analysis Methods:"), wxALIGN_CENTRE);
  analyses.Gap();
  varianceCheck = analyses.Add(newCheck(this, kVarianceId, _("Variance"), true));
  analyses.Gap();
  if (HasHeterosis(kind)) {
    heterosisCheck = analyses.Add(newCheck(this, kHeterosisId, _("Heterosis"), false));
    analyses.Gap();
  }
  covarianceCheck = analyses.Add(newCheck(this, kCovarianceId, _("Covariance"), true));

  for (const int* id = AasRuleIdsBegin(); id != AasRuleIdsEnd(); ++id)
    Bind(wxEVT_UPDATE_UI, &AasDialog::OnUpdateRule, this, *id);

  CreateButtons(topSizer, true);
}

wxWindow* AasDialog::ControlOf(int id) const {
  switch (id) {
    case kBlockEffectId: return blockEffectCheck;
    case kConditionId: return conditionChoice;
    case kConditionStepId: return conditionStepSpin;
    case kConditionTypeId: return conditionTypeChoice;
    case kCorrelationId: return correlationCheck;
    case kCovarianceId: return covarianceCheck;
    case kSeedMaternalCovId: return seedMaternalCovCheck;
    case kHeterosisId: return heterosisCheck;
    case kJackknifeKindId: return jackknifeKindChoice;
    case kJackknifeNumberId: return jackknifeNumberSpin;
    case kSeedTraitsId: return seedTraitsSpin;
    case kVarianceId: return varianceCheck;
    default: return nullptr;
  }
}

AasDialogState AasDialog::ReadState() const {
  AasDialogState state;
  for (int id = kBlockEffectId; id <= kVarianceId; ++id) *state.Find(id) = readControl(ControlOf(id));
  state.predictionMethod = readControl(predictionMethodChoice);
  return state;
}

void AasDialog::OnUpdateRule(wxUpdateUIEvent& event) {
  AasDialogState state = ReadState();
  ApplyAasRule(event.GetId(), state);
  if (const AasControl* control = state.Find(event.GetId())) writeControl(ControlOf(event.GetId()), *control);
}

std::unique_ptr<Parameters> AasDialog::GetParameters() {
  // What the user sees once idle time has passed, even when "Run" came first.
  AasDialogState state = ReadState();
  SettleAasDialog(state);
  return MakeAasParameters(state);
}

}  // namespace marl
