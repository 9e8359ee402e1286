/*
 * Turns the text of an open data file into a DataTable that agrees with its model file, and does
 * the per-trait checks and means on its values. The value readers take the rest of the file, parse
 * it through parseDataFile, close it and only then compare it with the model; readTrialTitles
 * takes the title line alone. A DataFileError from the reader is rethrown as RunError. The trait
 * functions use record numbers from 1 on vectors indexed from 0, and the forms that take
 * environment counts first expand them into record lists.
 */
#include "engines/common/data_file.h"

#include <algorithm>
#include <cmath>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Two entries of the table below share this sentence, so both environment faults are worded alike.
constexpr const char* kEnvironmentOrder =
    "records must come grouped by environment in ascending order 1, 2, 3 without gaps, and record {record} has "
    "environment {environment} after environment {previous}";

const DataFileTexts kEngineDataTexts{
    .frame = {"The data file {path} is not usable: {problem}. Quit Analysis! \n"},
    .tooFewTitles = {"its title line holds {titles} titles, fewer than the {designColumns} design columns"},
    .noRecord = {"it holds no record"},
    .lineValueCount = {"line {line} holds {held} values, but its title line names {expected} columns (a record is one "
                       "line)"},
    .notWholeNumber = {"record {record}, column {column} ({title}) holds \"{token}\", not a whole number"},
    .belowMinimum = {"record {record}, column {column} ({title}) holds {value}, less than {minimum}"},
    .notNumber = {"record {record}, column {column} ({title}) holds \"{token}\", not a number"},
    .firstEnvironment = {kEnvironmentOrder},
    .environmentOrder = {kEnvironmentOrder},
};

// A data file that does not fit its model file, in the engine's words.
RunError dataFitError(const char* text, const DataTable& data, const ModelFile& model) {
  return RunError(fillText(text, {{"data", data.path},
                                  {"model", model.path},
                                  {"dataRecords", std::to_string(data.recordCount)},
                                  {"modelRecords", std::to_string(model.recordCount)}}));
}

}  // namespace

DataFileLayout breedingDataLayout(int designColumnCount) {
  // The layout keeps a pointer to the texts, which is valid after the return because
  // kEngineDataTexts has static storage.
  return {.designColumnCount = designColumnCount, .designMinimum = {1, 1, 1, 0, 1}, .texts = &kEngineDataTexts};
}

DataTable parseDataFile(const std::string& text, const std::string& path, const DataFileLayout& layout) {
  try {
    return readDataTable(text, path, layout);
  } catch (const DataFileError& fault) {
    // Only the message is carried over; exceptions of other types pass through unchanged.
    throw RunError(fault.what());
  }
}

std::vector<int> groupedEnvironmentCounts(const DataTable& data) {
  try {
    return groupedEnvironmentCounts(data, 1, kEngineDataTexts);
  } catch (const DataFileError& fault) {
    throw RunError(fault.what());
  }
}

DataTable readModelData(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts) {
  DataTable data = parseDataFile(dataFile.readRest(), dataFile.path(), breedingDataLayout(model.designColumnCount));
  dataFile.close();
  // The total is compared first, so a file with a differing total gets the record-count text even
  // when its environments differ too.
  if (data.recordCount != model.recordCount) throw dataFitError(texts.recordCount, data, model);
  // Equal totals can still hide a shift between environments: counts 10, 12 against 12, 10 both
  // sum to 22 and fail only here.
  if (groupedEnvironmentCounts(data) != model.envRecordCounts) throw dataFitError(texts.environments, data, model);
  return data;
}

// Each design column gets the minimum 1, so three columns give {1, 1, 1}. A negative column count
// is raised to 0 first, since the cast to size_t would turn it into a huge vector length.
// Environment grouping is not checked here, unlike in readModelData.
DataTable readQtlTable(CheckedFile& tableFile, const ModelFile& model, const DataFitTexts& texts) {
  // Environment, block and line numbers, as the model has them, are all at least 1.
  const DataFileLayout layout{.designColumnCount = model.designColumnCount,
                              .designMinimum = std::vector<int>(static_cast<std::size_t>(std::max(model.designColumnCount, 0)), 1),
                              .trailingColumnCount = 1,
                              .texts = &kEngineDataTexts};
  DataTable data = parseDataFile(tableFile.readRest(), tableFile.path(), layout);
  tableFile.close();
  if (data.recordCount != model.recordCount) throw dataFitError(texts.recordCount, data, model);
  return data;
}

bool isAllZeroTrait(const std::vector<float>& values) {
  double absoluteSum = 0;
  for (const float v : values) absoluteSum += std::fabs(v);
  // The limit applies to the sum, not to each value: 100 records of 1e-6 sum to 1e-4 and count as
  // zero, 1000 of them sum to 1e-3 and do not. An empty trait counts as zero.
  return absoluteSum <= 5e-4;
}

namespace {

// The records (1-based) of each environment from their counts, the records
// grouped by environment.
std::vector<std::vector<int>> groupedRecords(const std::vector<int>& environmentCounts) {
  std::vector<std::vector<int>> levels;
  int next = 0;
  for (const int count : environmentCounts) {
    levels.emplace_back();
    // Numbering runs on across environments: counts 2, 0, 3 give {1, 2}, {} and {3, 4, 5}, so an
    // empty environment keeps its place.
    for (int k = 0; k < count; ++k) levels.back().push_back(++next);
  }
  return levels;
}

}  // namespace

