/*
 * Shows the parameters of an analysis in a dialog and turns the user's choices into a Parameters
 * object. The rules that tie controls together act on a plain AasDialogState, not on the widgets.
 * In idle time each ruled control gets an update event, for which the dialog reads its controls
 * into a state, applies that control's rule and writes the one control back. GetParameters takes
 * the same reading, settles it and builds the result. ControlOf links the ids of the state to the
 * widgets.
 */
#include "aas_dialog.h"

#include <climits>

#include "dialog_controls.h"

namespace marl {
AasDialog::AasDialog(int kind, wxWindow* parent) : ParameterDialog(parent, wxGetTranslation(AasDialogTitle(kind))) {
  // The starting values and enabled flags come from the same state type the rules use, so the
  // dialog opens in agreement with the kind.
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
  // The selection starts at Step whatever the kind; only the enabled flag is taken from the
  // initial state.
  conditionTypeChoice = condition.Add(newChoice(this, kConditionTypeId, {"Step", "Final"}, kConditionTypeStep));
  conditionTypeChoice->Enable(initial.conditionType.enabled);
  condition.Gap();
  condition.Label(_("Condition Step"), wxALIGN_RIGHT);
  conditionStepSpin = condition.Add(newSpin(this, kConditionStepId, "1", 1, 9, 1));
  conditionStepSpin->Enable(initial.conditionStep.enabled);

  // These controls exist only for kinds with seed rows, and the heterosis box further down only
  // for kinds that have it. Code that goes through the ids has to allow for a control that was not
  // created.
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

  // One binding per ruled id, made after the controls exist, because the handler reads them
  // through ControlOf.
  for (const int* id = AasRuleIdsBegin(); id != AasRuleIdsEnd(); ++id)
    Bind(wxEVT_UPDATE_UI, &AasDialog::OnUpdateRule, this, *id);

  CreateButtons(topSizer, true);
}

// Gives null for an id outside this list. A new control with a rule needs its case here, or its
// value is neither read nor written.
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
  // Relies on the ids being consecutive from kBlockEffectId to kVarianceId and on the state having
  // an entry for each, since the result of Find is dereferenced unchecked.
  for (int id = kBlockEffectId; id <= kVarianceId; ++id) *state.Find(id) = readControl(ControlOf(id));
  // This choice was created with wxID_ANY, so the loop over ids cannot reach it.
  state.predictionMethod = readControl(predictionMethodChoice);
  return state;
}

// Reads the whole state because a rule may look at other controls, but writes back only the
// control the event is for. The others follow with their own events.
void AasDialog::OnUpdateRule(wxUpdateUIEvent& event) {
  AasDialogState state = ReadState();
  ApplyAasRule(event.GetId(), state);
  if (const AasControl* control = state.Find(event.GetId())) writeControl(ControlOf(event.GetId()), *control);
}

std::unique_ptr<Parameters> AasDialog::GetParameters() {
  // What the user sees once idle time has passed, even when "Run" came first.
  AasDialogState state = ReadState();
  // Must come before the parameters are built, or a value that a pending rule would still change
  // could enter them.
  SettleAasDialog(state);
  return MakeAasParameters(state);
}

}  // namespace marl
