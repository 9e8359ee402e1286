#pragma once
// A message catalog (GNU .mo) written by the tests, so that a language switch
// can be seen without shipping a translation.

#include <map>
#include <string>

namespace marl::test {

// Writes <folder>/zh_CN/LC_MESSAGES/Marlstone.mo with the given UTF-8
// translations; returns its path.
std::string writeChineseCatalog(const std::string& folder, const std::map<std::string, std::string>& translations);

// The translations the window tests use.
const std::map<std::string, std::string>& menuTranslations();

}  // namespace marl::test
