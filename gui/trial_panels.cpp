/*
 * Builds the pages of the trial dialog and turns their controls into the parameter record. The
 * grids keep contrasts and weights as cell text, which is parsed only when the record is filled.
 * The contrast count is entered on the basic page but takes effect as grid rows, so
 * SetContrastCount has to reach both contrast grids before they are read. Columns follow the
 * ascending order of the variety set, both when a grid is built and when it is read back.
 */
#include "trial_panels.h"

#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "dialog_controls.h"
#include "dialog_rules.h"

namespace marl {
namespace {

constexpr int kPanelBorder = 7;

// The groups a contrast cell offers, in the order of its list.
const wxString kGroups[] = {"-1", "1", "0"};

// A contrast cell: the list of its groups, and a group typed on the cell
// (1, -1 or 0) taken as it is. A key that begins no group starts no edit,
// and a text that is no group leaves the cell as it was.
class ContrastCellEditor : public wxGridCellChoiceEditor {
 public:
  // The last argument allows other texts than the listed ones; without it the combo box would be
  // read-only and nothing could be typed.
  ContrastCellEditor() : wxGridCellChoiceEditor(WXSIZEOF(kGroups), kGroups, true) {}

  // The inherited Clone would return a plain choice editor without the rules of this class.
  wxGridCellEditor* Clone() const override { return new ContrastCellEditor; }

  // The first characters are "-", "1" and "0". The base class is asked first, so keys it refuses,
  // such as those with Ctrl held, stay refused.
  bool IsAcceptedKey(wxKeyEvent& event) override {
    if (!wxGridCellChoiceEditor::IsAcceptedKey(event)) return false;
    const wxChar key = event.GetUnicodeKey();
    for (const wxString& group : kGroups)
      if (key != WXK_NONE && group[0] == key) return true;
    return false;
  }

  // The typed key replaces the old value. The insertion point goes to the end so that a "1" typed
  // after "-" completes "-1".
  void StartingKey(wxKeyEvent& event) override {
    Combo()->SetValue(wxString(event.GetUnicodeKey()));
    Combo()->SetInsertionPointEnd();
  }

  // Returning false tells the grid that nothing changed, which is how a lone "-" is discarded.
  // Blanks around a group are accepted: " 1 " is written back as "1" before the base class reads
  // the control.
  bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldValue, wxString* newValue) override {
    const wxString typed = Combo()->GetValue().Strip(wxString::both);
    if (std::find(std::begin(kGroups), std::end(kGroups), typed) == std::end(kGroups)) return false;
    Combo()->SetValue(typed);
    return wxGridCellChoiceEditor::EndEdit(row, col, grid, oldValue, newValue);
  }
};

wxGrid* newGrid(wxWindow* parent, int rows, int columns) {
  // wxWANTS_CHARS lets the grid receive Tab and Enter, which the dialog would otherwise use for
  // navigation.
  auto* grid = new wxGrid(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
  grid->CreateGrid(rows, columns, wxGrid::wxGridSelectCells);
  return grid;
}

}  // namespace

BasicPanel::BasicPanel(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  auto* topSizer = new wxBoxSizer(wxVERTICAL);
  SetSizer(topSizer);

  Row first(this, topSizer, wxLEFT | wxRIGHT | wxTOP);
  ckCheck = first.Add(newCheck(this, wxID_ANY, _("Perform CK transformation"), false));
  first.Gap();
  first.Label(_("Contrast test number"), 0);
  contrastCountSpin = first.Add(newSpin(this, wxID_ANY, "0", 0, 9, 0));

  Row methods(this, topSizer, wxLEFT | wxRIGHT | wxBOTTOM);
  methods.Label(_("Select analysis methods:"), 0, wxALL);
  methods.Gap();
  singularTraitCheck = methods.Add(newCheck(this, wxID_ANY, _("Singular Trait"), false), wxALL);
  methods.Gap();
  multipleTraitsCheck = methods.Add(newCheck(this, kMultipleTraitsId, _("Multiple Traits"), false), wxALL);

  // Bound to one identifier, so the update events of the other controls do not run the rule.
  Bind(wxEVT_UPDATE_UI, &BasicPanel::OnMultipleTraitsRule, this, kMultipleTraitsId);
}

void BasicPanel::OnMultipleTraitsRule(wxUpdateUIEvent&) {
  // The weighted engine runs after the per-trait engine only.
  writeControl(multipleTraitsCheck,
               CheckFollowsPrerequisite(readControl(singularTraitCheck), readControl(multipleTraitsCheck)));
}

void BasicPanel::FillParameters(RegTrialParameters& record) const {
  // The record's contrast count is its rows; the dialog gives both grids this count.
  record.ckTransformation = ckCheck->GetValue();
  // The rule normally runs in idle time, which may not have come since the last click, so it is
  // applied again here.
  record.multipleTraits =
      CheckFollowsPrerequisite(readControl(singularTraitCheck), readControl(multipleTraitsCheck)).checked();
  record.singularTrait = singularTraitCheck->GetValue();
}

ContrastPanel::ContrastPanel(wxWindow* parent, const std::set<int>& varieties)
    : wxPanel(parent, wxID_ANY), varieties(varieties) {
  auto* text = new wxStaticText(this, wxID_STATIC,
                                _("All the varieties in each contrast can be divided into three groups, i.e. -1, 0 "
                                  "or 1.\nGroup -1 is compared with group 1, while group 0 is not used."));
  grid = newGrid(this, 0, static_cast<int>(varieties.size()));
  // The grid takes ownership of the editor.
  grid->SetDefaultEditor(new ContrastCellEditor);
  int column = 0;
  for (const int v : varieties) {
    largestVariety = std::max(largestVariety, v);
    grid->SetColLabelValue(column++, wxString::Format(_("Variety %d"), v));
  }
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxLEFT | wxRIGHT, kPanelBorder);
  sizer->Add(grid, 1, wxEXPAND | wxALL, kPanelBorder);
  SetSizer(sizer);
}

