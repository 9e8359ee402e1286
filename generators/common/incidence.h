#pragma once
// The random terms of a model and their sparse incidence: for every column
// (term level) the records that load it, with their coefficients, in record
// order. Dropping removes the columns whose coefficients sum to 0.

#include <string>
#include <utility>
#include <vector>

namespace marl::gen {

struct Term {
  Term(std::string termName, int levelCount) : name(std::move(termName)), levels(levelCount) {}
  std::string name;
  int levels = 0;          // before dropping
  int prior = 0;           // prior variance (prompted when the data have no traits)
  std::vector<char> kept;  // level l kept at [l - 1]; set by dropEmptyColumns
  int keptLevels = 0;
  bool isKept(int level) const { return kept[level - 1] != 0; }
};

struct TermList {
  std::vector<Term> terms;  // random terms in model order, without "Error"
  int errorPrior = 0;
  int trailingTermCount = 0;
  int count() const { return static_cast<int>(terms.size()); }
};

struct IncidenceEntry {
  long record;
  float coefficient;
};

class Incidence {
 public:
  explicit Incidence(const TermList& terms);

  // Sets the coefficient of record `record` in level `level` (1-based) of term
  // `term` (0-based). Records are set in ascending order; setting the same
  // level of the same record again replaces the value.
  void set(long record, int term, int level, float coefficient);

  const std::vector<IncidenceEntry>& column(int term, int level) const {
    return columns_[static_cast<size_t>(offsets_[term] + level - 1)];
  }

 private:
  std::vector<int> offsets_;
  std::vector<std::vector<IncidenceEntry>> columns_;
};

// Drops every column whose coefficients sum to 0 and sets each term's kept
// levels. Console (standard output): " <k>: old " and " to new ;" per term,
// then a blank line.
void dropEmptyColumns(TermList& terms, const Incidence& incidence);

// Kept columns of all terms; the largest kept level count.
int keptColumnCount(const TermList& terms);
int largestKeptLevelCount(const TermList& terms);

}  // namespace marl::gen
