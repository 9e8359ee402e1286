// The program started by a user who chose Simplified Chinese: the menus, the
// agronomy dialog, an error box and a run's summary in Chinese from the
// catalog the build placed beside the program, with the texts that stay
// English untouched. The screenshots show what the user sees.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "aas_dialog.h"
#include "create_dialog.h"
#include "language.h"
#include "marlstone_app.h"
#include "method_run_support.h"
#include "window_test_support.h"

namespace marl {
namespace {

using namespace test::run;

constexpr int kAgronomyAD = 131;

std::string utf8(const wxString& text) { return text.utf8_string(); }

// Works on its own copy of the text. The summary has CR LF line ends, and without the carriage
// returns a comparison does not depend on how the text control gives them back.
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

// All tests of this suite share the one main window of the running program, so each has to start
// from a cleared window and leave the work folder as it was.
class ChineseInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    closeReportWindows(mainFrame());
    mainFrame().GetProgressPane()->Clear();
    // Closing a window takes effect in the event loop, so the events have to run before a test
    // counts report windows.
    test::pumpEvents(200);
  }
  // Some tests point the work folder at stub programs or at the built ones. It goes back to the
  // folder beside the executable, so that a later test does not start programs from the wrong
  // place.
  void TearDown() override { mainFrame().SetWorkFolder(ExecutableFolder() + wxFILE_SEP_PATH + "ModelExec"); }

  // A data file the Method menu accepts.
  void openPlot() {
    // One heading line and two records of six fields each, with the trait Y last.
    test::writeFile(data.file("plot.txt"), "Env Female Male Gen Blk Y\n1 1 2 0 1 3.5\n1 2 1 0 1 4.1\n");
    mainFrame().OpenDataFile(data.file("plot.txt"));
  }

  test::TempDir data;
};

