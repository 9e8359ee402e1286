#pragma once
// The parameter dialog of the regional-trial methods Test and Treat: a
// notebook of the basic settings, the contrasts of every single trait and
// the weights and contrasts of the composite trait.

#include <wx/notebook.h>

#include "data_profiler.h"
#include "parameter_dialog.h"
#include "trial_panels.h"

namespace marl {

class RegTrialDialog : public ParameterDialog {
 public:
  // kind: 1 Test, 2 Treat (the Method menu identifier less 149).
  RegTrialDialog(const RegTrialDataProfiler& profiler, int kind, wxWindow* parent);

  std::unique_ptr<Parameters> GetParameters() override;

  BasicPanel* basicPanel = nullptr;
  ContrastPanel* singleTraitPanel = nullptr;
  MultiTraitsPanel* multiTraitsPanel = nullptr;

 private:
  void OnPageChanging(wxBookCtrlEvent& event);
  void OnContrastCountChanged(wxSpinEvent& event);
  // Both grids get `count` rows.
  void SetContrastCount(int count);

  int largestVariety = 0;
  const int kind;
};

}  // namespace marl
