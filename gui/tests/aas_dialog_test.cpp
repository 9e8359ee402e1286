// The agronomy, animal and seed dialog on screen: its rows for a kind with
// and without the seed rows, the update handlers at idle time, and the
// screenshots of both.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "aas_dialog.h"
#include "create_dialog.h"
#include "language.h"
#include "main_frame.h"
#include "test_catalog.h"
#include "tests/support/process_runner.h"
#include "window_test_support.h"

namespace marl {
namespace {

// Builds the dialog for a method id and shows it without a modal loop, so a test can change
// controls and let idle time pass in between. The ids used here lie 129 above the kind numbers of
// the rules: 131 is AD, kind 2, and 144 is GoCGm(2n), kind 15.
class ShownAasDialog {
 public:
  explicit ShownAasDialog(int methodId) {
    // The profiler comes first because the dialog is created from it.
    profiler = CreateDataProfiler(methodId);
    // The application must already have its main window, which becomes the parent of the dialog.
    dialog = CreateParameterDialog(*profiler, methodId, wxTheApp->GetTopWindow());
    dialog->Centre(wxBOTH);
    dialog->Show();
    // The rules have run once by the time the constructor returns, so a test starts from settled
    // controls.
    idle();
  }
  // The window leaves the screen before the members are destroyed.
  ~ShownAasDialog() { dialog->Hide(); }

  // Lets idle time run the update rules.
  static void idle() { test::pumpEvents(250); }

  template <class Control>
  Control* control(int id) const {
    // The result is null both when no window has the id and when the window is of another class,
    // so a test for null covers the two at once.
    return dynamic_cast<Control*>(dialog->FindWindow(id));
  }
  wxCheckBox* check(int id) const { return control<wxCheckBox>(id); }
  wxChoice* choice(int id) const { return control<wxChoice>(id); }
  wxSpinCtrl* spin(int id) const { return control<wxSpinCtrl>(id); }
  // Asks the dialog for its record as the controls stand at that moment, without an idle pass of
  // its own. The pointer is released from its base type so that it can be owned again as
  // AasParameters, and it is null if the record is of another type.
  std::unique_ptr<AasParameters> record() const {
    return std::unique_ptr<AasParameters>(dynamic_cast<AasParameters*>(dialog->GetParameters().release()));
  }