TraitCheck checkTrait(const std::vector<float>& values, const std::vector<int>& environmentCounts) {
  return checkTrait(values, groupedRecords(environmentCounts));
}

TraitCheck checkTrait(const std::vector<float>& values, const std::vector<std::vector<int>>& levelRecords) {
  // Tested first, because a trait of exact zeros would otherwise come out as Constant and get the
  // wrong notice.
  if (isAllZeroTrait(values)) return TraitCheck::AllZero;
  // Variation below the single-precision resolution of the values is none.
  float largest = 0.0f;
  for (const float v : values) largest = std::max(largest, std::fabs(v));
  // With a largest value of 2000 the resolution is 0.002, so a spread of 0.001 within a level
  // counts as no variation.
  const float resolution = largest * 1e-6f;
  for (const std::vector<int>& records : levelRecords) {
    float low = 0.0f, high = 0.0f;
    bool first = true;
    for (const int r : records) {
      // Record numbers outside the values are skipped; testing r < 1 first keeps a negative number
      // from reaching the cast.
      if (r < 1 || static_cast<std::size_t>(r) > values.size()) continue;
      const float v = values[static_cast<std::size_t>(r - 1)];
      // The first usable value sets both bounds. Starting from 0 instead would give a level
      // holding 5, 5 a spread of 5.
      low = first ? v : std::min(low, v);
      high = first ? v : std::max(high, v);
      first = false;
    }
    // One varying level is enough. A level with one usable record or none has spread 0 and can't
    // pass.
    if (high - low > resolution) return TraitCheck::Analysed;
  }
  return TraitCheck::Constant;
}

std::string traitNotice(TraitCheck check, int trait, const std::string& title) {
  switch (check) {
    case TraitCheck::Analysed: break;
    case TraitCheck::AllZero: return formatText("\nTrait %d (%s) holds only zeros and is not analysed. \n", trait, title.c_str());
    case TraitCheck::Constant:
      return formatText("\nTrait %d (%s) does not vary within any environment and is not analysed. \n", trait,
                        title.c_str());
  }
  return {};
}

void requireFiniteTrait(const std::vector<float>& values, int trait, const std::string& path) {
  // Infinities are refused as well as NaN, and the first such record is the one reported.
  for (std::size_t r = 0; r < values.size(); ++r)
    if (!std::isfinite(values[r]))
      throw RunError(formatText("%s holds a value of trait %d that is not a number (record %zu). Quit Analysis! \n",
                                path.c_str(), trait, r + 1));
}

std::vector<float> environmentMeans(const std::vector<float>& values, const std::vector<int>& environmentCounts) {
  return fixedLevelMeans(values, groupedRecords(environmentCounts));
}

std::vector<float> fixedLevelMeans(const std::vector<float>& values, const std::vector<std::vector<int>>& levelRecords) {
  std::vector<float> means;
  for (const std::vector<int>& records : levelRecords) {
    float sum = 0.0f;
    int count = 0;
    for (const int r : records)
      if (r >= 1 && static_cast<std::size_t>(r) <= values.size()) {
        sum += values[static_cast<std::size_t>(r - 1)];
        ++count;
      }
    // A level without usable records still adds an entry, which keeps means aligned with
    // levelRecords and avoids dividing by zero.
    means.push_back(count > 0 ? sum / static_cast<float>(count) : 0.0f);
  }
  return means;
}

DataTable readTrialData(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts& texts) {
  // Variety, year, location, (treatment,) block: all at least 1.
  const DataFileLayout layout{.designColumnCount = model.designColumnCount,
                              .designMinimum = std::vector<int>(static_cast<std::size_t>(std::max(model.designColumnCount, 0)), 1),
                              .texts = &kEngineDataTexts};
  DataTable data = parseDataFile(dataFile.readRest(), dataFile.path(), layout);
  dataFile.close();
  if (data.recordCount != model.recordCount) throw dataFitError(texts.recordCount, data, model);
  return data;
}

DataTable readTrialTitles(CheckedFile& dataFile, const ModelFile& model, const DataFitTexts&) {
  const std::string text = dataFile.readRest();
  dataFile.close();
  const std::size_t designColumns = static_cast<std::size_t>(model.designColumnCount);
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Blank lines give no tokens and are passed over, as is the empty piece between the two
  // characters of a CRLF line end. Text without tokens ends the loop at its end and fails the
  // count below.
  while (tokens.empty() && start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    tokens = splitModelTokens(line);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  // With 4 design columns and 3 traits, 7 tokens are needed; 6 tokens are reported as 2 traits,
  // and fewer than 4 as 0.
  if (tokens.size() < designColumns + static_cast<std::size_t>(model.traitCount))
    throw RunError(formatText("The title line of the data file %s names %d traits; the model file %s has %d. Quit "
                              "Analysis! \n",
                              dataFile.path().c_str(),
                              static_cast<int>(tokens.size() > designColumns ? tokens.size() - designColumns : 0),
                              model.path.c_str(), model.traitCount));
  // The counts come from the model and no values are filled in, so the file's own records are not
  // checked here.
  DataTable data;
  data.path = dataFile.path();
  data.designColumnCount = model.designColumnCount;
  data.traitCount = model.traitCount;
  data.recordCount = model.recordCount;
  data.titles.assign(tokens.begin(), tokens.begin() + static_cast<long>(designColumns) + model.traitCount);
  return data;
}

}  // namespace marl
