/*
 * Turns the text of a data file into a table, ending the run with an English or Chinese message
 * when that fails. One function collects the text of an open file; the other passes text, path and
 * layout to the shared reader and converts its fault into the error that stops the program. The
 * table of wordings supplies the texts for those faults, with placeholders in braces for the
 * details.
 */
#include "generators/common/data_table.h"

#include <cstdio>

#include "generators/common/generator_text.h"
#include "run_support/run_error.h"
#include "run_support/stdio_file.h"

namespace marl::gen {

// A record's fault names the file and line it stands on, so that whoever shows
// the message can point the user at it.
#define kOnLine " (line {line} of the data file {path})."
// Both suffixes have to stay macros that expand to string literals, since the compiler joins them
// to the neighbouring literals in the table below.
#define kOnLineChinese " (数据文件 {path} 第 {line} 行)."

// Each entry pairs an English text with a Chinese one that uses the same placeholders, so a
// placeholder added to one belongs in the other too. Designated initializers must keep the order
// in which the struct declares its members.
const DataFileTexts kGeneratorDataTexts{
    .frame = {"{problem}"},
    .tooFewTitles = {"The title line holds {titles} titles; the data need at least {designColumns} design columns.",
                     "标题行只有 {titles} 个标题; 数据至少需要 {designColumns} 个设计列."},
    .noRecord = {"The data file holds no record.", "数据文件中没有记录."},
    .lineValueCount = {"Line {line} of the data file {path} holds {held} values, but its title line names {expected} "
                       "columns (a record is one line).",
                       "数据文件 {path} 第 {line} 行有 {held} 个值, 但标题行有 {expected} 列 (每条记录占一行)."},
    .notWholeNumber = {"Record {record}, column {column} ({title}): \"{token}\" is not a whole number" kOnLine,
                       "第 {record} 条记录, 第 {column} 列 ({title}): \"{token}\" 不是整数" kOnLineChinese},
    .belowMinimum = {"Record {record}, column {column} ({title}): {value} is below {minimum}" kOnLine,
                     "第 {record} 条记录, 第 {column} 列 ({title}): {value} 小于 {minimum}" kOnLineChinese},
    .notNumber = {"Record {record}, column {column} ({title}): \"{token}\" is not a number" kOnLine,
                  "第 {record} 条记录, 第 {column} 列 ({title}): \"{token}\" 不是数值" kOnLineChinese},
    .firstEnvironment = {"Record 1: environment {environment}; records must be grouped by environment in ascending order "
                         "1, 2, 3 ... without gaps, starting with 1" kOnLine,
                         "第 1 条记录: 环境 {environment}; 记录必须按环境 1, 2, 3 ... 升序分组排列, 不能有间断, 并从 1 开始"
                         kOnLineChinese},
    .environmentOrder = {"Record {record}: environment {environment} follows environment {previous}; records must be "
                         "grouped by environment in ascending order 1, 2, 3 ... without gaps" kOnLine,
                         "第 {record} 条记录: 环境 {environment} 跟在环境 {previous} 之后; 记录必须按环境 1, 2, 3 ... "
                         "升序分组排列, 不能有间断" kOnLineChinese},
};
#undef kOnLine
#undef kOnLineChinese

DataTable parseDataTable(const std::string& text, const std::string& path, const DataFileLayout& layout) {
  try {
    return readDataTable(text, path, layout);
  } catch (const DataFileError& fault) {
    // Only DataFileError is translated; other exceptions pass through unchanged. The texts above
    // end without a line break, so it is added here.
    throw RunError(std::string(fault.what()) + "\n");
  }
}

std::string readWholeFile(std::FILE* file, const std::string& path) {
  std::string text;
  if (!readRestOfFile(file, text)) fail("Can't read the data file %s.", "无法读取数据文件 %s.", path.c_str());
  return text;
}

}  // namespace marl::gen
