#pragma once
// The breeder's data file: one title line, then records of design values
// (whole numbers) and trait values (4-byte floats).
//
// Reading is strict: titles are the tokens of the first non-empty line, the
// trait count is the title count less the design columns, every value after
// the title line is a plain whitespace-separated token (a line end is no
// record boundary), a design token must be a whole number and a trait token a
// number. A partial last record, a file without records, and (where the
// layout names an environment column) environments that are not grouped
// 1, 2, 3 ... in ascending order end the run with a message.

#include <cstdio>
#include <string>
#include <vector>

namespace marl::gen {

enum class DesignRule {
  Positive,  // whole number >= 1 (environment, parent, block, ...)
  Whole,     // any whole number (generation code, sex: checked by the model)
};

struct DesignColumn {
  DesignRule rule = DesignRule::Positive;
};

struct DataLayout {
  std::vector<DesignColumn> design;  // in file order
  int environmentColumn = -1;        // 0-based design column grouped 1, 2, 3 ...; -1: none
};

struct DataTable {
  std::vector<std::string> titles;
  int designCount = 0;
  int traitCount = 0;
  long recordCount = 0;
  std::vector<int> design;    // record by record, designCount values each
  std::vector<float> traits;  // record by record, traitCount values each

  // record 1..recordCount; column and trait 0-based
  int designValue(long record, int column) const { return design[(record - 1) * designCount + column]; }
  float traitValue(long record, int trait) const { return traits[(record - 1) * traitCount + trait]; }
};

// Parses the whole text of a data file; ends the run on any fault.
DataTable parseDataTable(const std::string& text, const DataLayout& layout);

// Reads the rest of an open file into a string; ends the run when the read fails.
std::string readWholeFile(std::FILE* file, const std::string& path);

}  // namespace marl::gen
