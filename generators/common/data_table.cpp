#include "data_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "generator_text.h"

namespace marl::gen {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// Whitespace-separated tokens of text[from, to).
std::vector<std::string> splitTokens(const std::string& text, size_t from, size_t to) {
  std::vector<std::string> tokens;
  size_t i = from;
  while (i < to) {
    while (i < to && isBlank(text[i])) ++i;
    size_t start = i;
    while (i < to && !isBlank(text[i])) ++i;
    if (i > start) tokens.emplace_back(text, start, i - start);
  }
  return tokens;
}

bool parseWhole(const std::string& token, int& value) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(token.c_str(), &end, 10);
  if (end == token.c_str() || *end != '\0' || errno == ERANGE) return false;
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  value = static_cast<int>(v);
  return true;
}

bool parseNumber(const std::string& token, float& value) {
  errno = 0;
  char* end = nullptr;
  const float v = std::strtof(token.c_str(), &end);
  if (end == token.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

std::string readWholeFile(std::FILE* file, const std::string& path) {
  std::string text;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  if (std::ferror(file)) fail("Can't read the data file %s.", "无法读取数据文件 %s.", path.c_str());
  return text;
}

DataTable parseDataTable(const std::string& text, const DataLayout& layout) {
  DataTable table;
  table.designCount = static_cast<int>(layout.design.size());

  // Titles: the first line that holds a token.
  size_t lineStart = 0;
  size_t lineEnd = 0;
  while (lineStart < text.size()) {
    lineEnd = lineStart;
    while (lineEnd < text.size() && !isLineEnd(text[lineEnd])) ++lineEnd;
    table.titles = splitTokens(text, lineStart, lineEnd);
    if (!table.titles.empty()) break;
    lineStart = lineEnd + 1;
  }
  const int titleCount = static_cast<int>(table.titles.size());
  if (titleCount < table.designCount)
    fail("The title line holds %d titles; the data need at least %d design columns.",
         "标题行只有 %d 个标题; 数据至少需要 %d 个设计列.", titleCount, table.designCount);
  table.traitCount = titleCount - table.designCount;

  const std::vector<std::string> tokens = splitTokens(text, lineEnd, text.size());
  const long recordLength = titleCount;
  const long tokenCount = static_cast<long>(tokens.size());
  if (tokenCount == 0) fail("The data file holds no record.", "数据文件中没有记录.");
  if (tokenCount % recordLength != 0)
    fail("The data file ends inside record %ld: it holds %ld of the record's %ld values.",
         "数据文件在第 %ld 条记录中间结束: 该记录只有 %ld 个值, 应有 %ld 个.", tokenCount / recordLength + 1,
         tokenCount % recordLength, recordLength);
  table.recordCount = tokenCount / recordLength;

  table.design.reserve(static_cast<size_t>(table.recordCount) * table.designCount);
  table.traits.reserve(static_cast<size_t>(table.recordCount) * table.traitCount);
  int previousEnvironment = 0;
  for (long record = 1; record <= table.recordCount; ++record) {
    const std::string* token = &tokens[static_cast<size_t>((record - 1) * recordLength)];
    for (int column = 0; column < table.designCount; ++column, ++token) {
      const char* title = table.titles[column].c_str();
      int value = 0;
      if (!parseWhole(*token, value))
        fail("Record %ld, column %d (%s): \"%s\" is not a whole number.", "第 %ld 条记录, 第 %d 列 (%s): \"%s\" 不是整数.",
             record, column + 1, title, token->c_str());
      if (layout.design[column].rule == DesignRule::Positive && value < 1)
        fail("Record %ld, column %d (%s): %d is below 1.", "第 %ld 条记录, 第 %d 列 (%s): %d 小于 1.", record, column + 1,
             title, value);
      if (column == layout.environmentColumn) {
        if (record == 1 && value != 1)
          fail("Record 1: environment %d; records must be grouped by environment in ascending order 1, 2, 3 ... "
               "without gaps, starting with 1.",
               "第 1 条记录: 环境 %d; 记录必须按环境 1, 2, 3 ... 升序分组排列, 不能有间断, 并从 1 开始.", value);
        if (value != previousEnvironment && value != previousEnvironment + 1)
          fail("Record %ld: environment %d follows environment %d; records must be grouped by environment in "
               "ascending order 1, 2, 3 ... without gaps.",
               "第 %ld 条记录: 环境 %d 跟在环境 %d 之后; 记录必须按环境 1, 2, 3 ... 升序分组排列, 不能有间断.", record, value,
               previousEnvironment);
        previousEnvironment = value;
      }
      table.design.push_back(value);
    }
    for (int trait = 0; trait < table.traitCount; ++trait, ++token) {
      float value = 0;
      if (!parseNumber(*token, value))
        fail("Record %ld, column %d (%s): \"%s\" is not a number.", "第 %ld 条记录, 第 %d 列 (%s): \"%s\" 不是数值.", record,
             table.designCount + trait + 1, table.titles[table.designCount + trait].c_str(), token->c_str());
      table.traits.push_back(value);
    }
  }
  return table;
}

}  // namespace marl::gen
