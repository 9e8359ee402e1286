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
  int column;  // 0-based over all terms' levels before dropping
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

  // Puts the entries column by column (records ascending within a column);
  // once, after the last set.
  void groupByColumn();

  // Calls visit(term, level, first, last) for every column that has entries,
  // in column order, with its entries [first, last).
  template <class Visit>
  void forEachColumn(Visit&& visit) const {
    size_t i = 0;
    int term = 0;
    while (i < entries_.size()) {
      const int column = entries_[i].column;
      size_t end = i;
      while (end < entries_.size() && entries_[end].column == column) ++end;
      while (term + 1 < static_cast<int>(offsets_.size()) && offsets_[term + 1] <= column) ++term;
      visit(term, column - offsets_[term] + 1, entries_.data() + i, entries_.data() + end);
      i = end;
    }
  }

 private:
  std::vector<int> offsets_;  // first column of each term
  std::vector<IncidenceEntry> entries_;
  size_t recordStart_ = 0;    // first entry of the record being set
};

// Drops every column whose coefficients sum to 0 and sets each term's kept
// levels. Console (standard output): " <k>: old " and " to new ;" per term,
// then a blank line.
void dropEmptyColumns(TermList& terms, const Incidence& incidence);
// The same without a word on the console.
void keepLoadedColumns(TermList& terms, const Incidence& incidence);

// Kept columns of all terms; the largest kept level count.
int keptColumnCount(const TermList& terms);
int largestKeptLevelCount(const TermList& terms);

}  // namespace marl::gen
