#pragma once
// The binary trait column file (".DAT"): for each trait in turn, n + 1
// little-endian 4-byte floats, element 0 a placeholder (0) and elements 1..n
// the values of records 1..n. No traits: an empty file.

#include "generators/common/data_table.h"
#include "generators/common/run_files.h"

namespace marl::gen {

// Writes the columns of every trait and closes the file.
void writeTraitFile(OutputFile& output, const DataTable& data);

}  // namespace marl::gen
