/*
 * Compares a term's level count with a bound derived from the record count, and ends the run with
 * a message that traces an excess to its data cell.
 */
#include "generators/common/level_limit.h"

#include <algorithm>
#include <climits>
#include <string>

#include "generators/common/generator_text.h"

namespace marl::gen {

long long levelLimit(long records) {
  // With 5,000 records the bound stays at 1,000,000; with 20,000 it is 100 * 20,000 = 2,000,000.
  return std::min<long long>(INT_MAX, std::max(kLevelsAlwaysAllowed, kLevelsPerRecord * records));
}

void checkLevelCount(const DataTable& data, DataCell source, std::string_view term, long long levels) {
  const long long limit = levelLimit(data.recordCount);
  if (levels <= limit) return;
  const std::string name(term);
  fail("Record %d, column %d (%s): %d gives the term %s %lld levels, far more than %d records can use (at most "
       "%lld); check the number.",
       "第 %d 条记录, 第 %d 列 (%s): %d 使 %s 项有 %lld 个水平, 远超过 %d 条记录所能用到的 (最多 %lld 个); 请检查该编号.",
       source.record, source.column, data.titles[static_cast<size_t>(source.column - 1)].c_str(),
       data.designValue(source.record, source.column), name.c_str(), levels, data.recordCount,
       limit);
}

}  // namespace marl::gen
