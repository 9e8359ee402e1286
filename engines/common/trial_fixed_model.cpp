/*
 * Parses the text of a trial model into a TrialFixedModel and converts that into the ModelFile
 * shape. The text is first split into one flat run of whole numbers and a set of names, so line
 * breaks between numbers carry no meaning. Counts at the head of the run decide how many later
 * values are read, so the order of the reads is the format itself. Level sums, record numbers and
 * varieties are checked against those counts, and a mismatch throws RunError with the path.
 */
#include "engines/common/trial_fixed_model.h"

#include <cstddef>
#include <numeric>
#include <sstream>

#include "engines/common/model_file.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

namespace {

// The values of the stream in order; each read names what it reads when
// the stream ends before it.
class ValueStream {
 public:
  ValueStream(std::vector<int> values, std::string path) : values_(std::move(values)), path_(std::move(path)) {}

  int next(const char* what) {
    if (next_ >= values_.size())
      throw RunError(formatText("The model file %s ends before %s. Quit Analysis! \n", path_.c_str(), what));
    return values_[next_++];
  }
  // Used for counts that later bound a loop or a sum; a negative one is rejected here rather than
  // silently giving an empty loop.
  int nextAtLeast(const char* what, int least) {
    const int value = next(what);
    if (value < least) fail(formatText("%s is %d", what, value));
    return value;
  }
  bool atEnd() const { return next_ >= values_.size(); }
  [[noreturn]] void fail(const std::string& problem) const {
    throw RunError(formatText("The model file %s does not fit its counts: %s. Quit Analysis! \n", path_.c_str(),
                              problem.c_str()));
  }

 private:
  std::vector<int> values_;
  std::size_t next_ = 0;
  std::string path_;
};

// One token that is not a whole number makes the whole line names, so a line mixing words and
// numbers adds nothing to the value stream.
bool isNamesLine(const std::vector<std::string>& tokens) {
  int value = 0;
  for (const std::string& token : tokens)
    if (!parseWholeNumber(token.c_str(), value)) return true;
  return false;
}

// Record lists of `counts.size()` levels, each record within 1..n.
std::vector<std::vector<int>> readRecordLists(ValueStream& stream, const std::vector<int>& counts, int n,
                                              const char* what) {
  std::vector<std::vector<int>> lists(counts.size());
  for (std::size_t l = 0; l < counts.size(); ++l)
    for (int k = 0; k < counts[l]; ++k) {
      // Lists lie back to back without separators, so counts[l] alone says where one ends; a count
      // of 0 leaves an empty list and consumes nothing.
      const int record = stream.next(what);
      if (record < 1 || record > n) stream.fail(formatText("%s names record %d of %d", what, record, n));
      lists[l].push_back(record);
    }
  return lists;
}

}  // namespace

// With factor levels 4, 3 and 12, factor 3 starts at 1 + 4 + 3 = 8. f must lie within 1..D, since
// it sets the end of the summed range.
int TrialFixedModel::firstLevelOfFactor(int f) const {
  return 1 + std::accumulate(factorLevels.begin(), factorLevels.begin() + (f - 1), 0);  // the sum is checked on reading
}

// A term without levels gets the same start as the term after it.
int TrialFixedModel::firstLevelOfTerm(int k) const {
  return 1 + std::accumulate(termLevels.begin(), termLevels.begin() + (k - 1), 0);
}

std::string TrialFixedModel::componentName(int k) const {
  if (k >= 1 && k <= static_cast<int>(names.size())) return names[static_cast<std::size_t>(k - 1)];
  return formatText("V%d", k);
}

