#pragma once
// The trait column file (".DAT"): for trait t = 1..T, n + 1 little-endian
// floats at byte (t - 1)(n + 1)4, element 0 a placeholder 0.0, elements 1..n
// the values of records 1..n.

#include "engines/common/checked_file.h"
#include "engines/common/data_file.h"

namespace marl {

void writeTraitColumnFile(CheckedFile& file, const DataTable& data);
// Values of trait t (elements 1..n; element 0 as stored).
std::vector<float> readTraitColumn(CheckedFile& file, int recordCount, int trait);

}  // namespace marl
