#pragma once
// The parameter dialog of the agronomy, animal and seed methods. Its update
// handlers read the controls, apply the rule of one control (see
// aas_dialog_rules.h) and write that control back.

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "aas_dialog_rules.h"
#include "parameter_dialog.h"

namespace marl {

class AasDialog : public ParameterDialog {
 public:
  // The kind is the Method menu identifier less 129; it only decides which
  // rows are built.
  AasDialog(int kind, wxWindow* parent);

  std::unique_ptr<Parameters> GetParameters() override;

  // The controls as the rules see them.
  AasDialogState ReadState() const;

 private:
  void OnUpdateRule(wxUpdateUIEvent& event);
  wxWindow* ControlOf(int id) const;

  wxCheckBox* blockEffectCheck = nullptr;
  wxChoice* jackknifeKindChoice = nullptr;
  wxSpinCtrl* jackknifeNumberSpin = nullptr;
  wxChoice* predictionMethodChoice = nullptr;
  wxChoice* conditionChoice = nullptr;
  wxChoice* conditionTypeChoice = nullptr;
  wxSpinCtrl* conditionStepSpin = nullptr;
  wxCheckBox* seedMaternalCovCheck = nullptr;  // kinds 15 and 16 only
  wxCheckBox* correlationCheck = nullptr;      // kinds 15 and 16 only
  wxSpinCtrl* seedTraitsSpin = nullptr;        // kinds 15 and 16 only
  wxCheckBox* covarianceCheck = nullptr;
  wxCheckBox* heterosisCheck = nullptr;  // kinds 2, 3, 15 and 16 only
  wxCheckBox* varianceCheck = nullptr;
};

}  // namespace marl
