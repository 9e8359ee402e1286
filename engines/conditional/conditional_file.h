#pragma once
// The conditional data file (".COS" by step, ".COF" on the final trait): the
// table a conditional engine writes, in the shape of a data file so that the
// later engines of a chain read it as their data. A title line, then one line
// per record: its design values, the trait of column 0 unchanged and the
// conditional value B|A of every analysed pair. A pair left out has neither
// title nor column; readers count the trait columns from the title line.
//
// Every title and value is followed by its separator, the last of a line too.
// The six conditional engines write it in six forms (ConditionalFileForm).

#include <string>
#include <vector>

#include "run_support/arrays.h"
#include "run_support/data_file_reader.h"

namespace marl {

struct ConditionalFileForm {
  // The design titles: this fixed text, or (nullptr) the data's own design
  // titles, each followed by titleSeparator.
  const char* fixedDesignTitles = nullptr;
  const char* sexTitle = nullptr;  // after the fixed titles when the data have more than five design columns
  const char* titleSeparator;      // after the trait titles ("%s", "%s|%s")
  const char* valueSeparator;      // after the design values ("%d") and the trait values ("%g")
  const char* lineEnd;
};

inline constexpr ConditionalFileForm kCondit0File{
    .fixedDesignTitles = "Year  Female  Male  Cross  Block  ", .titleSeparator = " ", .valueSeparator = "  ", .lineEnd = "\n"};
inline constexpr ConditionalFileForm kCondit1File{.fixedDesignTitles = "Year\tFemale\tMale\tCross\tBlock\t",
                                                  .sexTitle = "Sex  ",
                                                  .titleSeparator = "\t",
                                                  .valueSeparator = "\t",
                                                  .lineEnd = "\n"};
inline constexpr ConditionalFileForm kCondit1FFile{.fixedDesignTitles = "Year  Female  Male  Cross  Block  ",
                                                   .sexTitle = "Sex  ",
                                                   .titleSeparator = " ",
                                                   .valueSeparator = "  ",
                                                   .lineEnd = "\n"};
inline constexpr ConditionalFileForm kLocuscond1File{.titleSeparator = "\t", .valueSeparator = "\t", .lineEnd = "  ;\n"};
inline constexpr ConditionalFileForm kLocuscond1FFile{.titleSeparator = " ", .valueSeparator = "  ", .lineEnd = " ;\n"};

// One analysed pair: B conditioned on A (trait numbers 1..T) and its values
// of records 1..n.
struct ConditionalColumn {
  int conditioned = 0;   // B
  int conditioning = 0;  // A
  FloatVector1 values;   // 1..n
};

// The file's text: the data's design values, trait `columnZero` of the data
// unchanged, then the columns in their order.
std::string conditionalFileText(const ConditionalFileForm& form, const DataTable& data, int columnZero,
                                const std::vector<ConditionalColumn>& columns);

}  // namespace marl