// The test never sets a language itself: it checks what the start of the program made of the
// stored choice.
TEST_F(ChineseInterface, StartsWithTheStoredLanguageAndTranslatedMenus) {
  MainFrame& frame = mainFrame();
  EXPECT_EQ(TheMarlstone()->GetLanguage(), kSimplifiedChinese);
  wxMenuBar* bar = frame.GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(utf8(bar->GetMenuLabel(0)), "文件(&F)");
  EXPECT_EQ(utf8(bar->GetMenuLabel(1)), "方法(&M)");
  EXPECT_EQ(utf8(bar->GetMenuLabel(2)), "首选项(&P)");
  // The translation covers the label only. The part after the tab is the shortcut and has to stay
  // as it is, or the key would no longer work.
  EXPECT_EQ(utf8(bar->FindItem(wxID_OPEN)->GetItemLabel()), "打开(&O)\tCtrl-O");
  EXPECT_EQ(utf8(bar->GetHelpString(wxID_OPEN)), "打开一个数据文件。");
  EXPECT_EQ(utf8(bar->FindItem(wxID_EXIT)->GetItemLabel()), "退出(&Q)\tCtrl-Q");
  EXPECT_EQ(utf8(bar->FindItem(kLanguageCommand)->GetItemLabel()), "语言(&L)...");

  wxMenu* method = bar->GetMenu(1);
  const char* submenus[] = {"农艺", "动物", "种子", "区域试验", "QTL 数据"};
  // The exact count comes first, so the loop below can fetch five positions and an extra submenu
  // does not go unnoticed.
  ASSERT_EQ(method->GetMenuItemCount(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(utf8(method->FindItemByPosition(i)->GetItemLabel()), submenus[i]);
  // The model codes read the same in every language.
  for (const auto& [id, label] : std::vector<std::pair<int, const char*>>{{130, "A"}, {131, "AD"}, {144, "GoCGm(2n)"},
                                                                          {155, "TreatR"}})
    EXPECT_EQ(bar->FindItem(id)->GetItemLabel(), label);
  test::saveScreenshot(&frame, "zh_main_frame");
}

TEST_F(ChineseInterface, MethodMenuOpensOnScreenInChinese) {
  openPlot();
  MainFrame& frame = mainFrame();
  // Without an accepted data file the Method menu is disabled and the keys below would open
  // nothing.
  ASSERT_TRUE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
  // Simulated keys go to the window that has the focus, so the frame is brought forward and given
  // time to get it.
  frame.Raise();
  frame.SetFocus();
  test::pumpEvents(300);
  // Alt+M opens the Method menu, Right its first submenu (Agronomy).
  bool opened = false;
  frame.Bind(wxEVT_MENU_OPEN, [&opened](wxMenuEvent& event) {
    opened = true;
    event.Skip();
  });
  // The simulator sends key strokes as a user would. Events are pumped after each one, because a
  // menu has to be open before the next key can act in it.
  wxUIActionSimulator keyboard;
  keyboard.Char('m', wxMOD_ALT);
  test::pumpEvents(400);
  keyboard.Char(WXK_RIGHT);
  test::pumpEvents(400);
  EXPECT_TRUE(opened);
  test::saveScreenshot(&frame, "zh_method_menu");
  // An Escape backs out of one level, so several are sent to leave the submenu, the menu and the
  // menu bar. An open menu would keep the input from the tests that follow.
  keyboard.Char(WXK_ESCAPE);
  test::pumpEvents(200);
  keyboard.Char(WXK_ESCAPE);
  test::pumpEvents(200);
  keyboard.Char(WXK_ESCAPE);
  test::pumpEvents(300);
}

TEST_F(ChineseInterface, AgronomyDialogInChineseWithTheCodesUntranslated) {
  // Declared before the dialog so that it is destroyed after it.
  std::unique_ptr<DataProfiler> profiler = CreateDataProfiler(kAgronomyAD);
  ParameterDialogPtr dialog = CreateParameterDialog(*profiler, kAgronomyAD, &mainFrame());
  ASSERT_NE(dialog, nullptr);
  dialog->Centre(wxBOTH);
  // Shown without a modal loop, so the test goes on and can read the controls.
  dialog->Show();
  test::pumpEvents(300);

  EXPECT_EQ(utf8(dialog->GetTitle()), "农艺 AD 模型");
  std::vector<std::string> labels;
  for (wxWindow* child : dialog->GetChildren())
    if (auto* label = dynamic_cast<wxStaticText*>(child)) labels.push_back(utf8(label->GetLabel()));
  // The order is that of creation, the same as in the English dialog, so this also ties each
  // translation to its row.
  EXPECT_EQ(labels, (std::vector<std::string>{"刀切法方式", "刀切法每组记录数", "随机效应预测方法", "条件分析",
                                              "条件分析类型", "条件分析步数", "分析方法："}));
  const auto check = [&dialog](int id) { return utf8(dynamic_cast<wxCheckBox*>(dialog->FindWindow(id))->GetLabel()); };
  EXPECT_EQ(check(kBlockEffectId), "区组效应");
  EXPECT_EQ(check(kVarianceId), "方差");
  EXPECT_EQ(check(kHeterosisId), "杂种优势");
  EXPECT_EQ(check(kCovarianceId), "协方差");
  // Returns the entries in list order. The order matters as much as the wording, because the
  // record stores the position: the translated Block must stay at 0 and Cell at 1.
  const auto entries = [&dialog](int id) {
    std::vector<std::string> texts;
    for (const wxString& text : dynamic_cast<wxChoice*>(dialog->FindWindow(id))->GetStrings()) texts.push_back(utf8(text));
    return texts;
  };
  EXPECT_EQ(entries(kJackknifeKindId), (std::vector<std::string>{"区组", "单元"}));
  EXPECT_EQ(entries(kConditionId), (std::vector<std::string>{"否", "是", "贡献率"}));
  EXPECT_EQ(entries(kConditionTypeId), (std::vector<std::string>{"Step", "Final"}));
  // The prediction list is recognised by its contents. Other lists in the dialog also have two
  // entries, so both texts are compared, and a match found once is kept through the rest of the
  // loop.
  bool predictionUntranslated = false;
  for (wxWindow* child : dialog->GetChildren())
    if (auto* choice = dynamic_cast<wxChoice*>(child); choice && choice->GetCount() == 2)
      predictionUntranslated |= choice->GetString(0) == "AUP" && choice->GetString(1) == "LUP";
  EXPECT_TRUE(predictionUntranslated);
  EXPECT_EQ(utf8(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK))->GetLabel()), "运行");
  EXPECT_EQ(utf8(dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL))->GetLabel()), "取消");
  test::saveScreenshot(dialog.get(), "zh_agronomy_dialog");
  dialog->Hide();
}

