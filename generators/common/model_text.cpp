/*
 * Builds the model file's text in memory from the summary, the terms and the grouped incidence.
 * The kept flags and counts must be set first, since the count lines and the body read them. The
 * body gives the size of each kept column first and its contents later; both passes use the same
 * column order and the same filter, so sizes and contents match by position.
 */
#include "generators/common/model_text.h"

#include <cstdio>

namespace marl::gen {

void ModelText::number(long value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%ld,", value);
  text_ += buffer;
}

void ModelText::numbers(std::initializer_list<long> values) {
  for (long value : values) number(value);
}

void ModelText::coefficient(float value) {
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%g,", static_cast<double>(value));
  text_ += buffer;
}

void appendCountLines(ModelText& out, const ModelSummary& summary, const TermList& terms) {
  out.numbers({summary.designColumnCount, summary.traitCount});
  out.endLine();
  // The sixth number counts the error term as well: 5 random terms give 6.
  out.numbers({summary.recordCount, summary.environmentCount, terms.count(), keptColumnCount(terms),
               largestKeptLevelCount(terms), terms.count() + 1, summary.modelCode, terms.trailingTermCount});
  out.endLine();
}

void appendTermNames(ModelText& out, const TermList& terms, std::span<const std::string_view> labels) {
  for (const Term& term : terms.terms) {
    out.append(term.name);
    out.append(" ");
  }
  for (std::string_view label : labels) {
    out.append(label);
    out.append(" ");
  }
  out.append("Error ");
  out.endLine();
}

void appendModelBody(ModelText& out, const ModelSummary& summary, const TermList& terms, const Incidence& incidence) {
  const int environments = summary.environmentCount;
  for (int k = 0; k < environments; ++k) {
    out.numbers({summary.fixedEffectValues[k], summary.blockCounts[k]});
    out.endLine();
  }

  for (const Term& term : terms.terms) out.numbers({term.keptLevels, term.prior});
  out.number(terms.errorPrior);
  out.endLine();

  // Environment numbers index this table, so they must lie in 1..environments. Environments 1, 2,
  // 1 for records 1 to 3 give the lists {1, 3} and {2}.
  std::vector<std::vector<long>> recordsOf(static_cast<size_t>(environments));
  for (long r = 1; r <= summary.recordCount; ++r) recordsOf[summary.recordEnvironment[r - 1] - 1].push_back(r);
  for (const std::vector<long>& records : recordsOf) {
    const long count = static_cast<long>(records.size());
    out.numbers({count, count});
  }
  out.endLine();

  // Both passes over the columns go through this filter, so a dropped column is missing from the
  // counts and from the incidence lines alike.
  auto forEachKeptColumn = [&](auto&& visit) {
    incidence.forEachColumn([&](int t, int level, const IncidenceEntry* first, const IncidenceEntry* last) {
      if (terms.terms[t].isKept(level)) visit(first, last);
    });
  };
  forEachKeptColumn([&](const IncidenceEntry* first, const IncidenceEntry* last) {
    long loaded = 0;
    // Zero and negative coefficients are not counted, just as the last loop does not write them:
    // coefficients 1, 0 and 2 give 2.
    for (const IncidenceEntry* entry = first; entry != last; ++entry) loaded += entry->coefficient > 0;
    out.number(loaded);
  });
  out.endLine();

  for (const std::vector<long>& records : recordsOf)
    for (long r : records) out.number(r);
  out.endLine();

  forEachKeptColumn([&](const IncidenceEntry* first, const IncidenceEntry* last) {
    for (const IncidenceEntry* entry = first; entry != last; ++entry) {
      if (!(entry->coefficient > 0)) continue;
      out.number(entry->record);
      out.coefficient(entry->coefficient);
    }
    out.endLine();
  });
}

}  // namespace marl::gen