  // Members are destroyed in reverse order of declaration. The profiler stands first so that it
  // outlives the dialog made from it.
  std::unique_ptr<DataProfiler> profiler;
  ParameterDialogPtr dialog;
};

// Collects the texts of the direct children in the order they were created, so comparing the list
// also checks the order of the rows. Check boxes carry their own text and do not appear. Each
// label must have the common static id on the way.
std::vector<wxString> labelsOf(wxWindow* dialog) {
  std::vector<wxString> labels;
  for (wxWindow* child : dialog->GetChildren())
    if (auto* label = dynamic_cast<wxStaticText*>(child)) {
      EXPECT_EQ(label->GetId(), wxID_STATIC);
      labels.push_back(label->GetLabel());
    }
  return labels;
}

// Covers both what is built, such as texts, ranges and missing rows, and how the first idle pass
// leaves it.
TEST(AasDialog, ADShowsItsRowsSettledByTheRules) {
  ShownAasDialog shown(131);
  wxDialog& d = *shown.dialog;
  EXPECT_EQ(d.GetTitle(), "Agronomy AD Model");
  EXPECT_FALSE(d.HasFlag(wxRESIZE_BORDER));
  // Seven labels for the choice and spin rows and the methods heading. A label too many, or one
  // out of place, fails as well as a missing one.
  EXPECT_EQ(labelsOf(&d), (std::vector<wxString>{"Jackknife kind", "Jackknife number",
                                                 "Random effects prediction method", "Condition", "Condition type",
                                                 "Condition Step", "Analysis Methods:"}));
  // The assertions of this kind stop the test before a missing control is read through a null
  // pointer.
  ASSERT_NE(shown.check(kBlockEffectId), nullptr);
  EXPECT_EQ(shown.check(kBlockEffectId)->GetLabel(), "Block Effect");
  ASSERT_NE(shown.choice(kJackknifeKindId), nullptr);
  EXPECT_EQ(shown.choice(kJackknifeKindId)->GetString(0), "Block");
  ASSERT_NE(shown.choice(kConditionId), nullptr);
  // The positions in this list are the values of the record: No is 0, Yes is 1 and Contribution is
  // 2.
  EXPECT_EQ(shown.choice(kConditionId)->GetCount(), 3u);
  EXPECT_EQ(shown.choice(kConditionTypeId)->GetString(1), "Final");
  ASSERT_NE(shown.spin(kJackknifeNumberId), nullptr);
  // The limit is the largest 32-bit int, so in practice the user is not held back. With the wrap
  // style, stepping past one end goes on at the other.
  EXPECT_EQ(shown.spin(kJackknifeNumberId)->GetMax(), 2147483647);
  EXPECT_TRUE(shown.spin(kJackknifeNumberId)->HasFlag(wxSP_WRAP));
  EXPECT_EQ(shown.spin(kConditionStepId)->GetMax(), 9);
  ASSERT_NE(shown.check(kHeterosisId), nullptr);
  // No seed rows in AD.
  EXPECT_EQ(d.FindWindow(kCorrelationId), nullptr);
  // The lookup goes by id without a cast, so a control of any class under a seed id would fail the
  // check.
  EXPECT_EQ(d.FindWindow(kSeedMaternalCovId), nullptr);
  EXPECT_EQ(d.FindWindow(kSeedTraitsId), nullptr);

  // The first idle pass: the jackknife kind stays Cell and is locked, the
  // condition rows stay disabled, the rest is enabled.
  EXPECT_FALSE(shown.choice(kJackknifeKindId)->IsEnabled());
  // The list has Block first, so Cell is position 1, the same number the record gives below.
  EXPECT_EQ(shown.choice(kJackknifeKindId)->GetSelection(), kJackknifeCell);
  EXPECT_TRUE(shown.spin(kJackknifeNumberId)->IsEnabled());
  EXPECT_FALSE(shown.choice(kConditionTypeId)->IsEnabled());
  EXPECT_FALSE(shown.spin(kConditionStepId)->IsEnabled());
  EXPECT_TRUE(shown.check(kCovarianceId)->IsEnabled());
  EXPECT_TRUE(shown.check(kVarianceId)->GetValue());
  const auto record = shown.record();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->jackknifeKind, 1);
  EXPECT_TRUE(record->variance && record->covariance);
  EXPECT_FALSE(record->heterosis || record->blockEffect);
  test::saveScreenshot(&d, "aas_dialog_AD");
}

// The rule cases again, but through real controls: values go in by setters, and an idle pass has
// to carry them to the rules and the results back to the screen.
TEST(AasDialog, HandlersApplyTheRulesAtIdleTime) {
  ShownAasDialog shown(131);
  shown.check(kBlockEffectId)->SetValue(true);
  shown.idle();
  // The kind is changed next, which a user could do only if the idle pass has enabled it.
  ASSERT_TRUE(shown.choice(kJackknifeKindId)->IsEnabled());
  // The number and the kind are set before one shared idle pass. The rule for Block then has to
  // bring the 6 back to 1 as well as lock the row.
  shown.spin(kJackknifeNumberId)->SetValue(6);
  shown.choice(kJackknifeKindId)->SetSelection(kJackknifeBlock);
  shown.idle();
  EXPECT_FALSE(shown.spin(kJackknifeNumberId)->IsEnabled());
  EXPECT_EQ(shown.spin(kJackknifeNumberId)->GetValue(), 1);

  // Heterosis is checked first, so that its unchecked state below is the work of the Contribution
  // rule and not the default.
  shown.check(kHeterosisId)->SetValue(true);
  shown.choice(kConditionId)->SetSelection(kConditionContribution);
  shown.idle();
  EXPECT_EQ(shown.choice(kConditionTypeId)->GetSelection(), kConditionTypeFinal);
  EXPECT_FALSE(shown.choice(kConditionTypeId)->IsEnabled());
  EXPECT_FALSE(shown.check(kCovarianceId)->GetValue());
  EXPECT_FALSE(shown.check(kCovarianceId)->IsEnabled());
  EXPECT_FALSE(shown.check(kHeterosisId)->GetValue());
  EXPECT_FALSE(shown.check(kHeterosisId)->IsEnabled());
  // The record agrees with the screen in numbers: 2 is Contribution, 1 is Final and 0 is Block.
  const auto record = shown.record();
  EXPECT_EQ(record->condition, 2);
  EXPECT_EQ(record->conditionType, 1);
  EXPECT_EQ(record->jackknifeKind, 0);
  EXPECT_TRUE(record->blockEffect);
  EXPECT_FALSE(record->covariance);
}

TEST(AasDialog, SeedKindShowsTheSeedRowsAndCorrelationLocksTheRest) {
  ShownAasDialog shown(144);
  wxDialog& d = *shown.dialog;
  EXPECT_EQ(d.GetTitle(), "Seed GoCGm(2n) Model");
  ASSERT_NE(shown.check(kSeedMaternalCovId), nullptr);
  EXPECT_EQ(shown.check(kSeedMaternalCovId)->GetLabel(), "Estimate covariance between seed and maternal effects");
  ASSERT_NE(shown.check(kCorrelationId), nullptr);
  EXPECT_EQ(shown.check(kCorrelationId)->GetLabel(), "Correlation with agronomy trait(s)");
  ASSERT_NE(shown.spin(kSeedTraitsId), nullptr);
  EXPECT_EQ(shown.spin(kSeedTraitsId)->GetMax(), 100);
  // The number stays locked until Correlation is checked.
  EXPECT_FALSE(shown.spin(kSeedTraitsId)->IsEnabled());
  ASSERT_NE(shown.check(kHeterosisId), nullptr);
  const std::vector<wxString> labels = labelsOf(&d);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Number of seed traits"), labels.end());
  test::saveScreenshot(&d, "aas_dialog_seed_GoCGm2n");

  shown.check(kCorrelationId)->SetValue(true);
  shown.idle();
  EXPECT_TRUE(shown.spin(kSeedTraitsId)->IsEnabled());
  // These six rows are locked by one check box in one idle pass. The casts let ids be listed as
  // plain int for the window lookup.
  for (int id : {int(kConditionId), int(kVarianceId), int(kHeterosisId), int(kSeedMaternalCovId),
                 int(kCovarianceId), int(kJackknifeKindId)})
    EXPECT_FALSE(d.FindWindow(id)->IsEnabled()) << id;
  EXPECT_FALSE(shown.check(kVarianceId)->GetValue());
  EXPECT_FALSE(shown.check(kCovarianceId)->GetValue());
  shown.spin(kSeedTraitsId)->SetValue(3);
  // No idle pass lies between setting the 3 and reading the record, so the record must take the
  // value from the control itself.
  auto record = shown.record();
  EXPECT_TRUE(record->correlationWithAgronomy);
  EXPECT_EQ(record->seedTraits, 3);
  test::saveScreenshot(&d, "aas_dialog_seed_GoCGm2n_correlation");

  shown.check(kCorrelationId)->SetValue(false);
  shown.idle();
  // The 3 goes back to 0 as the row is locked again, so a number of seed traits cannot stay behind
  // without Correlation.
  EXPECT_EQ(shown.spin(kSeedTraitsId)->GetValue(), 0);
  EXPECT_TRUE(shown.check(kVarianceId)->IsEnabled());
}

// The catalog is written for this test alone. It also gives "Step" and "AUP" the translation "x",
// so a code that was looked up by mistake would show as "x" in its list.
TEST(AasDialog, TextsGoThroughTheCatalogButTheMethodCodesDoNot) {
  test::TempDir dir;
  test::writeChineseCatalog(dir.path(), {{"Agronomy AD Model", "\xE5\x86\x9C\xE5\xAD\xA6 AD"},
                                         {"Cell", "\xE5\x8D\x95\xE5\x85\x83"},
                                         {"Variance", "\xE6\x96\xB9\xE5\xB7\xAE"},
                                         {"Step", "x"}, {"AUP", "x"}});
  // The folder is made known before the language changes, so that the change can find the catalog
  // in it.
  UserInterfaceLanguage::AddCatalogFolder(dir.path());
  auto* frame = dynamic_cast<MainFrame*>(wxTheApp->GetTopWindow());
  ASSERT_NE(frame, nullptr);
  frame->ChangeLanguage(kSimplifiedChinese);
  {
    // The dialogs live in an inner block and are gone before the language changes back at the end.
    ShownAasDialog ad(131);
    EXPECT_EQ(ad.dialog->GetTitle().utf8_string(), "\xE5\x86\x9C\xE5\xAD\xA6 AD");
    EXPECT_EQ(ad.choice(kJackknifeKindId)->GetString(1).utf8_string(), "\xE5\x8D\x95\xE5\x85\x83");
    EXPECT_EQ(ad.check(kVarianceId)->GetLabel().utf8_string(), "\xE6\x96\xB9\xE5\xB7\xAE");
    EXPECT_EQ(ad.choice(kConditionTypeId)->GetString(0), "Step");
    // The prediction list is found by its first entry and not by an id. Had the entry been
    // translated, no list would start with "AUP" and the flag would stay false.
    bool aupShown = false;
    for (wxWindow* child : ad.dialog->GetChildren())
      if (auto* prediction = dynamic_cast<wxChoice*>(child); prediction && prediction->GetString(0) == "AUP")
        aupShown = true;
    EXPECT_TRUE(aupShown);
    // A kind without a menu item has an empty title, not the catalog's header.
    ShownAasDialog noItem(136);
    // Id 136 is kind 7, which has no title. A gettext catalog keeps its header under the empty
    // text, so an empty title must not be looked up at all.
    EXPECT_EQ(noItem.dialog->GetTitle(), "");
  }
  // The language belongs to the whole application, so tests that run later in this process would
  // otherwise meet Chinese texts.
  frame->ChangeLanguage(kEnglishUS);
}

}  // namespace
}  // namespace marl
