/*
 * Rebuilds the factor levels behind each interaction from the number lines of a trial model file
 * and formats them as report labels. The lines carry no code of their own, so the reader works out
 * from the design counts which tables exist and in what order, then pairs them with the lines one
 * by one. The label lookup depends on that pairing.
 */
#include "engines/variance/trial_levels.h"

#include <cstddef>

#include "run_support/text_format.h"

namespace marl {

namespace {

struct TableForm {
  const char* code;
  int width;           // factor levels per entry
  const char* format;  // the label of an entry
};

// Labels of the tables the report prints; the others ("TY", "TL") are read
// past.
const std::map<std::string, const char*> kLabels{
    {"GT", "(G%d*T%d), "},        {"YL", "(Y%d*L%d), "},        {"GY", "(G%d*Y%d) "},
    {"GL", "(G%d*L%d) "},         {"GYL", "(G%d*Y%d*L%d) "},    {"TYL", "(T%d*Y%d*L%d) "},
    {"GTY", "(G%d*T%d*Y%d) "},    {"GTL", "(G%d*T%d*L%d) "},
};

}  // namespace

std::string TrialLevelTables::label(const std::string& code, int levels, int j) const {
  const auto table = tables.find(code);
  const auto format = kLabels.find(code);
  if (table == tables.end() || format == kLabels.end() || static_cast<int>(table->second.size()) != levels) return {};
  // The size test above makes this index valid only for j in 1..levels; j itself is not checked.
  const std::vector<int>& f = table->second[static_cast<std::size_t>(j - 1)];
  return f.size() == 2 ? formatText(format->second, f[0], f[1]) : formatText(format->second, f[0], f[1], f[2]);
}

TrialLevelTables readTrialLevelTables(const ModelFile& m) {
  TrialLevelTables result;
  const std::vector<std::vector<double>>& lines = m.tableLines;
  if (lines.empty()) return result;
  const bool treat = m.modelCode == 2;
  const std::vector<double>& counts = lines[0];
  // A count absent from the line reads as 1, so that factor adds no table.
  const auto count = [&](std::size_t i) { return i < counts.size() ? static_cast<int>(counts[i]) : 1; };
  const int Y = count(treat ? 2 : 1);
  const int L = count(treat ? 3 : 2);
  std::vector<std::pair<std::string, int>> order;  // (code, width) in file order
  if (treat && m.environmentCount == 1) order.push_back({"GT", 2});
  if (Y > 1) {
    if (L > 1) order.push_back({"YL", 2});
    order.push_back({"GY", 2});
    if (treat) order.push_back({"TY", 2});
  }
  if (L > 1) {
    order.push_back({"GL", 2});
    if (treat) order.push_back({"TL", 2});
  }
  if (Y > 1 && L > 1) {
    order.push_back({"GYL", 3});
    if (treat) {
      order.push_back({"TYL", 3});
      order.push_back({"GTY", 3});
      order.push_back({"GTL", 3});
    }
  }
  for (std::size_t t = 0; t < order.size() && t + 1 < lines.size(); ++t) {
    const std::vector<double>& line = lines[t + 1];
    const std::size_t width = static_cast<std::size_t>(order[t].second);
    std::vector<std::vector<int>>& table = result.tables[order[t].first];
    if (line.empty()) continue;
    const std::size_t entries = static_cast<std::size_t>(line[0]);
    for (std::size_t e = 0; e < entries && 1 + (e + 1) * width <= line.size(); ++e) {
      std::vector<int> levels;
      for (std::size_t f = 0; f < width; ++f) levels.push_back(static_cast<int>(line[1 + e * width + f]));
      table.push_back(levels);
    }
  }
  return result;
}

}  // namespace marl
