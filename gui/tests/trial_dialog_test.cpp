// The regional-trial notebook dialog on screen: its size, its three pages,
// the contrast grids following the contrast count, the default weights, the
// record it gives, and screenshots of the pages.

#include <gtest/gtest.h>
#include <array>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/notebook.h>
#include <wx/uiaction.h>

#include "create_dialog.h"
#include "trial_dialog.h"
#include "window_test_support.h"

namespace marl {
namespace {

// A profiled Test (kind 1) or Treat (kind 2) data file: the titles and the varieties.
std::unique_ptr<RegTrialDataProfiler> trialProfiler(int kind, const std::vector<wxString>& titles,
                                                    std::set<int> varieties) {
  // The profiler is filled by hand instead of reading a file, so a test decides exactly which
  // columns and variety numbers the dialog sees.
  auto profiler = std::make_unique<RegTrialDataProfiler>(kind);
  for (const wxString& title : titles) profiler->titles.Add(title);
  profiler->varieties = std::move(varieties);
  return profiler;
}

// Keeps a dialog on screen for one test. The members are built in the order they are declared, so
// the profiler exists before the dialog that is made from it and is destroyed after it. The
// pointer "trial" is only a typed view of "dialog", which owns the window; it is null when the
// factory gives another class.
struct ShownTrialDialog {
  // Method ids 150 and 151 less 149 give the profiler kinds 1 (Test) and 2 (Treat).
  ShownTrialDialog(int methodId, const std::vector<wxString>& titles, std::set<int> varieties)
      : profiler(trialProfiler(methodId - 149, titles, std::move(varieties))),
        dialog(CreateParameterDialog(*profiler, methodId, wxTheApp->GetTopWindow())),
        trial(dynamic_cast<RegTrialDialog*>(dialog.get())) {
    dialog->Show();
    test::pumpEvents(250);
  }
  ~ShownTrialDialog() { dialog->Hide(); }

  // The spin control's arrow: a new value and its event, as a click gives.
  void stepContrastCount(int value) {
    // Setting a wxSpinCtrl from code sends no spin event, so the event is made by hand and given
    // to the control, where the dialog's handlers can receive it.
    wxSpinCtrl* spin = trial->basicPanel->contrastCountSpin;
    spin->SetValue(value);
    wxSpinEvent event(wxEVT_SPINCTRL, spin->GetId());
    event.SetEventObject(spin);
    event.SetPosition(value);
    spin->ProcessWindowEvent(event);
  }
  // Looks only at direct children of the basic page and compares the whole label; null when
  // nothing matches, so callers assert on the result before using it.
  wxCheckBox* check(const wxString& label) const {
    for (wxWindow* child : trial->basicPanel->GetChildren())
      if (auto* box = dynamic_cast<wxCheckBox*>(child); box && box->GetLabel() == label) return box;
    return nullptr;
  }
  // Ownership moves from the dialog's base-class pointer to one of the trial type. Each call asks
  // the dialog for a new record, so a test can compare the state before and after a change.
  std::unique_ptr<RegTrialParameters> record() const {
    return std::unique_ptr<RegTrialParameters>(dynamic_cast<RegTrialParameters*>(dialog->GetParameters().release()));
  }

