#pragma once
// The data file: a title line, then records of design integers and trait values.
//
// Titles are the tokens of the first non-empty line; the trait count is the
// title count less the design columns. Tokens are plain white-space separated
// words and a line end is no record boundary: a record is the next
// design + trait tokens. Every design token must be a whole number (at least
// the column's minimum), every trait token a number; anything else, a partial
// last record or a file without records is an error naming the place.

#include <climits>
#include <string>
#include <vector>

namespace marl {

struct DataLayout {
  int designColumnCount = 0;
  // Smallest value of design column c (index c - 1); columns past the end of
  // the list take any whole number.
  std::vector<int> designMinimum;
};

// Agronomy, seed and animal data: environment, female and male parent at
// least 1, generation code at least 0, block at least 1, further columns
// (the animals' sex) any whole number.
DataLayout breedingDataLayout(int designColumnCount);

struct DataTable {
  std::string path;
  std::vector<std::string> titles;  // design titles first, then one per trait
  int designColumnCount = 0;
  int traitCount = 0;
  int recordCount = 0;
  std::vector<std::vector<int>> design;   // design[r - 1][c - 1]
  std::vector<std::vector<float>> traits;  // traits[t - 1][r - 1]

  const std::string& traitTitle(int t) const { return titles[static_cast<std::size_t>(designColumnCount + t - 1)]; }
  int designValue(int record, int column) const {
    return design[static_cast<std::size_t>(record - 1)][static_cast<std::size_t>(column - 1)];
  }
};

DataTable parseDataFile(const std::string& text, const std::string& path, const DataLayout& layout);

// Records grouped by the environment in design column 1, in ascending order
// 1, 2, 3 ... without gaps; returns the record count of each environment
// (index e - 1). Any other order is an error.
std::vector<int> groupedEnvironmentCounts(const DataTable& data);

// A trait left out of an analysis: all its values are zero (the sum of their
// absolute values is at most 5e-4).
bool isAllZeroTrait(const std::vector<float>& values);

// Mean of the values of each environment, the records grouped by environment
// with the given counts; an environment without records has mean 0.
std::vector<float> environmentMeans(const std::vector<float>& values, const std::vector<int>& environmentCounts);

}  // namespace marl
