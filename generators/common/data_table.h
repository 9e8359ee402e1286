#pragma once
// The breeder's data file as the generators read it: the shared strict reader
// (data_file_reader.h) with the generators' texts, which end the run.

#include <cstdio>
#include <string>

#include "run_support/data_file_reader.h"

namespace marl::gen {

// The generators' wording of the data file faults.
extern const DataFileTexts kGeneratorDataTexts;

// Parses the whole text of a data file; ends the run on any fault.
DataTable parseDataTable(const std::string& text, const std::string& path, const DataFileLayout& layout);

// Reads the rest of an open file into a string; ends the run when the read fails.
std::string readWholeFile(std::FILE* file, const std::string& path);

}  // namespace marl::gen
