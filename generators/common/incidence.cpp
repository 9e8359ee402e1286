/*
 * Collects record-to-column coefficients and decides which columns of each term stay in the model.
 * Entries are added record by record, then sorted once by column, and the walk that marks kept
 * levels relies on that sort. The totals of kept columns have meaning only after this marking.
 */
#include "generators/common/incidence.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace marl::gen {

Incidence::Incidence(const TermList& terms) {
  int columns = 0;
  for (const Term& term : terms.terms) {
    offsets_.push_back(columns);
    columns += term.levels;
  }
}

void Incidence::set(long record, int term, int level, float coefficient) {
  assert(entries_.empty() || entries_.back().record <= record);
  if (entries_.empty() || entries_.back().record != record) recordStart_ = entries_.size();
  // With terms of 3 and 6 levels the offsets are 0 and 3, so level 2 of term 1 is column 3 + 2 - 1
  // = 4.
  const int column = offsets_[term] + level - 1;
  for (size_t i = recordStart_; i < entries_.size(); ++i)
    if (entries_[i].column == column) {
      entries_[i].coefficient = coefficient;
      return;
    }
  entries_.push_back({column, record, coefficient});
}

void Incidence::groupByColumn() {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const IncidenceEntry& a, const IncidenceEntry& b) { return a.column < b.column; });
}

void dropEmptyColumns(TermList& terms, const Incidence& incidence) {
  keepLoadedColumns(terms, incidence);
  for (int k = 0; k < terms.count(); ++k) std::printf(" <%d>: %d  to %d ;", k + 1, terms.terms[k].levels, terms.terms[k].keptLevels);
  std::printf("\n\n");
}

void keepLoadedColumns(TermList& terms, const Incidence& incidence) {
  for (Term& term : terms.terms) {
    term.kept.assign(static_cast<size_t>(term.levels), 0);
    term.keptLevels = 0;
  }
  // The entries must be grouped by now: a column split into several runs would have its level
  // counted more than once.
  incidence.forEachColumn([&](int t, int level, const IncidenceEntry* first, const IncidenceEntry* last) {
    float sum = 0;
    for (const IncidenceEntry* entry = first; entry != last; ++entry) sum += entry->coefficient;
    // Coefficients 1 and -1 cancel, so such a column is dropped although records load it.
    if (sum == 0) return;
    Term& term = terms.terms[t];
    term.kept[level - 1] = 1;
    ++term.keptLevels;
  });
}

int keptColumnCount(const TermList& terms) {
  int columns = 0;
  for (const Term& term : terms.terms) columns += term.keptLevels;
  return columns;
}

int largestKeptLevelCount(const TermList& terms) {
  int largest = 0;
  for (const Term& term : terms.terms) largest = std::max(largest, term.keptLevels);
  return largest;
}

}  // namespace marl::gen
