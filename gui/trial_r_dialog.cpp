/*
 * Lets the user set up a TestR (kind 1) or TreatR run and copies the controls into a new record on
 * request. The two lists are stored as positions, not as texts, so the order of their entries is
 * part of the record's meaning. Covariance depends on Variance through one shared rule, applied to
 * the check box while the dialog is idle and once more when the record is made.
 */
#include "trial_r_dialog.h"

#include <climits>

#include "dialog_controls.h"
#include "dialog_rules.h"

namespace marl {

RegTrialR_Dialog::RegTrialR_Dialog(int kind, wxWindow* parent)
    : ParameterDialog(parent, kind == 1 ? _("Regional Trial TestR Model") : _("Regional Trial TreatR Model")),
      kind(kind) {
  auto* topSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(topSizer);

  // Opens with "Fixed" and "LUP" selected: what an untouched run analyses.
  Row first(this, topSizer, wxLEFT | wxRIGHT | wxTOP);
  first.Label(_("Genotype"), wxALIGN_RIGHT);
  genotypeChoice = first.Add(newChoice(this, wxID_ANY, {_("Random"), _("Fixed")}, 1));
  first.Gap();
  first.Label(_("Jackknife number"), wxALIGN_RIGHT);
  jackknifeNumberSpin = first.Add(newSpin(this, wxID_ANY, "1", 1, INT_MAX, 1, wxSize(110, 40)));

  Row prediction(this, topSizer, wxLEFT | wxRIGHT);
  prediction.Label(_("Random effects prediction method"), wxALIGN_RIGHT);
  predictionMethodChoice = prediction.Add(newChoice(this, wxID_ANY, {"AUP", "LUP"}, 1));

  Row analyses(this, topSizer, wxLEFT | wxRIGHT | wxBOTTOM);
  analyses.Label(_("Analysis Methods:"), wxALIGN_CENTRE);
  analyses.Gap();
  varianceCheck = analyses.Add(newCheck(this, wxID_ANY, _("Variance"), false));
  analyses.Gap();
  covarianceCheck = analyses.Add(newCheck(this, kTrialRCovarianceId, _("Covariance"), false));

  Bind(wxEVT_UPDATE_UI, &RegTrialR_Dialog::OnCovarianceRule, this, kTrialRCovarianceId);
  CreateButtons(topSizer, true);
}

// The rule works in one direction: Variance is read as the prerequisite, and only the Covariance
// box is written.
void RegTrialR_Dialog::OnCovarianceRule(wxUpdateUIEvent&) {
  writeControl(covarianceCheck, CheckFollowsPrerequisite(readControl(varianceCheck), readControl(covarianceCheck)));
}

std::unique_ptr<Parameters> RegTrialR_Dialog::GetParameters() {
  auto record = std::make_unique<RegTrialR_Parameters>();
  // Position 0 is "Random" and 1 is "Fixed"; a new entry placed before them would shift both
  // values.
  record->genotype = genotypeChoice->GetSelection();
  // What the user sees once idle time has passed, even when "Run" came first.
  record->covariance = CheckFollowsPrerequisite(readControl(varianceCheck), readControl(covarianceCheck)).checked();
  record->variance = varianceCheck->GetValue();
  record->jackknifeNumber = jackknifeNumberSpin->GetValue();
  record->kind = kind;
  // Position 0 is AUP and 1 is LUP, as listed in the constructor.
  record->predictionMethod = predictionMethodChoice->GetSelection();
  return record;
}

}  // namespace marl
