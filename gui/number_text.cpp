/*
 * Reads numbers from text through std::from_chars, which ignores the locale and neither skips
 * blanks nor takes a leading plus. ParseWholeInt accepts only a complete number, so a blank at
 * either end gives nothing. The two Leading functions share numberStart and ignore what follows
 * the number: "12 kg" reads as 12.
 */
#include "number_text.h"

#include <charconv>
#include <string>

namespace marl {
namespace {

// The text from its first non-blank character, without a leading '+' before
// a digit (std::from_chars takes only '-').
std::string numberStart(const wxString& text) {
  std::string s = text.utf8_string();
  const size_t first = s.find_first_not_of(" \t");
  s.erase(0, first == std::string::npos ? s.size() : first);
  // A second sign keeps the plus: "+-5" stays as it is and reads as 0, while "+.5" becomes ".5".
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.erase(0, 1);
  return s;
}

}  // namespace

std::optional<int> ParseWholeInt(const wxString& text) {
  std::string s = text.utf8_string();
  if (s.size() > 1 && s[0] == '+' && s[1] >= '0' && s[1] <= '9') s.erase(0, 1);
  int value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value, 10);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

int LeadingInt(const wxString& text) {
  const std::string s = numberStart(text);
  int value = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), value, 10).ec != std::errc()) return 0;
  return value;
}

float LeadingFloat(const wxString& text) {
  const std::string s = numberStart(text);
  float value = 0;
  if (std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general).ec != std::errc()) return 0;
  return value;
}

}  // namespace marl
