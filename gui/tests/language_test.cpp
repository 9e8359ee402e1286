// The stored language, its mapping to the toolkit and the catalog lookup.

#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include "language.h"
#include "test_catalog.h"
#include "tests/support/process_runner.h"
#include "wx_environment.h"

namespace marl {
namespace {

// Checks that the language number kept in a config file, the toolkit's own constants and the
// translation lookup agree. Configs are backed by files in temporary directories, so stored values
// never carry over between tests. Set both switches the language and stores it in the config it is
// given, and ReadLanguage turns the stored value back into one of two supported numbers.
wxFileConfig configIn(const std::string& path) {
  return wxFileConfig("Marlstone", wxString(), path, wxString(), wxCONFIG_USE_LOCAL_FILE);
}

TEST(Language, FirstStartStoresEnglish) {
  test::TempDir dir;
  const std::string path = dir.file("Marlstone.ini");
  {
    // The inner block destroys the config before the file is read, because wxFileConfig writes its
    // pending changes out at the latest on destruction.
    wxFileConfig config = configIn(path);
    UserInterfaceLanguage language;
    language.Set(ReadLanguage(config), config);
    EXPECT_EQ(language.Current(), kEnglishUS);
  }
  EXPECT_EQ(test::readFile(path), "language=58\n");
}

TEST(Language, StoredValuesOtherThanTheTwoCountAsEnglish) {
  struct Case {
    long stored;
    long read;
  };
  for (const Case& c : {Case{58, 58}, Case{44, 44}, Case{7, 58}, Case{276, 58}, Case{-1, 58}}) {
    test::TempDir dir;
    test::writeFile(dir.file("Marlstone.ini"), "language=" + std::to_string(c.stored) + "\n");
    wxFileConfig config = configIn(dir.file("Marlstone.ini"));
    EXPECT_EQ(ReadLanguage(config), c.read) << c.stored;
  }
}

TEST(Language, MapsToTheToolkitOnlyAtTheLocale) {
  EXPECT_EQ(ToToolkitLanguage(58), wxLANGUAGE_ENGLISH_US);
  EXPECT_EQ(ToToolkitLanguage(44), wxLANGUAGE_CHINESE_SIMPLIFIED);
  // A number that is neither 58 nor 44 falls back to US English, and German falls back to 58 the
  // other way.
  EXPECT_EQ(ToToolkitLanguage(3), wxLANGUAGE_ENGLISH_US);
  EXPECT_EQ(FromToolkitLanguage(wxLANGUAGE_ENGLISH_US), 58);
  EXPECT_EQ(FromToolkitLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED), 44);
  EXPECT_EQ(FromToolkitLanguage(wxLANGUAGE_GERMAN), 58);
}

TEST(Language, ChineseTranslatesThroughTheCatalogAndIsStored) {
  test::TempDir dir;
  test::writeChineseCatalog(dir.path(), test::menuTranslations());
  UserInterfaceLanguage::AddCatalogFolder(dir.path());
  wxFileConfig config = configIn(dir.file("Marlstone.ini"));
  UserInterfaceLanguage language;

  language.Set(kSimplifiedChinese, config);
  EXPECT_EQ(language.Current(), kSimplifiedChinese);
  EXPECT_EQ(ReadLanguage(config), kSimplifiedChinese);
  EXPECT_EQ(wxGetTranslation("&File"), wxString::FromUTF8("文件(&F)"));
  EXPECT_EQ(wxGetTranslation("not in the catalog"), "not in the catalog");

  // Switching back has to drop the Chinese lookup too, so the same key now comes back
  // untranslated.
  language.Set(kEnglishUS, config);
  EXPECT_EQ(wxGetTranslation("&File"), "&File");
  EXPECT_EQ(ReadLanguage(config), kEnglishUS);
}

}  // namespace
}  // namespace marl