// Rows that stay keep their values. Going from 2 rows to 4 appends rows 2 and 3, labelled
// "Contrast 3" and "Contrast 4"; going from 2 to 1 deletes row 1. An unchanged count alters no
// cell, so repeated calls do no harm.
void ContrastPanel::SetContrastCount(int count) {
  const int rows = grid->GetNumberRows();
  for (int i = rows; i < count; ++i) {
    grid->AppendRows(1);
    for (int c = 0; c < grid->GetNumberCols(); ++c) grid->SetCellValue(i, c, "0");
    grid->SetRowLabelValue(i, wxString::Format(_("Contrast %d"), i + 1));
  }
  if (rows > count) grid->DeleteRows(count, rows - count);
  grid->ForceRefresh();
}

// With varieties 2 and 5 and the cells "1" and "-1", a row becomes {0, 1, 0, 0, -1}. Variety
// numbers have to be 1 or greater, since v - 1 is the index. An empty cell reads as 0.
ContrastMatrix ContrastPanel::GetContrasts() const {
  ContrastMatrix contrasts;
  for (int r = 0; r < grid->GetNumberRows(); ++r) {
    std::vector<int> row(static_cast<std::size_t>(largestVariety), 0);
    int column = 0;
    for (const int v : varieties)
      row[static_cast<std::size_t>(v - 1)] =
          static_cast<int>(std::strtol(grid->GetCellValue(r, column++).utf8_string().c_str(), nullptr, 10));
    contrasts.push_back(std::move(row));
  }
  return contrasts;
}

// No traits, or a negative count, gives an empty list before the division is reached. Four traits
// give "0.250000" each. Three give "0.333333" each, because the first weight, 1 - 2 * w, differs
// from w only beyond the sixth decimal.
std::vector<wxString> DefaultWeightTexts(int traits) {
  std::vector<wxString> texts(static_cast<std::size_t>(std::max(traits, 0)));
  if (traits <= 0) return texts;
  const float w = 1.0f / static_cast<float>(traits);
  for (int c = traits - 1; c >= 1; --c) texts[static_cast<std::size_t>(c)] = wxString::Format("%f", static_cast<double>(w));
  texts[0] = wxString::Format("%f", 1.0 - (traits - 1) * static_cast<double>(w));
  return texts;
}

MultiTraitsPanel::MultiTraitsPanel(wxWindow* parent, const std::vector<wxString>& traitTitles,
                                   const std::set<int>& varieties)
    : wxPanel(parent, wxID_ANY) {
  auto* text = new wxStaticText(this, wxID_STATIC, _("Weights of Traits"));
  const int traits = static_cast<int>(traitTitles.size());
  weightGrid = newGrid(this, 1, traits);
  auto* editor = new wxGridCellFloatEditor(-1, 2);
  // The parameters are width and precision: -1 sets no fixed width, and 2 is the number of
  // decimals.
  editor->SetParameters("-1,2");
  weightGrid->SetDefaultEditor(editor);
  weightGrid->SetRowLabelValue(0, _("Weight"));
  const std::vector<wxString> weights = DefaultWeightTexts(traits);
  for (int c = 0; c < traits; ++c) {
    weightGrid->SetColLabelValue(c, traitTitles[static_cast<std::size_t>(c)]);
    weightGrid->SetCellValue(0, c, weights[static_cast<std::size_t>(c)]);
  }
  contrastPanel = new ContrastPanel(this, varieties);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxLEFT | wxRIGHT, kPanelBorder);
  sizer->Add(weightGrid, 0, wxEXPAND | wxALL, kPanelBorder);
  sizer->Add(20, 20);
  sizer->Add(contrastPanel, 1, wxEXPAND, 0);
  SetSizer(sizer);
}

// Old weights are cleared first, so the record ends up with one weight per column, in the order of
// the traits. A text that does not start with a number reads as 0.
void MultiTraitsPanel::FillParameters(RegTrialParameters& record) const {
  record.weights.clear();
  for (int c = 0; c < weightGrid->GetNumberCols(); ++c)
    record.weights.push_back(static_cast<float>(std::strtod(weightGrid->GetCellValue(0, c).utf8_string().c_str(), nullptr)));
  record.multiContrasts = contrastPanel->GetContrasts();
}

}  // namespace marl
