// The main window on a real (virtual) display: size, menus, opening a data
// file, refusing a file the system writes, and the language switch.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/choicdlg.h>
#include <wx/splitter.h>

#include <cstdlib>
#include <fnmatch.h>

#include "main_frame.h"
#include "marlstone_app.h"
#include "method_run_support.h"
#include "test_catalog.h"
#include "tests/support/process_runner.h"
#include "window_test_support.h"

namespace marl {
namespace {

using test::run::mainFrame;

// Drives the application's main window through opening data files, failed opens and language
// switches, then checks the file filter and the Method menu without it. The window tests work on
// the window that mainFrame() returns, so an open file or a chosen language can carry over from
// one to the next. The start-up test therefore has to run before any other, and both tests that
// switch the language end on English. Results are read from the window's controls, from recorded
// message boxes and from files on disk, including the settings file whose path is built here from
// HOME.
std::string configFile() { return std::string(std::getenv("HOME")) + "/.Marlstone"; }

// Lets the text checks hold whether or not the text control keeps the CR of a CRLF pair: "Env
// Y\r\n1 2\r\n" compares as "Env Y\n1 2\n".
std::string withoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

class MainFrameTest : public ::testing::Test {
 protected:
  // Handles window events still pending from start-up or from the previous test before the checks
  // begin.
  void SetUp() override { pumpEvents(); }
  static void pumpEvents() { test::pumpEvents(300); }
};

TEST_F(MainFrameTest, FirstStartShowsTheCentredWindowWithMethodDisabled) {
  // Checked before any test changes the language.
  EXPECT_EQ(test::readFile(configFile()), "language=58\n");
  MainFrame& frame = mainFrame();
  EXPECT_TRUE(frame.IsShown());
  EXPECT_EQ(frame.GetTitle(), "Marlstone");
  EXPECT_EQ(frame.GetSize(), wxSize(1000, 700));
  const wxRect screen = wxDisplay(0u).GetGeometry();
  // On a screen 1280 wide the left edge should be (1280 - 1000) / 2 = 140. The tolerance of 1
  // absorbs rounding when the spare space is odd.
  EXPECT_NEAR(frame.GetPosition().x, (screen.width - 1000) / 2, 1);
  EXPECT_NEAR(frame.GetPosition().y, (screen.height - 700) / 2, 1);

  wxMenuBar* bar = frame.GetMenuBar();
  ASSERT_EQ(bar->GetMenuCount(), 3u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  EXPECT_EQ(bar->GetMenuLabel(1), "&Method");
  EXPECT_EQ(bar->GetMenuLabel(2), "&Preferences");
  EXPECT_TRUE(bar->IsEnabledTop(0));
  // No data file is open yet, so Method is off while File stays usable.
  EXPECT_FALSE(bar->IsEnabledTop(1));
  EXPECT_TRUE(bar->IsEnabled(wxID_OPEN));
  EXPECT_EQ(bar->GetHelpString(wxID_OPEN), "Open a data file.");
  EXPECT_NE(bar->FindItem(wxID_EXIT), nullptr);
  EXPECT_NE(bar->FindItem(kLanguageCommand), nullptr);
  EXPECT_EQ(frame.GetStatusBar(), nullptr);

  // Data pane above the progress pane, 80:20.
  auto* splitter = dynamic_cast<wxSplitterWindow*>(frame.FindWindowByName("splitter", &frame));
  // The cast gives null both for a missing window and for one of another type, so the test stops
  // here before using the pointer.
  ASSERT_NE(splitter, nullptr);
  EXPECT_EQ(splitter->GetSplitMode(), wxSPLIT_HORIZONTAL);
  EXPECT_EQ(splitter->GetWindow1(), frame.GetDataPane());
  EXPECT_EQ(splitter->GetWindow2(), frame.GetProgressPane());
  EXPECT_DOUBLE_EQ(splitter->GetSashGravity(), 0.8);
  // The cast to double avoids an integer division, which would give 0. The sash takes some of the
  // client height, so the share is only near 0.2; anything from 0.16 to 0.24 passes.
  const double progressShare = double(frame.GetProgressPane()->GetSize().y) / splitter->GetClientSize().y;
  EXPECT_NEAR(progressShare, 0.2, 0.04);
  EXPECT_TRUE(frame.GetDataPane()->IsMultiLine());
  EXPECT_FALSE(frame.GetDataPane()->IsEditable());
  EXPECT_FALSE(frame.GetProgressPane()->IsEditable());
  EXPECT_EQ(frame.GetWorkFolder(), ExecutableFolder() + "/ModelExec");

  const std::string shot = test::saveScreenshot(&frame, "main_frame_start");
  // Reads the screenshot back from disk, which needs wxWidgets' PNG handler to be registered;
  // without it IsOk is false.
  wxImage image(shot, wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(image.IsOk());
  EXPECT_EQ(image.GetSize(), wxSize(1000, 700));
}

TEST_F(MainFrameTest, OpeningAGbkFileShowsItsTextAndEnablesMethod) {
  test::TempDir dir;
  const std::string path = dir.file("cotton.txt");
  // "Env Fem Male Blk 产量" then one record, in GBK.
  test::writeFile(path, "Env Fem Male Blk \xB2\xFA\xC1\xBF\r\n1 1 2 1 35.5\r\n");
  MainFrame& frame = mainFrame();
  frame.OpenDataFile(path);
  pumpEvents();

  // The two GBK characters take two bytes each in the file and three bytes each once the pane's
  // text is converted to UTF-8.
  EXPECT_EQ(withoutCarriageReturns(frame.GetDataPane()->GetValue().utf8_string()),
            "Env Fem Male Blk \xE4\xBA\xA7\xE9\x87\x8F\n1 1 2 1 35.5\n");
  EXPECT_TRUE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
  EXPECT_EQ(frame.GetDataFileName().codePage, 2);
  EXPECT_TRUE(test::fileExists(dir.file("cotton.cvd")));
  const std::string log = test::readFile(ExecutableFolder().utf8_string() + "/log.txt");
  // Searches the log instead of comparing it whole, since other lines may stand around this one.
  EXPECT_NE(log.find("\"" + path + "\" is assumed to be CP936 encoded.\r\n"), std::string::npos);
  test::saveScreenshot(&frame, "main_frame_gbk_file");

  // Another file replaces it and takes its temporary files with it.
  const std::string second = dir.file("wheat.txt");
  test::writeFile(second, "Env Y\r\n1 2\r\n");
  frame.OpenDataFile(second);
  EXPECT_FALSE(test::fileExists(dir.file("cotton.cvd")));
  EXPECT_EQ(withoutCarriageReturns(frame.GetDataPane()->GetValue().utf8_string()), "Env Y\n1 2\n");
  // Created only now, so the count of one box belongs to the missing file alone.
  test::MessageBoxRecorder boxes;
  frame.OpenDataFile(dir.file("gone.txt"));
  EXPECT_EQ(boxes.messages.size(), 1u);
  // A failed open turns Method off even though the file before it was good.
  EXPECT_FALSE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
}

TEST_F(MainFrameTest, AFileTheSystemWritesIsRefusedWithAnErrorBox) {
  test::TempDir dir;
  const std::string path = dir.file("cotton.PFD");
  // The content is a valid table, so the refusal can only come from the extension.
  test::writeFile(path, "Env Y\r\n1 2\r\n");
  MainFrame& frame = mainFrame();
  test::MessageBoxRecorder boxes;
  frame.OpenDataFile(path);
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.captions[0], "Error");
  EXPECT_EQ(boxes.messages[0], "\"" + path +
                                   "\" cannot be used as a data file: files with this extension are written by the "
                                   "software itself.");
  EXPECT_FALSE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
  // The refused file must keep its bytes, and no cotton.cvd may appear beside it.
  EXPECT_EQ(test::readFile(path), "Env Y\r\n1 2\r\n");
  EXPECT_FALSE(test::fileExists(dir.file("cotton.cvd")));
}

TEST_F(MainFrameTest, AFileInNoKnownCodePageIsAnErrorAndDisablesMethod) {
  test::TempDir dir;
  test::writeFile(dir.file("good.txt"), "Env Y\r\n1 2\r\n");
  // The closing byte E4 starts a multi-byte character in both UTF-8 and GBK, but nothing follows
  // it, so the text is valid in neither.
  test::writeFile(dir.file("bad.txt"), "Env Y\r\n1 2\xE4");
  MainFrame& frame = mainFrame();
  frame.OpenDataFile(dir.file("good.txt"));
  // Proves that Method was on first, so finding it off later shows that the failed open disabled
  // it.
  ASSERT_TRUE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
  test::MessageBoxRecorder boxes;
  frame.OpenDataFile(dir.file("bad.txt"));
  ASSERT_EQ(boxes.messages.size(), 1u);
  EXPECT_EQ(boxes.messages[0], "Cannot recognize the character encoding of \"" + dir.file("bad.txt") + "\".");
  EXPECT_FALSE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
  EXPECT_FALSE(frame.GetDataFileName().IsOk());
  // The pane still shows good.txt although the data file name is no longer valid, so text in the
  // pane does not mean that a file is open.
  EXPECT_EQ(withoutCarriageReturns(frame.GetDataPane()->GetValue().utf8_string()), "Env Y\n1 2\n");
}

TEST_F(MainFrameTest, SwitchingToChineseRebuildsTheMenusAndKeepsTheirStates) {
  test::TempDir dir;
  test::writeChineseCatalog(dir.path(), test::menuTranslations());
  UserInterfaceLanguage::AddCatalogFolder(dir.path());
  test::writeFile(dir.file("plot.txt"), "Env Y\r\n1 2\r\n");
  MainFrame& frame = mainFrame();
  frame.OpenDataFile(dir.file("plot.txt"));
  // Kept only to compare addresses after the switch, which puts a new bar in its place; do not
  // call through it then.
  wxMenuBar* englishBar = frame.GetMenuBar();

  frame.ChangeLanguage(kSimplifiedChinese);
  pumpEvents();
  wxMenuBar* bar = frame.GetMenuBar();
  EXPECT_NE(bar, englishBar);
  // The table is keyed by the English source strings, and at() throws for an absent key, so a
  // missing translation cannot pass as empty text.
  const auto& zh = test::menuTranslations();
  EXPECT_EQ(bar->GetMenuLabel(0).utf8_string(), zh.at("&File"));
  EXPECT_EQ(bar->GetMenuLabel(1).utf8_string(), zh.at("&Method"));
  EXPECT_EQ(bar->GetMenuLabel(2).utf8_string(), zh.at("&Preferences"));
  EXPECT_EQ(bar->GetHelpString(wxID_OPEN).utf8_string(), zh.at("Open a data file."));
  wxMenu* method = bar->GetMenu(1);
  EXPECT_EQ(method->FindItemByPosition(0)->GetItemLabel().utf8_string(), zh.at("Agronomy"));
  EXPECT_EQ(method->FindItemByPosition(4)->GetItemLabel().utf8_string(), zh.at("QTL Data"));
  EXPECT_EQ(bar->FindItem(131)->GetItemLabel(), "AD");  // model labels stay as they are
  EXPECT_TRUE(bar->IsEnabledTop(kMethodMenuIndex));
  EXPECT_TRUE(bar->IsEnabled(wxID_OPEN));
  EXPECT_EQ(TheMarlstone()->GetLanguage(), kSimplifiedChinese);
  // Read while the application is still running, so the new language must already be on disk and
  // not wait for the config to be destroyed.
  EXPECT_EQ(test::readFile(configFile()), "language=44\n");
  test::saveScreenshot(&frame, "main_frame_chinese");

  // Back to English with no data file: Method stays disabled.
  test::MessageBoxRecorder boxes;
  // The missing file closes the open one, so the next rebuild has to carry over a disabled Method
  // menu, where the first carried over an enabled one. The recorder takes the error box.
  frame.OpenDataFile(dir.file("missing.txt"));
  frame.ChangeLanguage(kEnglishUS);
  EXPECT_EQ(frame.GetMenuBar()->GetMenuLabel(0), "&File");
  EXPECT_FALSE(frame.GetMenuBar()->IsEnabledTop(kMethodMenuIndex));
}

// The Language command's list opens on the language in use, in either
// language, and Cancel changes nothing.
TEST_F(MainFrameTest, TheLanguageListHighlightsTheCurrentLanguage) {
  MainFrame& frame = mainFrame();
  // The return to English at the end catches a highlight that moves to Chinese and then stays
  // there.
  for (const long language : {kEnglishUS, kSimplifiedChinese, kEnglishUS}) {
    frame.ChangeLanguage(language);
    pumpEvents();
    // Starts at a value that is neither a list index nor wxNOT_FOUND (-1), so a callback that
    // never ran shows up in the comparison.
    int selection = -2;
    wxString caption;
    test::DialogResponder responder(wxID_CANCEL, [&](wxDialog& dialog) {
      auto* list = dynamic_cast<wxSingleChoiceDialog*>(&dialog);
      // A failed assertion leaves only this lambda, not the test; selection then stays at -2 and
      // the later check fails as well.
      ASSERT_NE(list, nullptr);
      selection = list->GetSelection();
      caption = dialog.GetTitle();
      test::saveScreenshot(&dialog, language == kEnglishUS ? "language_list_english" : "language_list_chinese");
    });
    wxCommandEvent command(wxEVT_MENU, kLanguageCommand);
    command.SetEventObject(&frame);
    // The event is handled before this call returns, including the modal list that the responder
    // cancels, so the results can be checked straight away.
    frame.ProcessWindowEvent(command);
    EXPECT_EQ(responder.seen.size(), 1u);
    EXPECT_EQ(selection, language == kEnglishUS ? 0 : 1) << language;
    EXPECT_EQ(TheMarlstone()->GetLanguage(), language);
  }
}

TEST(OpenDialog, TheFilterListsTextFilesInAnyLetterCase) {
  const wxString wildcard = TextFileWildcard();
  EXPECT_EQ(wildcard.BeforeFirst('|'), "Text files (*.txt)");
  // GTK's file filter matches shell patterns, as fnmatch does.
  const std::string pattern = wildcard.AfterFirst('|').utf8_string();
  // With flags of 0, fnmatch is case-sensitive and returns 0 for a match, so the pattern itself
  // has to accept both cases of each letter.
  for (const char* name : {"plot.txt", "PLOT.TXT", "Plot.Txt", "a.tXt"}) EXPECT_EQ(fnmatch(pattern.c_str(), name, 0), 0) << name;
  // "plottxt" shows that the dot is required, and "plot.txt.bak" that the extension must end the
  // name.
  for (const char* name : {"plot.csv", "plot.txt.bak", "plottxt", "plot.cvd"})
    EXPECT_NE(fnmatch(pattern.c_str(), name, 0), 0) << name;
}

TEST(MethodMenu, ItemsAndIdentifiersInOrder) {
  int first = 0, last = 0;
  // The menu is never attached to a menu bar, which would own it, so the test has to delete it.
  std::unique_ptr<wxMenu> menu(CreateMethodMenu(&first, &last));
  // The reported range is wider than the items' own identifiers, which run from 130 to 157 with
  // gaps, for example from 135 to 138.
  EXPECT_EQ(first, 128);
  EXPECT_EQ(last, 158);
  struct Sub {
    const char* label;
    std::vector<std::pair<const char*, int>> items;
  };
  const Sub expected[] = {
      {"Agronomy", {{"A", 130}, {"AD", 131}, {"AD+AA", 132}, {"ADM", 133}, {"ADMP", 134}, {"AMC", 135}}},
      {"Animal", {{"Sex", 138}, {"SexM", 139}}},
      {"Seed", {{"ADM(3n)", 142}, {"GoGe", 143}, {"GoCGm(2n)", 144}, {"GoCGm(3n)", 145}, {"GoGeGm", 146}, {"GoGeCGm", 147}}},
      {"Regional Trial", {{"Test", 150}, {"Treat", 151}, {"TestR", 154}, {"TreatR", 155}}},
  };
  ASSERT_EQ(menu->GetMenuItemCount(), 5u);
  // Only the first four entries have submenus; the fifth, QTL Data, is a plain item and is checked
  // after the loop.
  for (size_t i = 0; i < 4; ++i) {
    wxMenuItem* entry = menu->FindItemByPosition(i);
    EXPECT_EQ(entry->GetItemLabel(), expected[i].label);
    ASSERT_NE(entry->GetSubMenu(), nullptr);
    wxMenu* sub = entry->GetSubMenu();
    // Equal counts make every position in the inner loop valid and also catch an extra item that
    // the table lacks.
    ASSERT_EQ(sub->GetMenuItemCount(), expected[i].items.size());
    for (size_t j = 0; j < expected[i].items.size(); ++j) {
      EXPECT_EQ(sub->FindItemByPosition(j)->GetItemLabel(), expected[i].items[j].first);
      EXPECT_EQ(sub->FindItemByPosition(j)->GetId(), expected[i].items[j].second);
    }
  }
  EXPECT_EQ(menu->FindItemByPosition(4)->GetItemLabel(), "QTL Data");
  EXPECT_EQ(menu->FindItemByPosition(4)->GetId(), 157);
}

}  // namespace
}  // namespace marl
