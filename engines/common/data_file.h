#pragma once
// The data file as the engines read it: the shared strict reader
// (data_file_reader.h) with the engines' texts, which throw RunError.

#include <string>
#include <vector>

#include "engines/common/checked_file.h"
#include "engines/common/model_file.h"
#include "run_support/data_file_reader.h"

namespace marl {

// Agronomy, seed and animal data: environment, female and male parent at
// least 1, generation code at least 0, block at least 1, further columns
// (the animals' sex) any whole number. Environments are checked by
// groupedEnvironmentCounts, after the whole file is read.
DataFileLayout breedingDataLayout(int designColumnCount);

DataTable parseDataFile(const std::string& text, const std::string& path, const DataFileLayout& layout);

// Records grouped by the environment in design column 1, in ascending order
// 1, 2, 3 ... without gaps; returns the record count of each environment
// (index e - 1). Any other order is an error.
std::vector<int> groupedEnvironmentCounts(const DataTable& data);

// How an engine words a data file that does not fit its model file; fields
// {data} {model} (the paths), {dataRecords} {modelRecords}.
struct DataFitTexts {
  const char* recordCount;   // the record counts differ
  const char* environments;  // the records per environment differ
};

// Reads the rest of `dataFile` with the breeding layout of the model's design
// columns, closes it, and checks that it holds the model's records in the
// model's environments; a mismatch throws the engine's text.
DataTable readModelData(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts);

// Reads the rest of the QTL table `tableFile` (the design columns of the
// model, the traits, and the row end ";" that follows every record, one
// title more than columns of values), closes it, and checks that it holds
// the model's records.
DataTable readQtlTable(CheckedFile& tableFile, const ModelFile& model, const DataFitTexts& texts);

// A trait left out of an analysis: all its values are zero (the sum of their
// absolute values is at most 5e-4).
bool isAllZeroTrait(const std::vector<float>& values);

// Whether an engine analyses a trait. A trait whose values are all zero, or
// that is the same in every record of each environment (nothing varies once
// the environment means are removed), is left out with a notice; its records
// keep their places as zero records.
enum class TraitCheck { Analysed, AllZero, Constant };
TraitCheck checkTrait(const std::vector<float>& values, const std::vector<int>& environmentCounts);
// The same with the records of each fixed level listed (ModelFile::fixedLevelRecords).
TraitCheck checkTrait(const std::vector<float>& values, const std::vector<std::vector<int>>& levelRecords);
// The one-line notice of a trait left out ("" for an analysed one).
std::string traitNotice(TraitCheck check, int trait, const std::string& title);

// Ends the run (RunError) unless every value of a trait is a finite number;
// the message names the trait and the file.
void requireFiniteTrait(const std::vector<float>& values, int trait, const std::string& path);

// Mean of the values of each environment, the records grouped by environment
// with the given counts; an environment without records has mean 0.
std::vector<float> environmentMeans(const std::vector<float>& values, const std::vector<int>& environmentCounts);
// Mean of the values at the listed records (1-based) of each fixed level.
std::vector<float> fixedLevelMeans(const std::vector<float>& values, const std::vector<std::vector<int>>& levelRecords);

// Regional-trial data: every design column a whole number of at least 1, the
// model's record count.
DataTable readTrialData(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts);

// The titles of regional-trial data whose values the engine takes from the
// trait file: the tokens of the first non-empty line, the model's design
// columns and then one title per trait of the model (the data may hold
// more). Closes the file; fewer titles than that throw RunError.
DataTable readTrialTitles(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts);

}  // namespace marl
