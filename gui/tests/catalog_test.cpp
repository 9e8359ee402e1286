// The Simplified Chinese catalog: every translatable text of the sources has
// its translation (the check fails on a new text without one), the catalog
// compiles clean, and the build's compiled copy translates what the windows
// show while the texts that stay English have no entry.

#include <gtest/gtest.h>
#include <wx/translation.h>

#include <filesystem>

#include "tests/support/process_runner.h"

namespace marl {
namespace {

// Both paths to the tree come from macros set by the build, so the tests do not depend on the
// folder they are started in.
const std::string kSourceDir = std::string(MARL_SOURCE_DIR) + "/gui";
const std::string kCatalog = kSourceDir + "/po/zh_CN.po";

// Runs the check script through the shell, so the script needs no execute permission. The catalog
// is the first argument and the sources follow; the result carries the exit code and the error
// text that names what is missing.
test::ProcessResult checkCatalog(const std::string& catalog, const std::vector<std::string>& sources) {
  std::vector<std::string> argv = {"/bin/sh", kSourceDir + "/po/check_catalog.sh", catalog};
  argv.insert(argv.end(), sources.begin(), sources.end());
  return test::runProcess(argv);
}

TEST(Catalog, EveryTextOfTheSourcesHasATranslation) {
  std::vector<std::string> sources;
  // The walk does not go into subfolders: only sources directly in the gui folder are checked, and
  // the test sources with their made-up texts stay out.
  for (const auto& entry : std::filesystem::directory_iterator(kSourceDir)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".cpp" || extension == ".h") sources.push_back(entry.path().string());
  }
  // With no sources the check would have nothing to complain about, so a wrong folder must not
  // pass for a clean result.
  ASSERT_GT(sources.size(), 20u);
  const test::ProcessResult result = checkCatalog(kCatalog, sources);
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

struct CheckCase {
  const char* what;
  const char* source;   // a fixture source
  const char* catalog;  // entries after the header; empty: the real catalog
  int exitCode;
  const char* named;  // a text the check must name
};

// Google Test finds this function through the namespace of CheckCase, so the two have to stay
// together. Without it, a failure would print the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.what; }

// The entry with the empty text is the header of a catalog and gives its character set and plural
// rule. It ends with a blank line, so the entries of a case can be added straight after it.
const char kHeader[] =
    "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: Marlstone\\n\"\n\"PO-Revision-Date: 2025-06-01 12:00+0800\\n\"\n"
    "\"Last-Translator: Marlstone\\n\"\n\"Language-Team: Marlstone\\n\"\n\"Language: zh_CN\\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n\"Plural-Forms: nplurals=1; plural=0;\\n\"\n\n";

class CatalogCheckTest : public ::testing::TestWithParam<CheckCase> {};

// Writes the source of the case to a file and checks it against either the real catalog or a small
// one made of the header and the entries of the case.
TEST_P(CatalogCheckTest, FailsOnWhatWouldShipUntranslated) {
  const CheckCase& c = GetParam();
  test::TempDir dir;
  test::writeFile(dir.file("fixture.cpp"), c.source);
  std::string catalog = kCatalog;
  if (*c.catalog) {
    catalog = dir.file("fixture.po");
    test::writeFile(catalog, std::string(kHeader) + c.catalog);
  }
  const test::ProcessResult result = checkCatalog(catalog, {dir.file("fixture.cpp")});
  EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
  // An empty name means that only the exit code counts, as for the broken format. Otherwise the
  // text is looked for with its quotes, so a longer text that merely contains it does not match.
  if (*c.named) {
    EXPECT_NE(result.err.find(std::string("\"") + c.named + "\""), std::string::npos) << result.err;
  }
}

// The known texts must pass with 0, so that the failures of the others mean something. The next
// three use the real catalog with texts it does not have. The last three bring their own: a fuzzy
// entry counts as untranslated, an empty "Cancel" fails although the source never uses it, and
// "%s" may not stand for "%d". The names become test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, CatalogCheckTest,
    ::testing::Values(
        CheckCase{"knownTexts", "wxString f(int n) { return _(\"Error\") + wxPLURAL(\"%u of which is discarded.\", "
                                "\"%u of which are discarded.\", n); }\n",
                  "", 0, ""},
        CheckCase{"aNewText", "wxString f() { return _(\"Error\") + _(\"Save the report\"); }\n", "", 1,
                  "Save the report"},
        CheckCase{"aNewPlural", "wxString f(int n) { return wxPLURAL(\"%d new trait\", \"%d new traits\", n); }\n", "",
                  1, "%d new trait"},
        CheckCase{"aNewMenuTableText", "const char* kLabel = wxTRANSLATE(\"Fish\");\n", "", 1, "Fish"},
        CheckCase{"aFuzzyEntry", "wxString f() { return _(\"Run\"); }\n", "#, fuzzy\nmsgid \"Run\"\nmsgstr \"\"\n", 1,
                  "Run"},
        CheckCase{"anEmptyEntryNoSourceUses", "wxString f() { return _(\"Run\"); }\n",
                  "msgid \"Run\"\nmsgstr \"x\"\n\nmsgid \"Cancel\"\nmsgstr \"\"\n", 1, "Cancel"},
        CheckCase{"aBrokenFormat", "wxString f() { return _(\"Contrast %d\"); }\n",
                  "#, c-format\nmsgid \"Contrast %d\"\nmsgstr \"%s\"\n", 1, ""}),
    [](const auto& info) { return std::string(info.param.what); });

// The copy the build compiled beside the program.
class BuiltCatalog : public ::testing::Test {
 protected:
  // Loads the compiled catalog once for all tests of the suite. The object is not installed as the
  // global translations, so the messages of wxWidgets and of other tests keep their language.
  static void SetUpTestSuite() {
    translations = new wxTranslations;
    translations->SetLanguage(wxLANGUAGE_CHINESE_SIMPLIFIED);
    auto* loader = new wxFileTranslationsLoader;
    // The translations object takes over the loader and deletes it with itself.
    translations->SetLoader(loader);
    // The folder has to be registered before the catalog is added, since the search happens in
    // that call.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(MARL_BIN_DIR) + "/locale");
    ASSERT_TRUE(translations->AddCatalog("Marlstone"));
  }
  static void TearDownTestSuite() { delete translations; }
  // A text without an entry gives an empty string, so a missing translation fails an ordinary
  // comparison instead of reading through a null pointer.
  static std::string zh(const char* english) {
    const wxString* text = translations->GetTranslatedString(english);
    return text ? text->utf8_string() : std::string();
  }
  static wxTranslations* translations;
};
wxTranslations* BuiltCatalog::translations = nullptr;

// The texts must match the sources to the last character, blanks and tabs included, because the
// English text is the key of the lookup.
TEST_F(BuiltCatalog, TranslatesMenusDialogsBoxesAndTheSummary) {
  EXPECT_EQ(zh("&File"), "文件(&F)");
  EXPECT_EQ(zh("&Method"), "方法(&M)");
  EXPECT_EQ(zh("&Preferences"), "首选项(&P)");
  EXPECT_EQ(zh("&Open\tCtrl-O"), "打开(&O)\tCtrl-O");  // the shortcut stays
  EXPECT_EQ(zh("Agronomy AD Model"), "农艺 AD 模型");
  EXPECT_EQ(zh("Error"), "错误");
  EXPECT_EQ(zh("%s exited with code %d."), "%s 已退出，退出代码为 %d。");
  EXPECT_EQ(zh("This file is generated as: "), "本文件保存为：");
  // One form for every count.
  for (unsigned n : {0u, 1u, 2u, 40u}) {
    // The count selects the plural form, and 0, 1, 2 and 40 must all lead to the same text. It is
    // not put into the text: "%u" is still there for the caller to format.
    const wxString* records = translations->GetTranslatedString("There is %u record in the data file, ", n);
    ASSERT_NE(records, nullptr) << n;
    EXPECT_EQ(records->utf8_string(), "数据文件中共有 %u 条记录，");
  }
}

// The lookup is called directly here because zh() gives the same empty string for a missing entry
// and an empty one, and only a missing entry is right.
TEST_F(BuiltCatalog, TheTextsThatStayEnglishHaveNoEntry) {
  for (const char* text : {"A", "AD", "AD+AA", "GoCGm(2n)", "TreatR", "AUP", "LUP", "Step", "Final", "Ge Var", "-1", "1",
                           "0"})
    EXPECT_EQ(translations->GetTranslatedString(text), nullptr) << text;
}

}  // namespace
}  // namespace marl
