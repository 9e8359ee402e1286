#pragma once
// The breeder's data file, read the same way by the generators and the
// engines: a title line, then records of design values (whole numbers) and
// trait values.
//
// Titles are the tokens of the first non-empty line; the trait count is the
// title count less the design columns (and less the trailing columns of a
// layout that has them). Every value after the title line is a plain
// whitespace-separated token, and a record is one line: every line after the
// title line that holds a token is a record and must hold exactly one value
// per title, so a value missing or left over on one line never shifts the
// records after it. A design token must be a
// whole number (at least the column's minimum), a trait token a finite number
// (or the layout's missing-value mark), a trailing token anything. A
// title line with fewer titles than design columns, a file without records, a
// line with another count of values and (where the layout asks) environments that are not
// grouped 1, 2, 3 ... in ascending order throw DataFileError. Nothing has a
// fixed limit.
//
// The program families word these faults differently; each passes its texts
// in the layout.

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

namespace marl {

// A fault text in English and, where the family has one, Chinese (UTF-8; in
// the program's encoding when shown). Values go in as "{name}" fields.
struct FaultText {
  const char* english = "";
  const char* chinese = nullptr;  // nullptr: the English text in both languages
};

struct DataFileTexts {
  FaultText frame;             // every message: {path} {problem}
  FaultText tooFewTitles;      // {titles} {designColumns} (with the trailing columns)
  FaultText noRecord;
  FaultText lineValueCount;    // {path} {line} (counted from 1, the title line too) {held} {expected}
  // Tokens and titles longer than a message can show are cut ("..."). The
  // texts of one record may also name its {path} and {line}.
  FaultText notWholeNumber;    // {record} {column} {title} {token}
  FaultText belowMinimum;      // {record} {column} {title} {value} {minimum}
  FaultText notNumber;         // {record} {column} {title} {token}
  FaultText firstEnvironment;  // record 1 is not environment 1: {record} {environment} {previous}
  FaultText environmentOrder;  // a later record: {record} {environment} {previous}
};

struct DataFileLayout {
  int designColumnCount = 0;
  // Smallest value of design column c (index c - 1); columns past the end of
  // the list take any whole number.
  std::vector<int> designMinimum;
  // Design column (1-based) whose records must come grouped 1, 2, 3 ...,
  // checked record by record while reading; 0: not checked while reading.
  int environmentColumn = 0;
  // Columns after the traits, one title each: any token, not kept.
  int trailingColumnCount = 0;
  const DataFileTexts* texts = nullptr;
  // A trait token that marks a missing value (QTL data: "."); empty: none.
  std::string missingTrait;
};

class DataFileError : public std::runtime_error {
 public:
  explicit DataFileError(const std::string& text) : std::runtime_error(text) {}
};

struct DataTable {
  std::string path;
  std::vector<std::string> titles;  // design titles first, then one per trait
  int designColumnCount = 0;
  int traitCount = 0;
  int recordCount = 0;
  std::vector<int> design;                 // record by record, designColumnCount values each
  std::vector<std::vector<float>> traits;  // traits[t - 1][r - 1]
  std::vector<int> environmentCounts;      // records of environment e at e - 1, when checked while reading
  std::vector<char> missingTrait;          // record r lacks a trait value at r - 1 (value NaN); layouts with a mark
  std::vector<long long> recordLines;      // the file's line of record r at r - 1, for messages

  const std::string& traitTitle(int t) const { return titles[static_cast<std::size_t>(designColumnCount + t - 1)]; }
  // record 1..recordCount, column 1..designColumnCount
  int designValue(int record, int column) const {
    return design[static_cast<std::size_t>(record - 1) * static_cast<std::size_t>(designColumnCount) +
                  static_cast<std::size_t>(column - 1)];
  }
};

DataTable readDataTable(const std::string& text, const std::string& path, const DataFileLayout& layout);

// The record count of each environment (index e - 1) of a table whose records
// come grouped by the environment in design column `column`, in ascending
// order 1, 2, 3 ... without gaps; any other order throws DataFileError.
std::vector<int> groupedEnvironmentCounts(const DataTable& data, int column, const DataFileTexts& texts);

// The trait file (".DAT") of a table: for each trait in turn a placeholder
// 0.0, then its values of records 1..n; no traits, no floats.
std::vector<float> traitFileFloats(const DataTable& data);

}  // namespace marl
