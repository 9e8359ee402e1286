/*
 * Parses the text of a data file into a table of titles, whole-number design values and float
 * traits, and stops at the first fault by throwing a message in the caller's wording. Reading
 * takes two passes: the first splits the text into lines and checks how many values each holds,
 * the second converts tokens column by column. A count fault late in the file is therefore
 * reported before a bad value near its start. The order of environments is followed by one small
 * helper class, used both while reading and on a finished table.
 */
#include "run_support/data_file_reader.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "run_support/program_profile.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// A fixed set of ASCII characters, independent of the locale. Bytes of multi-byte characters never
// match, so a title in UTF-8 stays in one piece.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Whitespace-separated words of text[begin, end).
std::vector<std::string> splitWords(const std::string& text, std::size_t begin, std::size_t end) {
  std::vector<std::string> words;
  std::size_t i = begin;
  while (i < end) {
    while (i < end && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < end && !isBlank(text[i])) ++i;
    // Trailing blanks leave i equal to start, so no empty word is ever added.
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

// The whole token must be consumed, so "12.5kg" fails. "nan", "inf" and overflowing numbers such
// as "1e50" do parse but are refused as not finite. On failure value is left alone.
bool parseTraitValue(const std::string& token, float& value) {
  char* end = nullptr;
  const float parsed = std::strtof(token.c_str(), &end);
  if (end != token.c_str() + token.size() || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

// A token as a message shows it: a long one is cut.
std::string shownToken(const std::string& token) {
  constexpr std::size_t kShown = 40;
  if (token.size() <= kShown) return token;
  // token[cut] is the first byte left out; while it continues a character, the cut moves back to
  // that character's start. For 60 bytes of three-byte characters the cut goes from 40 to 39,
  // which shows 13 whole characters.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(token[cut]) & 0xC0) == 0x80) --cut;  // not inside a UTF-8 character
  return token.substr(0, cut) + "... (" + std::to_string(token.size()) + " bytes)";
}

std::string textOf(const FaultText& text) {
  return chinese() && text.chinese ? programText(text.chinese) : std::string(text.english);
}

// The problem text is filled first and then set into the frame as its {problem} field. Callers
// rely on this never returning: the code after a failed check assumes the value is good.
[[noreturn]] void fail(const DataFileTexts& texts, const std::string& path, const FaultText& problem,
                       std::initializer_list<TextField> fields) {
  throw DataFileError(fillText(textOf(texts.frame), {{"path", path}, {"problem", fillText(textOf(problem), fields)}}));
}

// Follows the environment of each record and fails at the first one out of
// the order 1, 2, 3 ...
class EnvironmentGrouping {
 public:
  // Only references are kept, so the texts and the path must outlive this object.
  EnvironmentGrouping(const DataFileTexts& texts, const std::string& path) : texts_(texts), path_(path) {}
  void add(int record, long long line, int environment) {
    // The number of counts is also the number of the current environment. Environments 1, 1, 2
    // give counts {2, 1}; a 3 straight after the 1s, or a return to 1 after the 2, fails.
    const int previous = static_cast<int>(counts_.size());
    if (environment == previous + 1) {
      counts_.push_back(0);
    } else if (environment != previous || record == 1) {
      // Record 1 needs its own test: previous is then 0, so environment 0 would pass as a repeat
      // and the increment below would touch an empty vector.
      fail(texts_, path_, record == 1 ? texts_.firstEnvironment : texts_.environmentOrder,
           {{"record", std::to_string(record)}, {"environment", std::to_string(environment)},
            {"previous", std::to_string(previous)}, {"path", path_}, {"line", std::to_string(line)}});
    }
    ++counts_.back();
  }
  std::vector<int> counts() && { return std::move(counts_); }

 private:
  const DataFileTexts& texts_;
  const std::string& path_;
  std::vector<int> counts_;
};

}  // namespace

DataTable readDataTable(const std::string& text, const std::string& path, const DataFileLayout& layout) {
  // layout.texts must be set, as it is dereferenced even when the file has no fault.
  const DataFileTexts& texts = *layout.texts;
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
    // Steps over one character only, so "\r\n" yields an extra empty line, which is skipped like
    // any blank one.
    lineStart = lineEnd + 1;
  }
  const int titleCount = static_cast<int>(data.titles.size());
  const int fixedColumns = layout.designColumnCount + layout.trailingColumnCount;
  if (titleCount < fixedColumns)
    fail(texts, path, texts.tooFewTitles,
         {{"titles", std::to_string(titleCount)}, {"designColumns", std::to_string(fixedColumns)}});
  // Cannot be negative after the check above. Five titles with two design columns and one trailing
  // column leave two traits.
  data.traitCount = titleCount - fixedColumns;

  // Every later line that holds a token is one record of one value per title.
  const std::size_t width = static_cast<std::size_t>(titleCount);
  std::vector<std::vector<std::string>> records;
  // The search above did not count lines, so they are counted again here, with "\r\n" as one line
  // end. Two such line ends before the titles put the title line at 3.
  long long lineNumber = 1;
  for (std::size_t line = 0; line < lineStart; ++line)  // the lines before the title line
    if (text[line] == '\n' || (text[line] == '\r' && (line + 1 >= text.size() || text[line + 1] != '\n'))) ++lineNumber;
  std::size_t next = lineEnd;
  while (next < text.size()) {
    next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;  // past the line end
    // Counted before blank lines are skipped, so messages give the line an editor shows.
    ++lineNumber;
    std::size_t end = text.find_first_of("\r\n", next);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> tokens = splitWords(text, next, end);
    next = end;
    if (tokens.empty()) continue;
    if (tokens.size() != width)
      fail(texts, path, texts.lineValueCount,
           {{"path", path}, {"line", std::to_string(lineNumber)}, {"held", std::to_string(tokens.size())},
            {"expected", std::to_string(width)}});
    records.push_back(std::move(tokens));
    data.recordLines.push_back(lineNumber);
  }
  // A layout without fixed columns lets an empty file past the title check; the zero width catches
  // it here.
  if (width == 0 || records.empty()) fail(texts, path, texts.noRecord, {});
  data.recordCount = static_cast<int>(records.size());

  data.design.reserve(static_cast<std::size_t>(data.recordCount) * static_cast<std::size_t>(layout.designColumnCount));
  data.traits.assign(static_cast<std::size_t>(data.traitCount), std::vector<float>(static_cast<std::size_t>(data.recordCount)));
  const bool marksMissing = !layout.missingTrait.empty();
  if (marksMissing) data.missingTrait.assign(static_cast<std::size_t>(data.recordCount), 0);
  EnvironmentGrouping grouping(texts, path);
  for (int r = 1; r <= data.recordCount; ++r) {
    for (int c = 1; c <= titleCount; ++c) {
      const std::string& token = records[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
      // The fields of a message, formed only when a value fails.
      const auto record = [&] { return std::to_string(r); };
      const auto column = [&] { return std::to_string(c); };
      const auto line = [&] { return std::to_string(data.recordLines[static_cast<std::size_t>(r - 1)]); };
      const auto title = [&] { return shownToken(data.titles[static_cast<std::size_t>(c - 1)]); };
      if (c <= layout.designColumnCount) {
        int value = 0;
        if (!parseWholeNumber(token.c_str(), value))
          fail(texts, path, texts.notWholeNumber,
               {{"record", record()}, {"column", column()}, {"title", title()}, {"token", shownToken(token)},
                {"path", path}, {"line", line()}});
        // Columns beyond the list get INT_MIN, which no int is below, so the next test lets them
        // through.
        const int minimum = c <= static_cast<int>(layout.designMinimum.size()) ? layout.designMinimum[static_cast<std::size_t>(c - 1)] : INT_MIN;
        if (value < minimum)
          fail(texts, path, texts.belowMinimum,
               {{"record", record()}, {"column", column()}, {"title", title()}, {"value", std::to_string(value)},
                {"minimum", std::to_string(minimum)}, {"path", path}, {"line", line()}});
        // Runs after the minimum check, so a value that is too small gets that message and not the
        // one about order.
        if (c == layout.environmentColumn) grouping.add(r, data.recordLines[static_cast<std::size_t>(r - 1)], value);
        // Appending in reading order gives the layout designValue relies on: with four design
        // columns, record 2, column 3 lies at index 6.
        data.design.push_back(value);
      } else if (c <= layout.designColumnCount + data.traitCount) {
        float value = 0;
        // Tested before parsing, because a mark such as "." is no number. The flag belongs to the
        // record, not to one trait: its other traits keep their values, and NaN shows which is
        // absent.
        if (marksMissing && token == layout.missingTrait) {
          data.missingTrait[static_cast<std::size_t>(r - 1)] = 1;
          value = std::numeric_limits<float>::quiet_NaN();
        } else if (!parseTraitValue(token, value))
          fail(texts, path, texts.notNumber,
               {{"record", record()}, {"column", column()}, {"title", title()}, {"token", shownToken(token)},
                {"path", path}, {"line", line()}});
        // With two design columns, column 4 goes to index 1, the second trait. Trailing columns
        // reach neither branch, so they count towards the width but are not kept.
        data.traits[static_cast<std::size_t>(c - 1 - layout.designColumnCount)][static_cast<std::size_t>(r - 1)] = value;
      }
    }
  }
  if (layout.environmentColumn > 0) data.environmentCounts = std::move(grouping).counts();
  return data;
}

std::vector<int> groupedEnvironmentCounts(const DataTable& data, int column, const DataFileTexts& texts) {
  EnvironmentGrouping grouping(texts, data.path);
  for (int r = 1; r <= data.recordCount; ++r) {
    const std::size_t at = static_cast<std::size_t>(r - 1);
    grouping.add(r, at < data.recordLines.size() ? data.recordLines[at] : 0, data.designValue(r, column));
  }
  return std::move(grouping).counts();
}

std::vector<float> traitFileFloats(const DataTable& data) {
  std::vector<float> floats;
  floats.reserve(data.traits.size() * (static_cast<std::size_t>(data.recordCount) + 1));
  for (const std::vector<float>& values : data.traits) {
    // The placeholder lets records be addressed from 1: record r of trait t lies at (t - 1) * (n +
    // 1) + r. With three records, trait 2 starts its values at index 5.
    floats.push_back(0.0f);
    floats.insert(floats.end(), values.begin(), values.end());
  }
  return floats;
}

}  // namespace marl
