/*
 * Turns the text of a model file into a checked ModelFile. ModelLineReader hands out lines in file
 * order, and parseModelFile takes the counts first because they fix how many lines and numbers the
 * later sections must hold. A mismatch throws a RunError naming the file, so a returned model has
 * matching counts and record numbers in range. The lines left over stay raw numbers, which
 * pairLevelTables splits by position.
 */
#include "engines/common/model_file.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// The whole token must be a finite number. On failure value may still have been overwritten.
bool parseNumber(const std::string& token, double& value) {
  if (token.empty()) return false;
  // Whole numbers of up to 15 digits, nearly every token of a model file,
  // are read directly: the value strtod gives, exactly.
  const std::size_t sign = token[0] == '-' || token[0] == '+' ? 1 : 0;
  // Fifteen digits stay below 2^53, so a double holds them exactly. A lone sign skips this branch
  // and "1.5" stops the digit loop at the point; both go on to strtod.
  if (token.size() > sign && token.size() - sign <= 15) {
    long long whole = 0;
    std::size_t i = sign;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) whole = whole * 10 + (token[i] - '0');
    if (i == token.size()) {
      // Negating after the conversion keeps "-0" a negative zero, as strtod does; negating the
      // integer would lose the sign.
      value = token[0] == '-' ? -static_cast<double>(whole) : static_cast<double>(whole);
      return true;
    }
  }
  errno = 0;
  char* end = nullptr;
  value = std::strtod(token.c_str(), &end);
  // The end test refuses trailing text as in "12abc", and isfinite refuses the "inf" and "nan"
  // that strtod accepts.
  return end == token.c_str() + token.size() && errno != ERANGE && std::isfinite(value);
}

// Lines split at LF, CR LF or CR; a line end after the last line adds no line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') continue;
    // Empty lines are kept, so index i is still line i + 1 of the file.
    lines.emplace_back(text, start, i - start);
    // Skips the LF of a CR LF pair, which would otherwise add an empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
  return lines;
}

}  // namespace

// A run of separators counts as one, so "1,, 2" gives two tokens and an empty field leaves no
// trace.
std::vector<std::string> splitModelTokens(const std::string& line) {
  const auto separates = [](char c) { return c == ',' || c == ' ' || c == '\t' || c == '\f' || c == '\v'; };
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < line.size();) {
    while (i < line.size() && separates(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !separates(line[i])) ++i;
    if (i > start) tokens.emplace_back(line, start, i - start);
  }
  return tokens;
}

ModelLineReader::ModelLineReader(std::string text, std::string path)
    : lines_(splitLines(text)),
      lastLineEnded_(text.empty() || text.back() == '\n' || text.back() == '\r'),
      path_(std::move(path)) {}

void ModelLineReader::failLine(int line, const char* what, const std::string& problem) const {
  // A bad last line with no line end is reported as a cut-off file, whatever the problem found in
  // it; other lines get the specific problem.
  if (line == static_cast<int>(lines_.size()) && !lastLineEnded_)
    fail(formatText("it is cut short inside %s (line %d)", what, line));
  fail(problem);
}

void ModelLineReader::fail(const std::string& problem) const {
  throw RunError(formatText("The model file %s is not usable: %s. Quit Analysis! \n", path_.c_str(), problem.c_str()));
}

const std::string& ModelLineReader::nextLine(const char* what) {
  if (atEnd()) fail(formatText("it is cut short before %s (line %d)", what, lineNumber()));
  return lines_[next_++];
}

std::vector<double> ModelLineReader::nextNumbers(const char* what, int count) {
  // Taken before nextLine moves on, so that messages name the line being read.
  const int line = lineNumber();
  const std::vector<std::string> tokens = splitModelTokens(nextLine(what));
  std::vector<double> numbers;
  for (const std::string& token : tokens) {
    double value = 0;
    if (!parseNumber(token, value))
      fail(formatText("line %d (%s) holds \"%s\", which is not a number", line, what, token.c_str()));
    numbers.push_back(value);
  }
  // A negative count turns this test off, for lines whose length the caller checks itself or
  // leaves free.
  if (count >= 0 && static_cast<int>(numbers.size()) != count)
    failLine(line, what, formatText("line %d (%s) holds %d numbers where %d are expected", line, what, static_cast<int>(numbers.size()), count));
  return numbers;
}

std::vector<int> ModelLineReader::nextIntegers(const char* what, int count) {
  const int line = lineNumber();
  std::vector<int> integers;
  for (const double value : nextNumbers(what, count)) {
    // The range is tested on the double because casting one that does not fit an int is undefined.
    if (value != std::floor(value) || value < INT_MIN || value > INT_MAX)
      fail(formatText("line %d (%s) holds %g where a whole number is expected", line, what, value));
    integers.push_back(static_cast<int>(value));
  }
  return integers;
}

