// One Method item of every data family, run as a user runs it: the bundled
// example opened in the main frame, the item chosen from the Method menu, the
// dialog's options set on screen and OK pressed, the run followed to its
// report window. Screenshots of each dialog, report window and main frame
// go to the screenshot folder (scripts/example_screenshots.sh). And no item
// of the Method menu that a user can choose does nothing.

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/grid.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "aas_dialog_rules.h"
#include "main_frame.h"
#include "marlstone_app.h"
#include "method_run_support.h"
#include "method_table.h"
#include "tests/support/process_runner.h"
#include "window_test_support.h"

namespace marl {
namespace {

namespace fs = std::filesystem;
using namespace test::run;

// The windows below `root` of type T that `match` accepts, in creation order.
template <typename T, typename Match>
std::vector<T*> descendants(wxWindow& root, Match match) {
  std::vector<T*> found;
  for (wxWindow* child : root.GetChildren()) {
    if (auto* window = dynamic_cast<T*>(child); window && match(*window)) found.push_back(window);
    for (T* below : descendants<T>(*child, match)) found.push_back(below);
  }
  return found;
}

// Ticks the check box labelled `label` as a click would, and lets the
// dialog's update rules run.
void tick(wxDialog& dialog, const wxString& label) {
  const auto boxes = descendants<wxCheckBox>(dialog, [&](wxCheckBox& box) { return box.GetLabelText() == label; });
  ASSERT_EQ(boxes.size(), 1u) << label;
  ASSERT_TRUE(boxes[0]->IsEnabled()) << label;
  boxes[0]->SetValue(true);
  wxCommandEvent clicked(wxEVT_CHECKBOX, boxes[0]->GetId());
  clicked.SetEventObject(boxes[0]);
  clicked.SetInt(1);
  boxes[0]->ProcessWindowEvent(clicked);
  test::pumpEvents(200);
}

void chooseHeterosis(wxDialog& dialog) { tick(dialog, "Heterosis"); }

// One contrast of the check (variety 1) against the other five hybrids on
// both pages, and the composite trait.
void chooseContrastOfTheCheck(wxDialog& dialog) {
  tick(dialog, "Singular Trait");
  tick(dialog, "Multiple Traits");
  auto spins = descendants<wxSpinCtrl>(dialog, [](wxSpinCtrl&) { return true; });
  ASSERT_FALSE(spins.empty());
  spins[0]->SetValue(1);  // "Contrast test number"
  wxSpinEvent changed(wxEVT_SPINCTRL, spins[0]->GetId());
  changed.SetEventObject(spins[0]);
  changed.SetPosition(1);
  spins[0]->ProcessWindowEvent(changed);
  test::pumpEvents(200);
  const auto grids = descendants<wxGrid>(dialog, [](wxGrid& grid) { return grid.GetNumberCols() == 6; });
  ASSERT_EQ(grids.size(), 2u);
  for (wxGrid* grid : grids) {
    ASSERT_EQ(grid->GetNumberRows(), 1);
    for (int column = 0; column < 6; ++column) grid->SetCellValue(0, column, column == 0 ? "1" : "-1");
  }
  test::pumpEvents(200);
}

void chooseVarianceAndCovariance(wxDialog& dialog) {
  tick(dialog, "Variance");
  tick(dialog, "Covariance");
}

void chooseEnvironmentBlockAndGeVar(wxDialog& dialog) {
  tick(dialog, "Environment Effect");
  tick(dialog, "Block Effect");
  tick(dialog, "Ge Var");
}

struct TourStop {
  const char* name;  // of the screenshots
  const char* example;
  int methodId;
  wxString dialogTitle;
  std::vector<std::string> programs;  // the chain the choices run
  void (*choose)(wxDialog&);
  // What the run leaves beside the data file (the README's lists): files
  // named after the data ("." and the ending), and others by their name.
  std::set<std::string> leaves;
};

void PrintTo(const TourStop& stop, std::ostream* os) { *os << stop.name; }

const TourStop kStops[] = {
    {"agronomy", "diallel.txt", 131, "Agronomy AD Model", {"cropgen_ad", "vcomp1C", "hetero1C", "covcomp1C"},
     chooseHeterosis, {".txt", ".cvd", ".MAT", ".DAT", ".VAR", ".PRE", ".COV", ".marl", "latent.marl"}},
    {"animal", "animal.txt", 138, "Animal Sex Model", {"herdgen_sex", "vcomp1C", "covcomp1C"}, nullptr,
     {".txt", ".cvd", ".MAT", ".DAT", ".VAR", ".COV", ".marl", "latent.marl"}},
    {"seed", "seed_diploid.txt", 144, "Seed GoCGm(2n) Model", {"seedgen_diploid", "vcomp0C", "hetero0C", "covcomp0C"},
     chooseHeterosis, {".txt", ".cvd", ".MAT", ".DAT", ".VAR", ".PRE", ".COV", ".marl", "latent.marl"}},
    {"regional_trial", "trial_test.txt", 150, "Regional Trial Test Model",
     {"trialgen_test", "trial_multi", "trial_weighted"}, chooseContrastOfTheCheck,
     {".txt", ".cvd", ".MAT", ".DAT", ".VAR", ".COV", ".marl"}},
    {"regional_trial_random", "trial_treat.txt", 155, "Regional Trial TreatR Model",
     {"trialgen_rtreat", "trialr_varcomp1C", "trialr_covcomp1C"}, chooseVarianceAndCovariance,
     {".txt", ".cvd", ".MAT", ".DAT", ".VFR", ".CFR", ".marl"}},
    {"qtl", "qtl_lines.txt", 157, "QTL Data", {"qtl", "locusgxe"}, chooseEnvironmentBlockAndGeVar,
     {".txt", ".cvd", ".MAT", ".QTL", ".DAT", ".Pre", ".marl"}},
};

class ExampleTourTest : public MainFrameRunTest, public ::testing::WithParamInterface<TourStop> {};

TEST_P(ExampleTourTest, RunsOneItemOfTheFamilyThroughTheMenusAndDialog) {
  const TourStop& stop = GetParam();
  // The programs in a "ModelExec" of the run's own, so that their scratch
  // files stay out of the build.
  test::TempDir dir;
  const fs::path modelExec = fs::path(dir.path()) / "ModelExec";
  fs::create_directories(modelExec);
  for (const std::string& program : stop.programs) {
    const fs::path built = fs::path(MARL_MODELEXEC_DIR) / program;
    if (!fs::exists(built)) GTEST_SKIP() << "not built yet: " << program;
    fs::copy_file(built, modelExec / program);
  }
  const std::string data = dir.file(stop.example);
  fs::copy_file(fs::path(MARL_SOURCE_DIR) / "examples" / stop.example, data);

  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(wxString::FromUTF8(modelExec.string()));
  frame.OpenDataFile(wxString::FromUTF8(data));
  ASSERT_TRUE(runCommandsEnabled(frame));

  const std::string logPath = ExecutableFolder().utf8_string() + "/log.txt";
  const std::size_t logStart = test::fileExists(logPath) ? test::readFile(logPath).size() : 0;
  const std::string name = stop.name;
  bool prepared = false;
  test::DialogResponder responder(wxID_OK, [&](wxDialog& dialog) {
    if (stop.choose) stop.choose(dialog);
    test::saveScreenshot(&dialog, name + "_dialog");
    // The pages of the notebook dialog: the contrasts too.
    for (wxNotebook* book : descendants<wxNotebook>(dialog, [](wxNotebook&) { return true; })) {
      book->SetSelection(1);
      test::saveScreenshot(&dialog, name + "_dialog_contrasts");
    }
    prepared = !::testing::Test::HasFatalFailure();
  });
  wxCommandEvent command(wxEVT_MENU, stop.methodId);
  command.SetEventObject(&frame);
  frame.ProcessWindowEvent(command);
  ASSERT_EQ(responder.seen, std::vector<wxString>{stop.dialogTitle});
  ASSERT_TRUE(prepared);
  ASSERT_TRUE(waitForRunEnd(frame, 240)) << "the run did not end";

  const std::vector<wxFrame*> reports = reportWindows(frame);
  ASSERT_EQ(reports.size(), 1u) << "no report window: the run failed";
  wxTextCtrl* text = reportText(*reports[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->GetValue().StartsWith("This file is generated as: ")) << text->GetValue();
  // Beside the data: the reports, the summary, the UTF-8 copy of the data
  // (until another file is opened) and nothing of the run's own making.
  const std::string stem = fs::path(stop.example).stem().string();
  std::set<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.path()))
    if (entry.is_regular_file()) {
      const std::string file = entry.path().filename().string();
      left.insert(file.starts_with(stem + ".") ? file.substr(stem.size()) : file);
    }
  EXPECT_EQ(left, stop.leaves);
  test::saveScreenshot(reports[0], name + "_report");
  test::saveScreenshot(&frame, name + "_main_frame");

