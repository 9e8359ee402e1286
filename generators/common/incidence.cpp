#include "incidence.h"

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
  columns_.resize(static_cast<size_t>(columns));
}

void Incidence::set(long record, int term, int level, float coefficient) {
  std::vector<IncidenceEntry>& entries = columns_[static_cast<size_t>(offsets_[term] + level - 1)];
  assert(entries.empty() || entries.back().record <= record);
  if (!entries.empty() && entries.back().record == record)
    entries.back().coefficient = coefficient;
  else
    entries.push_back({record, coefficient});
}

void dropEmptyColumns(TermList& terms, const Incidence& incidence) {
  for (int k = 0; k < terms.count(); ++k) {
    Term& term = terms.terms[k];
    std::printf(" <%d>: %d ", k + 1, term.levels);
    term.kept.assign(static_cast<size_t>(term.levels), 0);
    term.keptLevels = 0;
    for (int level = 1; level <= term.levels; ++level) {
      float sum = 0;
      for (const IncidenceEntry& entry : incidence.column(k, level)) sum += entry.coefficient;
      if (sum != 0) {
        term.kept[level - 1] = 1;
        ++term.keptLevels;
      }
    }
    std::printf(" to %d ;", term.keptLevels);
  }
  std::printf("\n\n");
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
