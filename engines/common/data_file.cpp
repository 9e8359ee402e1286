#include "data_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "engine_error.h"

namespace marl {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::vector<std::string> splitWords(const std::string& text, std::size_t begin, std::size_t end) {
  std::vector<std::string> words;
  std::size_t i = begin;
  while (i < end) {
    while (i < end && isSpace(text[i])) ++i;
    const std::size_t start = i;
    while (i < end && !isSpace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

bool parseWholeNumber(const std::string& token, int& value) {
  std::size_t i = (token[0] == '+' || token[0] == '-') ? 1 : 0;
  if (i == token.size()) return false;
  for (std::size_t k = i; k < token.size(); ++k)
    if (token[k] < '0' || token[k] > '9') return false;
  errno = 0;
  const long parsed = std::strtol(token.c_str(), nullptr, 10);
  if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

bool parseTraitValue(const std::string& token, float& value) {
  errno = 0;
  char* end = nullptr;
  const double parsed = std::strtod(token.c_str(), &end);
  if (end != token.c_str() + token.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
  value = static_cast<float>(parsed);
  return std::isfinite(value);
}

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
  throw EngineError(formatText("The data file %s is not usable: %s. Quit Analysis! \n", path.c_str(), problem.c_str()));
}

}  // namespace

DataLayout breedingDataLayout(int designColumnCount) { return {designColumnCount, {1, 1, 1, 0, 1}}; }

DataTable parseDataFile(const std::string& text, const std::string& path, const DataLayout& layout) {
  DataTable data;
  data.path = path;
  data.designColumnCount = layout.designColumnCount;

  // The first line that holds a token is the title line.
  std::size_t lineStart = 0;
  std::size_t lineEnd = 0;
  while (lineStart < text.size()) {
    lineEnd = text.find_first_of("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    data.titles = splitWords(text, lineStart, lineEnd);
    if (!data.titles.empty()) break;
    lineStart = lineEnd + 1;
  }
  const int titleCount = static_cast<int>(data.titles.size());
  if (titleCount < layout.designColumnCount)
    fail(path, formatText("its title line holds %d titles, fewer than the %d design columns", titleCount, layout.designColumnCount));
  data.traitCount = titleCount - layout.designColumnCount;

  const std::vector<std::string> tokens = splitWords(text, lineEnd, text.size());
  const std::size_t width = static_cast<std::size_t>(titleCount);
  if (width == 0 || tokens.empty()) fail(path, "it holds no record");
  if (tokens.size() % width != 0)
    fail(path, formatText("its last record is incomplete (%d values after %d whole records)", static_cast<int>(tokens.size() % width),
                          static_cast<int>(tokens.size() / width)));
  data.recordCount = static_cast<int>(tokens.size() / width);

  data.design.assign(static_cast<std::size_t>(data.recordCount), std::vector<int>(static_cast<std::size_t>(layout.designColumnCount)));
  data.traits.assign(static_cast<std::size_t>(data.traitCount), std::vector<float>(static_cast<std::size_t>(data.recordCount)));
  for (int r = 0; r < data.recordCount; ++r) {
    for (int c = 0; c < titleCount; ++c) {
      const std::string& token = tokens[static_cast<std::size_t>(r) * width + static_cast<std::size_t>(c)];
      const std::string place = formatText("record %d, column %d (%s)", r + 1, c + 1, data.titles[static_cast<std::size_t>(c)].c_str());
      if (c < layout.designColumnCount) {
        int value = 0;
        if (!parseWholeNumber(token, value)) fail(path, formatText("%s holds \"%s\", not a whole number", place.c_str(), token.c_str()));
        const int minimum = c < static_cast<int>(layout.designMinimum.size()) ? layout.designMinimum[static_cast<std::size_t>(c)] : INT_MIN;
        if (value < minimum) fail(path, formatText("%s holds %d, less than %d", place.c_str(), value, minimum));
        data.design[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = value;
      } else {
        float value = 0;
        if (!parseTraitValue(token, value)) fail(path, formatText("%s holds \"%s\", not a number", place.c_str(), token.c_str()));
        data.traits[static_cast<std::size_t>(c - layout.designColumnCount)][static_cast<std::size_t>(r)] = value;
      }
    }
  }
  return data;
}

std::vector<int> groupedEnvironmentCounts(const DataTable& data) {
  std::vector<int> counts;
  for (int r = 1; r <= data.recordCount; ++r) {
    const int env = data.designValue(r, 1);
    const int current = static_cast<int>(counts.size());
    if (env == current + 1) {
      counts.push_back(0);
    } else if (env != current) {
      fail(data.path, formatText("records must come grouped by environment in ascending order 1, 2, 3 without gaps, "
                                 "and record %d has environment %d after environment %d",
                                 r, env, current));
    }
    ++counts.back();
  }
  return counts;
}

bool isAllZeroTrait(const std::vector<float>& values) {
  double absoluteSum = 0;
  for (const float v : values) absoluteSum += std::fabs(v);
  return absoluteSum <= 5e-4;
}

std::vector<float> environmentMeans(const std::vector<float>& values, const std::vector<int>& environmentCounts) {
  std::vector<float> means;
  std::size_t next = 0;
  for (const int count : environmentCounts) {
    float sum = 0.0f;
    for (int k = 0; k < count && next < values.size(); ++k) sum += values[next++];
    means.push_back(count > 0 ? sum / static_cast<float>(count) : 0.0f);
  }
  return means;
}

}  // namespace marl
