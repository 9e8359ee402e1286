#pragma once
// The pages of the regional-trial dialog: the basic settings, a grid of
// contrasts between groups of varieties, and the trait weights above the
// contrasts of the weighted composite trait.

#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>

#include <set>
#include <vector>

#include "parameters.h"

namespace marl {

// The identifier of "Multiple Traits", which carries the page's update rule.
inline constexpr int kMultipleTraitsId = 6000;

class BasicPanel : public wxPanel {
 public:
  explicit BasicPanel(wxWindow* parent);
  // The contrast count, the CK transformation and the two analyses.
  void FillParameters(RegTrialParameters& record) const;

  wxSpinCtrl* contrastCountSpin = nullptr;  // read by the dialog

 private:
  void OnMultipleTraitsRule(wxUpdateUIEvent& event);

  wxCheckBox* ckCheck = nullptr;
  wxCheckBox* multipleTraitsCheck = nullptr;
  wxCheckBox* singularTraitCheck = nullptr;
};

// One row per contrast, one column per variety of the data; each cell puts
// the variety into group -1, 1 or 0 of the contrast.
class ContrastPanel : public wxPanel {
 public:
  ContrastPanel(wxWindow* parent, const std::set<int>& varieties);
  // Exactly `count` rows: new rows start at "0", rows cut off lose their values.
  void SetContrastCount(int count);
  // One row per grid row of `largestVariety` entries, the entry of variety
  // number v at v - 1; numbers no variety has hold 0.
  ContrastMatrix GetContrasts() const;

  wxGrid* grid = nullptr;

 private:
  int largestVariety = 0;
  std::set<int> varieties;
};

// The weight of every trait (first row) above the contrasts of the weighted
// composite trait.
class MultiTraitsPanel : public wxPanel {
 public:
  MultiTraitsPanel(wxWindow* parent, const std::vector<wxString>& traitTitles, const std::set<int>& varieties);
  void SetContrastCount(int count) { contrastPanel->SetContrastCount(count); }
  // The weights and the contrasts of the composite trait.
  void FillParameters(RegTrialParameters& record) const;

  ContrastPanel* contrastPanel = nullptr;
  wxGrid* weightGrid = nullptr;
};

// The default weights of `traits` traits: 1 / T as a float for all but the
// first, which takes the rounding remainder; as the grid shows them ("%f").
std::vector<wxString> DefaultWeightTexts(int traits);

}  // namespace marl