  std::unique_ptr<RegTrialDataProfiler> profiler;
  ParameterDialogPtr dialog;
  RegTrialDialog* trial;
};

// Four leading columns and two traits. Test weights start at column five (Yield, Height: 2
// weights), Treat weights at column six (Height: 1 weight).
const std::vector<wxString> kTestTitles = {"Year", "Loc", "Blk", "Variety", "Yield", "Height"};

TEST(RegTrialDialog, OpensAt550By400WithThreePagesAndCannotShrink) {
  for (const int methodId : {150, 151}) {
    ShownTrialDialog shown(methodId, kTestTitles, {1, 2, 3});
    ASSERT_NE(shown.trial, nullptr);
    wxDialog& d = *shown.dialog;
    EXPECT_EQ(d.GetTitle(), methodId == 150 ? "Regional Trial Test Model" : "Regional Trial Treat Model");
    // GTK may add a few pixels the notebook and the buttons need.
    EXPECT_EQ(d.GetSize().x, 550);
    EXPECT_GE(d.GetSize().y, 400);
    EXPECT_LE(d.GetSize().y, 410);
    // The opening size is also the minimum, which is what makes the attempt at 300 by 200 below
    // end at 550 by 400 or more.
    EXPECT_EQ(d.GetMinSize(), d.GetSize());
    EXPECT_TRUE(d.HasFlag(wxRESIZE_BORDER));
    EXPECT_FALSE(d.HasFlag(wxCAPTION));
    auto* notebook = dynamic_cast<wxNotebook*>(shown.trial->basicPanel->GetParent());
    ASSERT_NE(notebook, nullptr);
    ASSERT_EQ(notebook->GetPageCount(), 3u);
    EXPECT_EQ(notebook->GetPageText(0), "Basic");
    EXPECT_EQ(notebook->GetPageText(1), "Singular Trait");
    EXPECT_EQ(notebook->GetPageText(2), "Multiple Traits");
    EXPECT_EQ(notebook->GetSelection(), 0);
    // The weights start at the fifth column for Test data, the sixth for Treat data.
    wxGrid* weights = shown.trial->multiTraitsPanel->weightGrid;
    ASSERT_EQ(weights->GetNumberCols(), methodId == 150 ? 2 : 1);
    EXPECT_EQ(weights->GetColLabelValue(weights->GetNumberCols() - 1), "Height");
    d.SetSize(300, 200);
    EXPECT_GE(d.GetSize().x, 550);
    EXPECT_GE(d.GetSize().y, 400);
    // An untouched run: no contrast, no method, one weight per trait.
    auto record = shown.record();
    EXPECT_EQ(record->contrastCount(), 0);
    EXPECT_TRUE(record->singleContrasts.empty() && record->multiContrasts.empty());
    EXPECT_FALSE(record->singularTrait || record->multipleTraits || record->ckTransformation);
    EXPECT_EQ(record->weightCount(), methodId == 150 ? 2 : 1);
    // The count follows the highest variety number rather than how many there are: {1, 2, 3} gives
    // 3 here, and {2, 5, 9} gives 9 in the next test.
    EXPECT_EQ(record->varietyCount, 3);
    EXPECT_EQ(record->kind, methodId - 149);
  }
}

TEST(RegTrialDialog, TheGridsFollowTheContrastCount) {
  ShownTrialDialog shown(150, kTestTitles, {2, 5, 9});
  RegTrialDialog& d = *shown.trial;
  // Steps through 1, 2 and 3 as clicks on the arrow would, so the grids grow one row at a time.
  for (int value = 1; value <= 3; ++value) shown.stepContrastCount(value);
  for (wxGrid* grid : {d.singleTraitPanel->grid, d.multiTraitsPanel->contrastPanel->grid}) {
    ASSERT_EQ(grid->GetNumberRows(), 3);
    ASSERT_EQ(grid->GetNumberCols(), 3);
    EXPECT_EQ(grid->GetColLabelValue(1), "Variety 5");
    for (int r = 0; r < 3; ++r) {
      EXPECT_EQ(grid->GetRowLabelValue(r), wxString::Format("Contrast %d", r + 1));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(grid->GetCellValue(r, c), "0");
    }
  }
  d.singleTraitPanel->grid->SetCellValue(0, 0, "1");
  d.singleTraitPanel->grid->SetCellValue(0, 2, "-1");
  d.multiTraitsPanel->contrastPanel->grid->SetCellValue(0, 1, "-1");
  // This cell lies in the third contrast, a row that the steps down to 1 remove, so its value must
  // not turn up in the record.
  d.singleTraitPanel->grid->SetCellValue(2, 1, "1");
  shown.stepContrastCount(2);
  shown.stepContrastCount(1);
  EXPECT_EQ(d.singleTraitPanel->grid->GetNumberRows(), 1);
  EXPECT_EQ(d.multiTraitsPanel->contrastPanel->grid->GetNumberRows(), 1);

  // Varieties 2, 5 and 9: rows of 9 entries, the cells at 1, 4 and 8.
  auto record = shown.record();
  EXPECT_EQ(record->varietyCount, 9);
  ASSERT_EQ(record->contrastCount(), 1);
  // A grid column stands for a variety and a record index is the variety number less one: column 0
  // is variety 2 at index 1, column 2 is variety 9 at index 8. The numbers without a variety (1,
  // 3, 4, 6, 7, 8) stay 0.
  EXPECT_EQ(record->singleContrasts[0], (std::vector<int>{0, 1, 0, 0, 0, 0, 0, 0, -1}));
  EXPECT_EQ(record->multiContrasts[0], (std::vector<int>{0, 0, 0, 0, -1, 0, 0, 0, 0}));

  // A value typed into the field comes without a spin event: the record still
  // holds as many rows as it says.
  d.basicPanel->contrastCountSpin->SetValue(4);
  // No events are pumped between the typed 4 and this call, so the record cannot wait for idle
  // time to catch up with the field.
  record = shown.record();
  EXPECT_EQ(record->contrastCount(), 4);
  EXPECT_EQ(record->multiContrasts.size(), 4u);
  EXPECT_EQ(d.singleTraitPanel->grid->GetNumberRows(), 4);
}

// A contrast cell takes a value typed on it when the value is one of its
// choices; Enter there ends the cell's edit, not the dialog.
TEST(RegTrialDialog, AContrastCellTakesATypedChoice) {
  ShownTrialDialog shown(150, kTestTitles, {1, 2, 3});
  RegTrialDialog& d = *shown.trial;
  auto* notebook = dynamic_cast<wxNotebook*>(d.basicPanel->GetParent());
  ASSERT_NE(notebook, nullptr);
  shown.stepContrastCount(1);
  struct Typed {
    int column;
    const char* keys;
    const char* kept;
  };
  // Column, keys typed and the value the cell must hold afterwards. "5" is not a choice and "-" is
  // only the beginning of one, so column 2 stays at the 0 it started with.
  const Typed typed[] = {{0, "-1", "-1"}, {1, "1", "1"}, {2, "5", "0"}, {2, "-", "0"}, {2, "0", "0"}};
  // Pages 1 and 2 hold the contrast grids; both must behave alike.
  for (const int page : {1, 2}) {
    notebook->SetSelection(static_cast<size_t>(page));
    test::pumpEvents(200);
    wxGrid* grid = page == 1 ? d.singleTraitPanel->grid : d.multiTraitsPanel->contrastPanel->grid;
    for (const Typed& t : typed) {
      SCOPED_TRACE(testing::Message() << "page " << page << ", keys " << t.keys);
      // The simulator types into whichever window has the keyboard focus, so the dialog is raised
      // and the grid focused again for each case.
      d.Raise();
      grid->SetFocus();
      grid->SetGridCursor(0, t.column);
      test::pumpEvents(100);
      wxUIActionSimulator keyboard;
      keyboard.Text(t.keys);
      test::pumpEvents(100);
      keyboard.Char(WXK_RETURN);
      test::pumpEvents(200);
      EXPECT_FALSE(grid->IsCellEditControlShown());
      EXPECT_EQ(grid->GetCellValue(0, t.column), t.kept);
      EXPECT_TRUE(d.IsShown());
    }
    test::saveScreenshot(&d, page == 1 ? "trial_dialog_typed_contrast" : "trial_dialog_typed_composite_contrast");
    // The list still offers the three groups.
    grid->SetGridCursor(0, 2);
    // Opens the editor from code, since the combo box can be examined only once the cell's control
    // has been created.
    grid->EnableCellEditControl();
    test::pumpEvents(100);
    wxGridCellEditor* editor = grid->GetCellEditor(0, 2);
    auto* list = dynamic_cast<wxComboBox*>(editor->GetControl());
    // GetCellEditor adds a reference for the caller, which has to be given back. The grid keeps
    // its own, so the control stays usable below.
    editor->DecRef();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetStrings(), (wxArrayString(3, std::array<wxString, 3>{"-1", "1", "0"}.data())));
    // Index 1 of "-1", "1", "0" is "1". Closing the editor is what stores the choice in the cell,
    // so the cell is read only after that.
    list->SetSelection(1);
    grid->DisableCellEditControl();
    EXPECT_EQ(grid->GetCellValue(0, 2), "1");
  }
  auto record = shown.record();
  ASSERT_EQ(record->contrastCount(), 1);
  // The first two entries come from typed keys and the third from the list, so both ways of entry
  // reach the record.
  EXPECT_EQ(record->singleContrasts[0], (std::vector<int>{-1, 1, 1}));
  EXPECT_EQ(record->multiContrasts[0], (std::vector<int>{-1, 1, 1}));
}

TEST(RegTrialDialog, MultipleTraitsFollowsSingularTraitAndThePagesShow) {
  ShownTrialDialog shown(150, kTestTitles, {1, 2, 3, 4});
  wxCheckBox* singular = shown.check("Singular Trait");
  wxCheckBox* multiple = shown.check("Multiple Traits");
  ASSERT_TRUE(singular && multiple);
  EXPECT_EQ(multiple->GetId(), kMultipleTraitsId);
  EXPECT_FALSE(multiple->IsEnabled());
  // SetValue sends no check box event, so the second box can only follow through the update rules
  // that run while events are pumped.
  singular->SetValue(true);
  test::pumpEvents(250);
  EXPECT_TRUE(multiple->IsEnabled());
  EXPECT_FALSE(multiple->GetValue());
  multiple->SetValue(true);
  shown.check("Perform CK transformation")->SetValue(true);
  // Two contrasts give the grids rows to show in the screenshots of the later pages.
  shown.stepContrastCount(2);
  test::pumpEvents(250);
  auto* notebook = dynamic_cast<wxNotebook*>(shown.trial->basicPanel->GetParent());
  test::saveScreenshot(shown.dialog.get(), "trial_dialog_basic");
  notebook->SetSelection(1);
  test::pumpEvents(250);
  test::saveScreenshot(shown.dialog.get(), "trial_dialog_singular_trait");
  notebook->SetSelection(2);
  test::pumpEvents(250);
  test::saveScreenshot(shown.dialog.get(), "trial_dialog_multiple_traits");
  auto record = shown.record();
  EXPECT_TRUE(record->singularTrait && record->multipleTraits && record->ckTransformation);
  EXPECT_EQ(record->contrastCount(), 2);
  // A hidden page gets no update events; the record follows the rule anyway.
  singular->SetValue(false);
  // The third page is still selected here, so the boxes on the basic page are out of sight and
  // "multiple" has not been cleared on screen.
  EXPECT_FALSE(shown.record()->multipleTraits);
  // The basic page has to be showing before the events are pumped; its update rules then clear and
  // disable the box.
  notebook->SetSelection(0);
  test::pumpEvents(250);
  EXPECT_FALSE(multiple->GetValue());
  EXPECT_FALSE(multiple->IsEnabled());
}

// The first weight is what the others leave of 1, not simply the quotient. For 66 traits 1/66
// prints as 0.015152, yet the first cell reads 0.015151. For 3 traits the remainder is not taken
// from the printed text either: 1 less twice 0.333333 would give 0.333334.
TEST(RegTrialDialog, DefaultWeightsGiveTheFirstTraitTheRemainder) {
  struct Case {
    int traits;
    const char* first;
    const char* others;
  };
  for (const Case c : {Case{1, "1.000000", ""}, Case{2, "0.500000", "0.500000"}, Case{3, "0.333333", "0.333333"},
                       Case{66, "0.015151", "0.015152"}}) {
    std::vector<wxString> titles = {"Year", "Loc", "Blk", "Variety"};
    // T1 becomes the fifth column, the first one that counts as a trait for Test data.
    for (int t = 1; t <= c.traits; ++t) titles.push_back(wxString::Format("T%d", t));
    ShownTrialDialog shown(150, titles, {1, 2});
    wxGrid* weights = shown.trial->multiTraitsPanel->weightGrid;
    ASSERT_EQ(weights->GetNumberCols(), c.traits);
    EXPECT_EQ(weights->GetRowLabelValue(0), "Weight");
    EXPECT_EQ(weights->GetCellValue(0, 0), c.first) << c.traits << " traits";
    for (int col = 1; col < c.traits; ++col) EXPECT_EQ(weights->GetCellValue(0, col), c.others) << c.traits;
    EXPECT_EQ(shown.record()->weights.size(), static_cast<std::size_t>(c.traits));
  }
}

}  // namespace
}  // namespace marl
