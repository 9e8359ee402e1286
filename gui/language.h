#pragma once
// The user-interface language: the stored configuration value, its mapping to
// the toolkit's language identifiers, and the locale with the message catalog.

#include <wx/config.h>
#include <wx/intl.h>

#include <memory>

namespace marl {

// Values the configuration and the rest of the program reason with.
constexpr long kEnglishUS = 58;
constexpr long kSimplifiedChinese = 44;

// Any value other than the two counts as English (US).
long NormalizeLanguage(long id);
int ToToolkitLanguage(long id);
long FromToolkitLanguage(int toolkitLanguage);

// The report-language flag of the console programs: 0 Chinese for Simplified
// Chinese, 1 English for every other language.
int ReportLanguageFlag(long id);

// The configuration value "language"; 58 when missing.
long ReadLanguage(wxConfigBase& config);
void WriteLanguage(wxConfigBase& config, long id);

struct UserInterfaceLanguage {
  std::unique_ptr<wxLocale> locale;

  // Replaces the locale by one for `id` with the "Marlstone" catalog and
  // stores `id` in the configuration. A language the system cannot set is no
  // error: the catalog still translates.
  void Set(long id, wxConfigBase& config);
  // The language of the current locale (English (US) when there is none).
  long Current() const;
  // Another folder in which catalogs are looked for (<folder>/<lang>/...).
  static void AddCatalogFolder(const wxString& folder);
};

}  // namespace marl
