/*
 * Builds the whole conditional data file as one string, the title line first and then a line per
 * record. Titles and values walk the same column list in the same order, so a number stands under
 * the title of its pair; a change to one loop needs the same change in the other.
 */
#include "engines/conditional/conditional_file.h"

#include "engines/common/engine_run.h"
#include "run_support/text_format.h"

namespace marl {

std::string conditionalFileText(const ConditionalFileForm& form, const DataTable& data, int columnZero,
                                const std::vector<ConditionalColumn>& columns) {
  const std::string titleEnd = form.titleSeparator;
  const std::string valueEnd = form.valueSeparator;
  std::string text;
  if (form.fixedDesignTitles) {
    text += form.fixedDesignTitles;
    if (form.sexTitle && data.designColumnCount > 5) text += form.sexTitle;
  } else {
    for (int c = 0; c < data.designColumnCount; ++c) text += reportName(data.titles[static_cast<std::size_t>(c)]) + titleEnd;
  }
  // The titles in one encoding, whatever the data file held them in.
  const auto title = [&](int trait) { return reportName(data.traitTitle(trait)); };
  text += title(columnZero) + titleEnd;
  for (const ConditionalColumn& column : columns) text += title(column.conditioned) + "|" + title(column.conditioning) + titleEnd;
  text += form.lineEnd;

  // Trait numbers count from 1 and the traits vector from 0, hence the shift. Records shift
  // likewise in zero, while column.values is read from index 1 directly.
  const std::vector<float>& zero = data.traits[static_cast<std::size_t>(columnZero - 1)];
  for (int r = 1; r <= data.recordCount; ++r) {
    for (int c = 1; c <= data.designColumnCount; ++c) text += std::to_string(data.designValue(r, c)) + valueEnd;
    text += formatText("%g", static_cast<double>(zero[static_cast<std::size_t>(r - 1)])) + valueEnd;
    for (const ConditionalColumn& column : columns)
      text += formatText("%g", static_cast<double>(column.values[r])) + valueEnd;
    text += form.lineEnd;
  }
  return text;
}

}  // namespace marl
