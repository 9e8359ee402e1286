#pragma once
// The parameter dialog of the regional-trial random-model methods TestR and
// TreatR: genotype model, jackknife number, prediction method and the
// analyses to run.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "parameter_dialog.h"

namespace marl {

// The identifier of "Covariance", which carries the dialog's one update rule.
inline constexpr int kTrialRCovarianceId = 6000;

class RegTrialR_Dialog : public ParameterDialog {
 public:
  // kind: 1 TestR, 2 TreatR (the Method menu identifier less 153); only the
  // title differs.
  RegTrialR_Dialog(int kind, wxWindow* parent);

  std::unique_ptr<Parameters> GetParameters() override;

 private:
  void OnCovarianceRule(wxUpdateUIEvent& event);

  wxCheckBox* covarianceCheck = nullptr;
  wxChoice* genotypeChoice = nullptr;
  wxSpinCtrl* jackknifeNumberSpin = nullptr;
  wxChoice* predictionMethodChoice = nullptr;
  wxCheckBox* varianceCheck = nullptr;
  const int kind;
};

}  // namespace marl