// Peeks without taking the line. One token that is not a number makes it a names line; an empty or
// all-number line is left to be read as data.
bool ModelLineReader::nextIsNamesLine() const {
  if (atEnd()) return false;
  for (const std::string& token : splitModelTokens(lines_[next_])) {
    double value = 0;
    if (!parseNumber(token, value)) return true;
  }
  return false;
}

std::vector<std::string> ModelLineReader::nextTokens(const char* what) { return splitModelTokens(nextLine(what)); }

// A blank line becomes an empty vector instead of being dropped, which keeps the line positions
// pairLevelTables depends on.
std::vector<std::vector<double>> ModelLineReader::remainingNumberLines(const char* what) {
  std::vector<std::vector<double>> rest;
  while (!atEnd()) rest.push_back(nextNumbers(what));
  return rest;
}

// Terms count from 1; a k outside the random terms has 0 levels and is no error.
int ModelFile::levels(int k) const {
  return k >= 1 && k <= randomTermCount ? levelCounts[static_cast<std::size_t>(k - 1)] : 0;
}

// Columns are numbered from 1, term after term: with levels 3 and 4, term 1 starts at column 1,
// term 2 at 4, and k = 3 gives 8, one past the last.
int ModelFile::firstColumn(int k) const {
  int first = 1;
  for (int j = 1; j < k && j <= randomTermCount; ++j) first += levels(j);
  return first;
}

std::string ModelFile::componentName(int k) const {
  // The error is the last token once the terms are named; the tokens between
  // them label covariance components.
  const int count = static_cast<int>(names.size());
  // With terms A and B and four components, the names "A B AB Error" make component 3 AB and
  // component 4 Error. With "A B" alone, 2 is still B, 3 becomes V3 and 4 Error.
  if (k == componentCount) return count > randomTermCount ? names.back() : "Error";
  if (k >= 1 && (k < count || (k == count && k <= randomTermCount))) return names[static_cast<std::size_t>(k - 1)];
  return "V" + std::to_string(k);
}

ModelFile parseModelFile(std::string text, const std::string& path) {
  ModelLineReader in(std::move(text), path);
  ModelFile m;
  m.path = path;

  const std::vector<int> head = in.nextIntegers("the design-column and trait counts", 2);
  m.designColumnCount = head[0];
  m.traitCount = head[1];
  const std::vector<int> counts = in.nextIntegers("the line of model counts", 8);
  m.recordCount = counts[0];
  m.environmentCount = counts[1];
  m.randomTermCount = counts[2];
  m.columnCount = counts[3];
  m.maxLevelCount = counts[4];
  m.componentCount = counts[5];
  m.modelCode = counts[6];
  m.trailingTermCount = counts[7];
  if (m.designColumnCount < 0 || m.traitCount < 0) in.fail("line 1 holds a negative count");
  // These counts become loop bounds and expected line lengths below, and recordCount is also a
  // divisor, so it must not be 0.
  if (m.recordCount < 1 || m.environmentCount < 1 || m.randomTermCount < 0 || m.columnCount < 0 || m.componentCount < 1 ||
      m.trailingTermCount < 0 || m.trailingTermCount > m.randomTermCount)
    in.fail("line 2 holds counts that no model has");
  // Line 4 holds two numbers per term and one more, line 5 two per environment.
  if (2LL * m.randomTermCount + 1 > INT_MAX || 2LL * m.environmentCount > INT_MAX)
    in.fail("line 2 holds more terms or environments than a model file can list");

  // The names line is optional; without it names stays empty and componentName supplies labels.
  if (in.nextIsNamesLine()) m.names = in.nextTokens("the names line");

  const int E = m.environmentCount;
  for (int e = 1; e <= E; ++e) {
    const std::vector<int> pair = in.nextIntegers("the per-environment lines", 2);
    m.fixedEffectValues.push_back(pair[0]);
    m.blockCounts.push_back(pair[1]);
  }

  const int T = m.randomTermCount;
  // Level count and prior alternate, the error prior coming last: for two terms, "3 0.5 4 0.2 1"
  // gives levels 3 and 4, priors 0.5 and 0.2, and error prior 1.
  const std::vector<double> terms = in.nextNumbers("the line of level counts and priors", 2 * T + 1);
  // Summed in long long because counts that each fit an int may have a total that does not.
  long long columnsOfTerms = 0;
  for (int k = 0; k < T; ++k) {
    const double levels = terms[static_cast<std::size_t>(2 * k)];
    if (levels < 0 || levels != std::floor(levels) || levels > INT_MAX) in.fail("a level count is not a whole number");
    m.levelCounts.push_back(static_cast<int>(levels));
    m.priors.push_back(terms[static_cast<std::size_t>(2 * k + 1)]);
    columnsOfTerms += static_cast<int>(levels);
  }
  m.errorPrior = terms.back();
  // firstColumn places the terms by their levels while columnCount sets how many incidence lines
  // are read, so the two must agree.
  if (columnsOfTerms != m.columnCount) in.fail("the level counts do not add up to the column count");

  const std::vector<int> envCounts = in.nextIntegers("the environment record counts", 2 * E);
  // The total may be a multiple of the record count: with 20 records, 20 and 40 pass but 30 fails.
  // It is also the length of the record list read below, hence the INT_MAX bound.
  long long recordsOfEnvironments = 0;
  for (int e = 0; e < E; ++e) {
    // Of the two numbers per environment only the second is kept: "1 10 2 12" gives 10 and 12.
    const int records = envCounts[static_cast<std::size_t>(2 * e + 1)];
    if (records < 0) in.fail("an environment has a negative record count");
    m.envRecordCounts.push_back(records);
    recordsOfEnvironments += records;
  }
  // A record belongs to one environment; in a trial with the variety, the
  // treatment and their cells fixed, to one level of each fixed factor.
  if (recordsOfEnvironments < m.recordCount || recordsOfEnvironments % m.recordCount != 0 ||
      recordsOfEnvironments > INT_MAX)
    in.fail("the environment record counts do not add up to the record count");

  const int J = m.columnCount;
  // With no columns this still takes a line, which must then be empty.
  m.columnRecordCounts = in.nextIntegers("the column record counts", J);
  m.envRecordList = in.nextIntegers("the environment record list", static_cast<int>(recordsOfEnvironments));
  for (const int r : m.envRecordList)
    if (r < 1 || r > m.recordCount) in.fail(formatText("the environment record list names record %d, outside 1..%d", r, m.recordCount));

  for (int c = 1; c <= J; ++c) {
    const int line = in.lineNumber();
    const std::vector<double> entries = in.nextNumbers("the column incidence lines");
    const int expected = m.columnRecordCounts[static_cast<std::size_t>(c - 1)];
    // A negative column count matches no length and so fails here. Equality also makes the number
    // of entries even, which the loop below needs to read entries[i + 1].
    if (static_cast<long long>(entries.size()) != 2LL * expected)
      in.failLine(line, "the column incidence lines", formatText("line %d holds %d numbers where column %d has %d entries", line, static_cast<int>(entries.size()), c, expected));
    ColumnIncidence column;
    // Record and coefficient alternate: "3 1 7 0.5" gives records 3 and 7 with coefficients 1 and
    // 0.5 at the same indexes.
    for (std::size_t i = 0; i < entries.size(); i += 2) {
      const double record = entries[i];
      if (record != std::floor(record) || record < 1 || record > m.recordCount)
        in.fail(formatText("line %d names record %g, outside 1..%d", line, record, m.recordCount));
      column.records.push_back(static_cast<int>(record));
      column.coefficients.push_back(static_cast<float>(entries[i + 1]));
    }
    m.columns.push_back(std::move(column));
  }

  m.tableLines = in.remainingNumberLines("the level tables");
  return m;
}

