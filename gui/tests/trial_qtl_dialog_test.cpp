// The regional-trial random-model dialog and the QTL dialog on screen: their
// controls as built, the update rules at idle time, the records they give,
// and their screenshots.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <climits>

#include "create_dialog.h"
#include "data_profiler.h"
#include "qtl_dialog.h"
#include "trial_r_dialog.h"
#include "window_test_support.h"

namespace marl {
namespace {

// Shows the dialog of any method id and finds its controls by type and order or by label, so the
// tests need no access to the dialog's own members. The profiler is declared first and therefore
// outlives the dialog built from it.
class ShownDialog {
 public:
  explicit ShownDialog(int methodId) {
    profiler = CreateDataProfiler(methodId);
    dialog = CreateParameterDialog(*profiler, methodId, wxTheApp->GetTopWindow());
    dialog->Centre(wxBOTH);
    dialog->Show();
    // The update rules have run once before a test looks, so the enabled states it sees are the
    // settled ones.
    idle();
  }
  ~ShownDialog() { dialog->Hide(); }

  // Lets idle time run the update rules.
  static void idle() { test::pumpEvents(250); }

  // The n-th child control of a type (0-based), in creation order.
  template <class Control>
  Control* nth(int n) const {
    // The count goes down only when the cast succeeds, because && stops at the first false
    // operand. For nth<wxChoice>(1) the first choice lowers n to 0 and the second is returned;
    // null when there are too few.
    for (wxWindow* child : dialog->GetChildren())
      if (auto* control = dynamic_cast<Control*>(child); control && n-- == 0) return control;
    return nullptr;
  }
  wxCheckBox* check(const wxString& label) const {
    for (wxWindow* child : dialog->GetChildren())
      if (auto* box = dynamic_cast<wxCheckBox*>(child); box && box->GetLabel() == label) return box;
    return nullptr;
  }
  // Collects the static texts in creation order, so a comparison with a list checks wording,
  // number and order at once.
  std::vector<wxString> labels() const {
    std::vector<wxString> texts;
    for (wxWindow* child : dialog->GetChildren())
      if (auto* label = dynamic_cast<wxStaticText*>(child)) texts.push_back(label->GetLabel());
    return texts;
  }
  template <class Record>
  std::unique_ptr<Record> record() const {
    // A dialog that gives another record type yields null, which the tests check on the first
    // record they take.
    return std::unique_ptr<Record>(dynamic_cast<Record*>(dialog->GetParameters().release()));
  }