TEST_F(ChineseInterface, ErrorBoxInChinese) {
  // The file ends in the single byte E4, which opens a longer character in UTF-8 as well as in
  // GBK. With nothing after it, the text is valid in neither.
  test::writeFile(data.file("broken.txt"), "Env Y\r\n1 2\xE4");
  // The catcher has to exist before the file is opened, since the box comes up during that call.
  // It keeps the captions and messages for the checks below.
  test::PhotographedBoxes box(&mainFrame(), "zh_error_box");
  mainFrame().OpenDataFile(data.file("broken.txt"));
  ASSERT_EQ(box.messages.size(), 1u);
  EXPECT_EQ(utf8(box.captions[0]), "错误");
  EXPECT_EQ(utf8(box.messages[0]), "无法识别“" + data.file("broken.txt") + "”的字符编码。");
  // A file that could not be read must not open the way to the methods.
  EXPECT_FALSE(mainFrame().GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
}

// A generator that refuses a value says why in Chinese (its texts are GBK):
// the box quotes it under the translated exit line.
TEST_F(ChineseInterface, AFailedRunsBoxQuotesTheProgramInChinese) {
  // This test runs the real generator and not a stub, so it stops at once with a clear message if
  // the program was not built.
  ASSERT_TRUE(test::fileExists(test::modelExecProgram("cropgen_ad"))) << "cropgen_ad is not built";
  std::string diallel = test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt");
  const std::string good = "1 1 3 1 1 7.21 106.6 76";
  // The record to be spoiled must be in the example file, since replacing at a position that was
  // not found would throw.
  ASSERT_NE(diallel.find(good), std::string::npos);
  // The new value has the letter O in place of the digit zero, so it looks like 6.02 but is no
  // number. The other fields stay as they are.
  diallel.replace(diallel.find(good), good.size(), "1 1 3 1 1 6.O2 106.6 76");
  test::writeFile(data.file("bad_value.txt"), diallel);
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(wxString::FromUTF8(MARL_MODELEXEC_DIR));
  frame.OpenDataFile(data.file("bad_value.txt"));
  // Set up before the run starts, because the box appears while the test waits for the run to end.
  test::PhotographedBoxes box(&frame, "zh_error_box_generator");
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 60));
  ASSERT_EQ(box.messages.size(), 1u);
  EXPECT_EQ(utf8(box.captions[0]), "错误");
  EXPECT_EQ(utf8(box.messages[0]),
            "cropgen_ad 已退出，退出代码为 1。\n第 6 条记录, 第 6 列 (Yield): \"6.O2\" 不是数值 (数据文件 " +
                data.file("bad_value.txt") + " 第 7 行).");
}

TEST_F(ChineseInterface, RunWritesTheSummaryInChineseInTheDataFilesCodePage) {
  StubPrograms stubs;
  // The three programs of this method are replaced by stubs that end with exit code 0, so the run
  // succeeds without computing and the summary is the work of the interface alone.
  for (const char* name : {"cropgen_ad", "vcomp1C", "covcomp1C"}) stubs.add(name, 0);
  // A GBK data file named "产量.txt": one record kept, one discarded.
  const std::string data = this->data.file("\xE4\xBA\xA7\xE9\x87\x8F.txt");
  // The name of the file is UTF-8 while its contents are GBK. The second record has a single dot
  // for its value, which makes it the discarded one.
  test::writeFile(data, "Env Female Male Gen Blk \xB2\xFA\xC1\xBF\r\n1 1 2 0 1 3.5\r\n1 2 1 0 1 .\r\n");
  MainFrame& frame = mainFrame();
  frame.SetWorkFolder(stubs.path());
  frame.OpenDataFile(wxString::FromUTF8(data));
  // The summary is written in the code page found for the data file, so the bytes compared below
  // can only match if this detection is right.
  ASSERT_EQ(frame.GetDataFileName().codePage, 2);
  EXPECT_TRUE(chooseMethod(frame, kAgronomyAD, wxID_OK));
  ASSERT_TRUE(waitForRunEnd(frame, 30));

  // "本文件保存为：" + the ".marl" path, then "数据文件中共有 2 条记录，其中 1
  // 条被舍弃。", all in GBK.
  const std::string gbkMarl = this->data.path() + "/\xB2\xFA\xC1\xBF.marl";
  // The file is opened under its UTF-8 name, but the path written inside it is in GBK like the
  // rest. The figures are 2 for the records read and 1 for the one with the dot. Lines end in CR
  // LF, with an empty line after each sentence.
  EXPECT_EQ(test::readFile(this->data.file("\xE4\xBA\xA7\xE9\x87\x8F.marl")),
            "\xB1\xBE\xCE\xC4\xBC\xFE\xB1\xA3\xB4\xE6\xCE\xAA\xA3\xBA" + gbkMarl +
                "\r\n\r\n\xCA\xFD\xBE\xDD\xCE\xC4\xBC\xFE\xD6\xD0\xB9\xB2\xD3\xD0 2 \xCC\xF5\xBC\xC7\xC2\xBC\xA3\xAC"
                "\xC6\xE4\xD6\xD0 1 \xCC\xF5\xB1\xBB\xC9\xE1\xC6\xFA\xA1\xA3\r\n\r\n");

  const std::vector<wxFrame*> reports = reportWindows(frame);
  // One run gives one report window; SetUp has closed those of earlier tests.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(utf8(reports[0]->GetTitle()).starts_with("报告 - ")) << reports[0]->GetTitle();
  wxTextCtrl* text = reportText(*reports[0]);
  ASSERT_NE(text, nullptr);
  // The window shows the same summary converted from GBK, so it can be compared as UTF-8. Only the
  // beginning is compared, up to the folder of the file.
  EXPECT_TRUE(withoutCarriageReturns(utf8(text->GetValue())).starts_with("本文件保存为：" + this->data.path()));
  // The position of the first character is relative to the visible area. A negative y would mean
  // that the report had been scrolled down and its beginning was out of sight.
  EXPECT_EQ(text->PositionToCoords(0).y >= 0, true);
  test::saveScreenshot(reports[0], "zh_report_window");
}

}  // namespace
}  // namespace marl
