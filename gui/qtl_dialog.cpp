/*
 * Builds the controls of the QTL dialog from top to bottom and copies their state into a new
 * QTLParameters record on request. While the dialog is open, update events keep the step spin in
 * line with its check box. The base class adds the button row last, since it fits the dialog to
 * the controls already there.
 */
#include "qtl_dialog.h"

#include "dialog_controls.h"
#include "dialog_rules.h"

namespace marl {

QTLDialog::QTLDialog(wxWindow* parent) : ParameterDialog(parent, _("QTL Data")) {
  auto* topSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(topSizer);
  const int all = wxALL;

  environmentEffectCheck = Row(this, topSizer, wxLEFT | wxRIGHT | wxTOP).Add(newCheck(this, wxID_ANY, _("Environment Effect"), false), all);
  blockEffectCheck = Row(this, topSizer, wxLEFT | wxRIGHT).Add(newCheck(this, wxID_ANY, _("Block Effect"), false), all);
  Row(this, topSizer, wxLEFT | wxRIGHT).Label(_("Analysis Methods:"), 0, all);
  // Always shown untranslated.
  geVarCheck = Row(this, topSizer, wxLEFT | wxRIGHT).Add(newCheck(this, wxID_ANY, "Ge Var", false), all);
  Row step(this, topSizer, wxLEFT | wxRIGHT);
  conditionStepCheck = step.Add(newCheck(this, wxID_ANY, _("Condition Step"), false));
  conditionStepSpin = step.Add(newSpin(this, kQtlStepId, "1", 1, 9, 1));
  conditionFinalCheck =
      Row(this, topSizer, wxLEFT | wxRIGHT | wxBOTTOM).Add(newCheck(this, wxID_ANY, _("Condition Final"), false), all);

  Bind(wxEVT_UPDATE_UI, &QTLDialog::OnStepRule, this, kQtlStepId);
  CreateButtons(topSizer, true);
}

// Runs on the toolkit's repeated update events, so it needs no handler on the check box itself.
void QTLDialog::OnStepRule(wxUpdateUIEvent&) {
  writeControl(conditionStepSpin, StepFollowsConditionStep(readControl(conditionStepCheck), readControl(conditionStepSpin)));
}

std::unique_ptr<Parameters> QTLDialog::GetParameters() {
  auto record = std::make_unique<QTLParameters>();
  // Stored even when the box is off; conditionStepOn alone decides whether the by-step program
  // runs.
  record->conditionStep = conditionStepSpin->GetValue();
  record->blockEffect = blockEffectCheck->GetValue();
  record->environmentEffect = environmentEffectCheck->GetValue();
  record->conditionFinal = conditionFinalCheck->GetValue();
  record->conditionStepOn = conditionStepCheck->GetValue();
  record->geVar = geVarCheck->GetValue();
  return record;
}

}  // namespace marl
