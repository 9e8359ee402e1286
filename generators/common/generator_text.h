#pragma once
// Message helpers of the generators: the fatal exit with a text in the run's
// language.

#include <cstdio>
#include <string>
#include <string_view>

#include "run_support/text_format.h"

namespace marl::gen {

// Completion lines: the file the results are stored in ("{file}"), and the
// last line.
inline constexpr std::string_view kResultsStoredEnglish = "\n Analysis Is Completed.\n Results Are Stored In File {file}.\n";
inline constexpr std::string_view kResultsStoredChinese = "\n 电脑运算已完毕. \n 分析结果储存在文件{file}中.\n";
inline constexpr std::string_view kCloseScreenEnglish = "\n Please Press Alt+F4 to Close This Screen.\n";
inline constexpr std::string_view kCloseScreenChinese = "\n 请同时输入Alt键和F4键，关掉该运行的窗口。\n";

// Ends the run (RunError) with the English or the Chinese form and a line end
// (the Chinese one in the program's encoding). Both forms take the same
// arguments; the format is encoded before values are put in, so tokens from
// a data file reach the message unchanged.
[[noreturn]] void fail(const char* english, const char* chineseUtf8, ...) __attribute__((format(printf, 1, 3)));

// A model whose level count does not fit its tables.
[[noreturn]] void failTooManyLevels(long long levels);

// Writes text to a stream and flushes it.
void printFlushed(std::FILE* stream, const std::string& text);

}  // namespace marl::gen
