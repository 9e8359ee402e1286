#pragma once
// The model file (".MAT") that a generator writes and every engine reads.
//
// One reader serves all dialects that share the common layout (agronomy,
// seed, animal, QTL, random regional trial). It works line by line: the line
// after the counts is a names line exactly when it holds a token that is not
// a number (the animal and QTL files have none); the level tables after the
// incidence are kept line by line and looked up by position, so a table that
// is shorter than a label needs never sends a reader into the next table.

#include <array>
#include <string>
#include <vector>

namespace marl {

// The lines of a model file split into numbers, one line at a time.
class ModelLineReader {
 public:
  ModelLineReader(std::string text, std::string path);

  bool atEnd() const { return next_ >= lines_.size(); }
  // Line number (1-based) of the line the next call reads.
  int lineNumber() const { return static_cast<int>(next_) + 1; }
  // The next line as it stands; `what` names it in the message when the file
  // ends before it.
  const std::string& nextLine(const char* what);
  // The next line as numbers separated by commas and white space; exactly
  // `count` of them when count >= 0.
  std::vector<double> nextNumbers(const char* what, int count = -1);
  std::vector<int> nextIntegers(const char* what, int count = -1);
  // True when the next line holds a token that is not a number.
  bool nextIsNamesLine() const;
  // The tokens of the next line, separated by white space and commas.
  std::vector<std::string> nextTokens(const char* what);
  // The remaining lines, each as its numbers.
  std::vector<std::vector<double>> remainingNumberLines(const char* what);

  [[noreturn]] void fail(const std::string& problem) const;
  // Fails for a line that does not hold what it should: as a file cut short
  // when it is the last line and has no line end, else with `problem`.
  [[noreturn]] void failLine(int line, const char* what, const std::string& problem) const;

 private:
  std::vector<std::string> lines_;
  bool lastLineEnded_ = true;
  std::size_t next_ = 0;
  std::string path_;
};

// Splits on commas and white space.
std::vector<std::string> splitModelTokens(const std::string& line);

struct ColumnIncidence {
  std::vector<int> records;  // 1-based record numbers, ascending
  std::vector<float> coefficients;
};

struct ModelFile {
  std::string path;
  // Line 1.
  int designColumnCount = 0;
  int traitCount = 0;
  // Line 2.
  int recordCount = 0;        // n
  int environmentCount = 0;   // E, the fixed-effect levels
  int randomTermCount = 0;    // T
  int columnCount = 0;        // J, all kept random levels
  int maxLevelCount = 0;
  int componentCount = 0;     // K
  int modelCode = 0;
  int trailingTermCount = 0;
  // Names line: every token as written (empty when the file has none).
  std::vector<std::string> names;
  // Per environment e (index e - 1).
  std::vector<int> fixedEffectValues;
  std::vector<int> blockCounts;
  std::vector<int> envRecordCounts;  // records of the environment (the second number)
  // Per random term k (index k - 1).
  std::vector<int> levelCounts;
  std::vector<double> priors;
  double errorPrior = 0;
  // Per column c (index c - 1).
  std::vector<int> columnRecordCounts;
  std::vector<ColumnIncidence> columns;
  std::vector<int> envRecordList;    // the records of environment 1, then 2, ...
  // Every line after the incidence, as its numbers.
  std::vector<std::vector<double>> tableLines;

  // L(k) for k = 1..T; 0 for any other k.
  int levels(int k) const;
  // First column of term k: 1 + L(1) + ... + L(k - 1).
  int firstColumn(int k) const;
  // Name of component k = 1..K: the first T tokens name the random terms,
  // the last token the error; a name the file lacks is "V<k>" ("Error" last).
  std::string componentName(int k) const;
  // The records of each fixed level (environment) from the record list
  // (index e - 1).
  std::vector<std::vector<int>> fixedLevelRecords() const;
};

// Reads the common layout from the file's text. Any line that is missing,
// short or inconsistent with the counts throws RunError naming the file.
ModelFile parseModelFile(std::string text, const std::string& path);

// Level tables of the agronomy, seed and animal dialects: the pair table line,
// then (two or more environments) the E lines of the environment pair table
// and the E lines of the environment parent table. Entries run on across the
// lines of one table, as the levels of its term do.
struct PairLevelTables {
  std::vector<std::array<int, 2>> pairs;         // (parent, parent)
  std::vector<std::array<int, 3>> envPairs;      // (parent, parent, environment)
  std::vector<std::array<int, 2>> envParents;    // (parent, environment)
};
PairLevelTables pairLevelTables(const ModelFile& model);

}  // namespace marl