TrialFixedModel parseTrialFixedModel(const std::string& text, const std::string& path) {
  TrialFixedModel model;
  model.path = path;
  std::vector<int> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> tokens = splitModelTokens(line);
    if (tokens.empty()) continue;
    if (isNamesLine(tokens)) {
      // A later names line replaces an earlier one, so the last one in the text counts.
      model.names.clear();
      for (const std::string& token : tokens) model.names.push_back(token);
      continue;
    }
    for (const std::string& token : tokens) {
      int value = 0;
      if (!parseWholeNumber(token.c_str(), value))
        throw RunError(formatText("The model file %s holds \"%s\" where a whole number belongs. Quit Analysis! \n",
                                  path.c_str(), token.c_str()));
      values.push_back(value);
    }
  }
  ValueStream stream(std::move(values), path);
  model.traitCount = stream.nextAtLeast("the trait count", 0);
  model.fixedFactorCount = stream.nextAtLeast("the fixed factor count", 1);
  model.yearCount = stream.nextAtLeast("the year count", 1);
  model.locationCount = stream.nextAtLeast("the location count", 1);
  model.recordCount = stream.nextAtLeast("the record count", 1);
  model.fixedLevelCount = stream.nextAtLeast("the fixed level count", 1);
  model.randomTermCount = stream.nextAtLeast("the random term count", 1);
  model.randomLevelCount = stream.nextAtLeast("the random level count", 0);
  model.maxLevelCount = stream.next("the largest level count");
  model.componentCount = stream.nextAtLeast("the component count", 2);
  model.modelCode = stream.next("the model code");
  model.trailingTermCount = stream.next("the trailing term count");
  if (model.fixedFactorCount != 1 && model.fixedFactorCount != 3)
    stream.fail(formatText("%d fixed factors (1 or 3)", model.fixedFactorCount));
  // The extra component is the error, which has no levels of its own among the random terms.
  if (model.componentCount != model.randomTermCount + 1)
    stream.fail(formatText("%d components for %d random terms", model.componentCount, model.randomTermCount));

  // These values and the block counts are not kept, but they must be consumed so that the next
  // read lands on the factor levels.
  for (int f = 0; f < model.fixedLevelCount; ++f) stream.next("the fixed values");
  for (int y = 0; y < model.yearCount; ++y) stream.next("the block counts of the years");
  for (int f = 0; f < model.fixedFactorCount; ++f)
    model.factorLevels.push_back(stream.nextAtLeast("the level count of a fixed factor", 1));
  // Sums in 64 bits: level counts that pass the range of int add up to no count of the file.
  if (std::accumulate(model.factorLevels.begin(), model.factorLevels.end(), 0LL) != model.fixedLevelCount)
    stream.fail("the fixed factors' levels do not add up to the fixed levels");
  // Levels and prior alternate term by term, so both reads belong in one pass; only the levels are
  // stored.
  for (int k = 0; k < model.randomTermCount; ++k) {
    model.termLevels.push_back(stream.nextAtLeast("the level count of a random term", 0));
    stream.next("the prior of a random term");
  }
  stream.next("the error prior");
  if (std::accumulate(model.termLevels.begin(), model.termLevels.end(), 0LL) != model.randomLevelCount)
    stream.fail("the terms' levels do not add up to the random levels");

  std::vector<int> fixedCounts, randomCounts;
  // The counts of all levels, fixed then random, come before the first record list, so both count
  // vectors must be complete before any list is read.
  for (int f = 0; f < model.fixedLevelCount; ++f)
    fixedCounts.push_back(stream.nextAtLeast("the record count of a fixed level", 0));
  for (int m = 0; m < model.randomLevelCount; ++m)
    randomCounts.push_back(stream.nextAtLeast("the record count of a random level", 0));
  const int n = model.recordCount;
  model.fixedRecords = readRecordLists(stream, fixedCounts, n, "the records of a fixed level");
  model.randomRecords = readRecordLists(stream, randomCounts, n, "the records of a random level");
  for (int r = 0; r < n; ++r) {
    const int variety = stream.next("the variety of every record");
    // varietyCount() takes the first factor's levels, which exist by now because the factor count
    // was held to 1 or 3.
    if (variety < 1 || variety > model.varietyCount())
      stream.fail(formatText("record %d has variety %d of %d", r + 1, variety, model.varietyCount()));
    model.varietyOfRecord.push_back(variety);
  }
  // Leftover numbers mean that some count was too small for the data, even if each value read so
  // far was in range.
  if (!stream.atEnd()) stream.fail("numbers follow the variety of the last record");
  return model;
}

// Fixed levels take the place of environments and random levels become the columns, so code
// written for ModelFile can work on a trial model.
ModelFile incidenceForm(const TrialFixedModel& t) {
  ModelFile m;
  m.path = t.path;
  m.designColumnCount = t.fixedFactorCount == 1 ? 4 : 5;
  m.traitCount = t.traitCount;
  m.recordCount = t.recordCount;
  m.environmentCount = t.fixedLevelCount;
  m.randomTermCount = t.randomTermCount;
  m.columnCount = t.randomLevelCount;
  m.maxLevelCount = t.maxLevelCount;
  m.componentCount = t.componentCount;
  m.modelCode = t.modelCode;
  m.trailingTermCount = t.trailingTermCount;
  m.levelCounts = t.termLevels;
  // Lists are flattened with their sizes kept beside them: {1, 2} and {3} become counts 2, 1 and
  // the list 1, 2, 3.
  for (const std::vector<int>& records : t.fixedRecords) {
    m.envRecordCounts.push_back(static_cast<int>(records.size()));
    m.envRecordList.insert(m.envRecordList.end(), records.begin(), records.end());
  }
  for (const std::vector<int>& records : t.randomRecords) {
    m.columnRecordCounts.push_back(static_cast<int>(records.size()));
    // Each listed record gets coefficient 1, so records and coefficients of a column have equal
    // length, also when both are empty.
    m.columns.push_back({records, std::vector<float>(records.size(), 1.0f)});
  }
  return m;
}

}  // namespace marl
