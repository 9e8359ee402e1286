#pragma once
// The parameter dialog of the QTL Data method: environment and block effects
// of the data, and the analyses to run with the conditional step.

#include <wx/checkbox.h>
#include <wx/spinctrl.h>

#include "parameter_dialog.h"

namespace marl {

// The identifier of the step spin control, which carries the one update rule.
inline constexpr int kQtlStepId = 6000;

class QTLDialog : public ParameterDialog {
 public:
  explicit QTLDialog(wxWindow* parent);

  std::unique_ptr<Parameters> GetParameters() override;

 private:
  void OnStepRule(wxUpdateUIEvent& event);

  wxCheckBox* blockEffectCheck = nullptr;
  wxCheckBox* conditionFinalCheck = nullptr;
  wxCheckBox* conditionStepCheck = nullptr;
  wxSpinCtrl* conditionStepSpin = nullptr;
  wxCheckBox* environmentEffectCheck = nullptr;
  wxCheckBox* geVarCheck = nullptr;
};

}  // namespace marl