  // Every program of the chain ran, in order.
  const std::string progress = frame.GetProgressPane()->GetValue().utf8_string();
  EXPECT_FALSE(progress.empty());
  const std::string log = test::readFile(logPath);
  std::size_t at = logStart;
  for (const std::string& program : stop.programs) {
    at = log.find("Execute: " + (program == "qtl" ? std::string("QTL") : program) + " ", at);
    EXPECT_NE(at, std::string::npos) << program << " did not run";
  }
}

// The items of `menu` and its submenus that a user can choose.
void collectEnabledItems(wxMenu& menu, std::vector<wxMenuItem*>& items) {
  for (wxMenuItem* item : menu.GetMenuItems()) {
    if (item->IsSeparator() || !item->IsEnabled()) continue;
    if (wxMenu* sub = item->GetSubMenu())
      collectEnabledItems(*sub, items);
    else
      items.push_back(item);
  }
}

using MethodMenuTest = MainFrameRunTest;

TEST_F(MethodMenuTest, EveryEnabledItemOpensItsDialogOnAFittingExample) {
  // The example each item's dialog needs: the trial dialogs read the
  // varieties, the others take any data.
  const std::map<int, const char*> trialExamples = {
      {150, "trial_test.txt"}, {151, "trial_treat.txt"}, {154, "trial_test.txt"}, {155, "trial_treat.txt"}};
  test::TempDir dir;
  MainFrame& frame = mainFrame();
  wxMenu* method = frame.GetMenuBar()->GetMenu(kMethodMenuIndex);
  std::vector<wxMenuItem*> items;
  collectEnabledItems(*method, items);
  EXPECT_EQ(items.size(), MethodRows().size());
  for (wxMenuItem* item : items) {
    const auto trial = trialExamples.find(item->GetId());
    const std::string example = trial != trialExamples.end() ? trial->second : "diallel.txt";
    if (!test::fileExists(dir.file(example)))
      fs::copy_file(fs::path(MARL_SOURCE_DIR) / "examples" / example, dir.file(example));
    frame.OpenDataFile(wxString::FromUTF8(dir.file(example)));
    ASSERT_TRUE(runCommandsEnabled(frame));
    std::vector<wxString> dialogs;
    // Cancel: the dialog opened and nothing runs.
    EXPECT_FALSE(chooseMethod(frame, item->GetId(), wxID_CANCEL, &dialogs)) << item->GetItemLabelText();
    EXPECT_EQ(dialogs.size(), 1u) << item->GetItemLabelText() << " opened no dialog";
    test::pumpEvents(100);
  }
}

INSTANTIATE_TEST_SUITE_P(Families, ExampleTourTest, ::testing::ValuesIn(kStops),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace marl
