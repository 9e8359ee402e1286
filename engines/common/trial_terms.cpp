/*
 * Shortens a trial term's name to one letter per factor by cutting the name at the join signs of
 * either encoding.
 */
#include "engines/common/trial_terms.h"

#include <cstddef>
#include <map>

namespace marl {

namespace {

// Where the next join sign starts at or after `start`, and its length.
std::size_t findJoin(const std::string& name, std::size_t start, std::size_t& length) {
  static const std::string joins[] = {"×", "\xA1\xC1"};  // UTF-8, GBK
  std::size_t found = std::string::npos;
  for (const std::string& join : joins) {
    const std::size_t at = name.find(join, start);
    // npos is the largest size_t, so the first hit replaces it and afterwards only an earlier one
    // does; without a hit, length is left untouched.
    if (at < found) {
      found = at;
      length = join.size();
    }
  }
  return found;
}

}  // namespace

std::string trialTermCode(const std::string& name) {
  static const std::map<std::string, std::string> factors{
      {"Var", "G"}, {"Treat", "T"}, {"Year", "Y"}, {"Loc", "L"}, {"Block", "B"}};
  std::string code;
  std::size_t start = 0;
  // Allowing start to equal the size handles an empty name or a trailing join: the last piece is
  // empty and adds no letter.
  while (start <= name.size()) {
    std::size_t length = 0;
    const std::size_t end = findJoin(name, start, length);
    const std::string factor = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const auto found = factors.find(factor);
    code += found != factors.end() ? found->second : factor.substr(0, 1);
    if (end == std::string::npos) break;
    start = end + length;
  }
  return code;
}

}  // namespace marl