// Cuts envRecordList into consecutive runs: counts 2 and 3 take elements 0 to 1 and 2 to 4. The
// counts must not add up to more than the list holds; parseModelFile reads exactly their sum.
std::vector<std::vector<int>> ModelFile::fixedLevelRecords() const {
  std::vector<std::vector<int>> levels;
  std::size_t next = 0;
  for (const int count : envRecordCounts) {
    levels.emplace_back(envRecordList.begin() + static_cast<std::ptrdiff_t>(next),
                        envRecordList.begin() + static_cast<std::ptrdiff_t>(next + static_cast<std::size_t>(count)));
    next += static_cast<std::size_t>(count);
  }
  return levels;
}

PairLevelTables pairLevelTables(const ModelFile& model) {
  PairLevelTables tables;
  const auto& lines = model.tableLines;
  const std::size_t E = static_cast<std::size_t>(model.environmentCount);
  auto lineAt = [&](std::size_t i) -> const std::vector<double>* { return i < lines.size() ? &lines[i] : nullptr; };
  if (const auto* line = lineAt(0))
    for (std::size_t i = 0; i + 1 < line->size(); i += 2)
      tables.pairs.push_back({static_cast<int>((*line)[i]), static_cast<int>((*line)[i + 1])});
  // With one environment only the first line is used, and both per-environment lists stay empty.
  if (E < 2) return tables;
  for (std::size_t e = 0; e < E; ++e)
    if (const auto* line = lineAt(1 + e))
      for (std::size_t i = 0; i + 2 < line->size(); i += 3)
        tables.envPairs.push_back({static_cast<int>((*line)[i]), static_cast<int>((*line)[i + 1]), static_cast<int>((*line)[i + 2])});
  for (std::size_t e = 0; e < E; ++e)
    if (const auto* line = lineAt(1 + E + e))
      for (std::size_t i = 0; i + 1 < line->size(); i += 2)
        tables.envParents.push_back({static_cast<int>((*line)[i]), static_cast<int>((*line)[i + 1])});
  return tables;
}

}  // namespace marl
