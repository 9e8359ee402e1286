#pragma once
// The most levels a term may have, by the size of the data.
//
// A term's level count follows a number of the data: the largest parent
// number (parent, pair and genotype terms), the crossing ranges (pairs of a
// factorial), the largest block of each environment (the block term), times
// the environments for an interaction term. A record loads at most three
// levels of a term, so a term of far more levels than records is nearly all
// empty columns and the sign of a mistyped number; it would only cost memory
// and time. A term may have 100 levels per record, and a million levels
// whatever the record count, so that small files with sparse parent numbers
// still run; never more than an int can number.

#include <string_view>

#include "run_support/data_file_reader.h"

namespace marl::gen {

inline constexpr long long kLevelsPerRecord = 100;
inline constexpr long long kLevelsAlwaysAllowed = 1'000'000;

long long levelLimit(long records);

// A value of the data file: record and design column, 1-based.
struct DataCell {
  int record = 0;
  int column = 0;
};

// Ends the run when `levels`, the level count that the value in `source`
// gives term `term`, is above the limit of the data; the message names the
// record, the column and the value.
void checkLevelCount(const DataTable& data, DataCell source, std::string_view term, long long levels);

}  // namespace marl::gen
