/*
 * Translates between the stored language number, the toolkit's identifier and the report flag, and
 * swaps the program's locale. A value that is not Simplified Chinese ends up as English in each
 * mapping.
 */
#include "language.h"

#include <wx/log.h>
#include <wx/translation.h>

namespace marl {
namespace {
constexpr const char* kLanguageKey = "language";
constexpr const char* kCatalogName = "Marlstone";
}  // namespace

long NormalizeLanguage(long id) { return id == kSimplifiedChinese ? kSimplifiedChinese : kEnglishUS; }

int ToToolkitLanguage(long id) {
  return NormalizeLanguage(id) == kSimplifiedChinese ? wxLANGUAGE_CHINESE_SIMPLIFIED : wxLANGUAGE_ENGLISH_US;
}

long FromToolkitLanguage(int toolkitLanguage) {
  return toolkitLanguage == wxLANGUAGE_CHINESE_SIMPLIFIED ? kSimplifiedChinese : kEnglishUS;
}

int ReportLanguageFlag(long id) { return id == kSimplifiedChinese ? 0 : 1; }

long ReadLanguage(wxConfigBase& config) { return NormalizeLanguage(config.ReadLong(kLanguageKey, kEnglishUS)); }

void WriteLanguage(wxConfigBase& config, long id) {
  config.Write(kLanguageKey, id);
  // Written out at once instead of when the configuration object is destroyed.
  config.Flush();
}

void UserInterfaceLanguage::Set(long id, wxConfigBase& config) {
  // The old locale goes first: the destructor of wxLocale restores the locale before it, which
  // would undo a new one already set.
  locale.reset();
  locale = std::make_unique<wxLocale>();
  {
    // A locale the system lacks must not bring up a box.
    wxLogNull quiet;
    locale->Init(ToToolkitLanguage(id), wxLOCALE_LOAD_DEFAULT);
    locale->AddCatalog(kCatalogName);
  }
  // Stores the normalized value: an id of 7 is saved as 58.
  WriteLanguage(config, NormalizeLanguage(id));
}

long UserInterfaceLanguage::Current() const {
  return locale ? FromToolkitLanguage(locale->GetLanguage()) : kEnglishUS;
}

void UserInterfaceLanguage::AddCatalogFolder(const wxString& folder) {
  // Catalogs are looked up when they are added, so a folder has to be registered before Set.
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
}

}  // namespace marl