  std::unique_ptr<DataProfiler> profiler;
  ParameterDialogPtr dialog;
};

// Runs the same steps for ids 154 and 155, whose records carry kinds 1 and 2. The opening state is
// checked before anything is changed, because later steps reuse the same dialog.
TEST(RegTrialRDialog, OpensWithFixedAndLupAndCovarianceFollowsVariance) {
  for (const int methodId : {154, 155}) {
    ShownDialog shown(methodId);
    wxDialog& d = *shown.dialog;
    EXPECT_EQ(d.GetTitle(), methodId == 154 ? "Regional Trial TestR Model" : "Regional Trial TreatR Model");
    EXPECT_EQ(shown.labels(), (std::vector<wxString>{"Genotype", "Jackknife number",
                                                     "Random effects prediction method", "Analysis Methods:"}));
    wxChoice* genotype = shown.nth<wxChoice>(0);
    wxChoice* prediction = shown.nth<wxChoice>(1);
    wxSpinCtrl* jackknife = shown.nth<wxSpinCtrl>(0);
    wxCheckBox* variance = shown.check("Variance");
    wxCheckBox* covariance = shown.check("Covariance");
    ASSERT_TRUE(genotype && prediction && jackknife && variance && covariance);
    EXPECT_EQ(genotype->GetString(genotype->GetSelection()), "Fixed");
    EXPECT_EQ(prediction->GetString(prediction->GetSelection()), "LUP");
    EXPECT_EQ(covariance->GetId(), kTrialRCovarianceId);
    EXPECT_EQ(jackknife->GetMin(), 1);
    EXPECT_EQ(jackknife->GetMax(), INT_MAX);
    EXPECT_TRUE(jackknife->HasFlag(wxSP_WRAP));
    EXPECT_FALSE(variance->GetValue());
    EXPECT_FALSE(covariance->IsEnabled()) << "Covariance without Variance";

    // An untouched run: the generator alone, Fixed, 1, LUP.
    auto untouched = shown.record<RegTrialR_Parameters>();
    ASSERT_NE(untouched, nullptr);
    EXPECT_EQ(untouched->kind, methodId - 153);
    EXPECT_EQ(untouched->genotype, 1);
    EXPECT_EQ(untouched->predictionMethod, 1);
    EXPECT_EQ(untouched->jackknifeNumber, 1);
    EXPECT_FALSE(untouched->variance || untouched->covariance);

    variance->SetValue(true);
    // Setting the box from code sends no event; the pumped idle time is what enables Covariance.
    shown.idle();
    EXPECT_TRUE(covariance->IsEnabled());
    EXPECT_FALSE(covariance->GetValue()) << "enabled, not checked";
    covariance->SetValue(true);
    // The record takes the selection index as it is: both lists open at index 1 (Fixed, LUP), so 0
    // shows that a changed choice arrives.
    genotype->SetSelection(0);
    prediction->SetSelection(0);
    jackknife->SetValue(5);
    auto chosen = shown.record<RegTrialR_Parameters>();
    EXPECT_TRUE(chosen->variance && chosen->covariance);
    EXPECT_EQ(chosen->genotype, 0);
    EXPECT_EQ(chosen->predictionMethod, 0);
    EXPECT_EQ(chosen->jackknifeNumber, 5);
    if (methodId == 155) test::saveScreenshot(&d, "trial_r_dialog_TreatR");

    // Losing the prerequisite also clears the check, so that Covariance does not come back checked
    // when Variance is set again.
    variance->SetValue(false);
    shown.idle();
    EXPECT_FALSE(covariance->GetValue());
    EXPECT_FALSE(covariance->IsEnabled());
    // "Run" before idle time: the record is what the rules leave.
    variance->SetValue(true);
    // This wait settles the state with Variance on. There is none after Variance is cleared below,
    // so the Covariance box is still checked when the record is taken, and the record has to drop
    // it by itself.
    shown.idle();
    covariance->SetValue(true);
    variance->SetValue(false);
    EXPECT_FALSE(shown.record<RegTrialR_Parameters>()->covariance);
  }
}

// Unlike Covariance, the step keeps its value while disabled; only its enabled state follows the
// check box.
TEST(QtlDialog, TheStepFollowsConditionStepAndKeepsItsValue) {
  ShownDialog shown(157);
  wxDialog& d = *shown.dialog;
  EXPECT_EQ(d.GetTitle(), "QTL Data");
  EXPECT_EQ(shown.labels(), std::vector<wxString>{"Analysis Methods:"});
  wxSpinCtrl* step = shown.nth<wxSpinCtrl>(0);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->GetId(), kQtlStepId);
  EXPECT_EQ(step->GetMin(), 1);
  EXPECT_EQ(step->GetMax(), 9);
  EXPECT_TRUE(step->HasFlag(wxSP_WRAP));
  EXPECT_FALSE(step->IsEnabled());
  // Each label is looked up first, so a renamed or absent box fails with its name instead of
  // through a null pointer.
  for (const char* label : {"Environment Effect", "Block Effect", "Ge Var", "Condition Step", "Condition Final"}) {
    ASSERT_NE(shown.check(label), nullptr) << label;
    EXPECT_FALSE(shown.check(label)->GetValue()) << label;
  }
  auto untouched = shown.record<QTLParameters>();
  ASSERT_NE(untouched, nullptr);
  EXPECT_EQ(untouched->conditionStep, 1);
  EXPECT_FALSE(untouched->blockEffect || untouched->environmentEffect || untouched->conditionFinal ||
               untouched->conditionStepOn || untouched->geVar);

  shown.check("Condition Step")->SetValue(true);
  shown.idle();
  EXPECT_TRUE(step->IsEnabled());
  // 4 differs from the opening value 1, so a reset of the control would be noticed further down.
  step->SetValue(4);
  shown.check("Ge Var")->SetValue(true);
  shown.check("Condition Final")->SetValue(true);
  shown.idle();
  test::saveScreenshot(&d, "qtl_dialog");
  shown.check("Condition Step")->SetValue(false);
  shown.idle();
  EXPECT_FALSE(step->IsEnabled());
  EXPECT_EQ(step->GetValue(), 4);
  auto record = shown.record<QTLParameters>();
  EXPECT_FALSE(record->conditionStepOn);
  // The record carries the 4 although the step is off; whether it applies is told by
  // conditionStepOn alone.
  EXPECT_EQ(record->conditionStep, 4);
  EXPECT_TRUE(record->geVar && record->conditionFinal);
}

}  // namespace
}  // namespace marl
