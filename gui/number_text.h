#pragma once
// Numbers read from text the user typed or the data file holds, in the C
// notation whatever the locale. Every function gives a defined value.

#include <wx/string.h>

#include <optional>

namespace marl {

// The whole text as a base-10 int: optional sign, then digits, within the
// 32-bit range; nothing otherwise.
std::optional<int> ParseWholeInt(const wxString& text);

// The leading integer of the text (after blanks), or 0 when it starts with
// none or it lies outside the 32-bit range.
int LeadingInt(const wxString& text);

// The leading decimal number of the text (after blanks), or 0.
float LeadingFloat(const wxString& text);

}  // namespace marl
