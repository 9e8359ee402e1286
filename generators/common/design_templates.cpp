/*
 * Writes empty experiment designs after asking for their sizes. Both crossing templates fill one
 * design description from the answers, and a shared writer first computes the row count, refuses a
 * design with too many rows, then lists parents and crosses by environment. The variety trial has
 * its own questions and nested loops but applies the same limit. Counting and writing must follow
 * the same rules, or the limit would be tested against a wrong number.
 */
#include "generators/common/design_templates.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <optional>

#include "generators/common/generator_text.h"
#include "generators/common/stdin_answers.h"
#include "run_support/program_profile.h"

namespace marl::gen {
namespace {

// A count the template loops over: environments, generations or blocks; the
// prompt goes to `stream`.
long long askCount(const char* prompt, const char* english, const char* chinese, std::FILE* stream = stdout) {
  std::fputs(prompt, stream);
  const int count = answerWhole();
  // Zero is accepted: a loop from 1 to 0 runs no pass, so the template simply gets no rows from
  // it.
  if (count < 0)
    fail("The number of %s cannot be negative: %d.", "%s数目不能为负数: %d.", localized(english, chinese).c_str(), count);
  // Widened to long long so that later products and loop counters do not overflow int.
  return count;
}

// Both ends are included, so 3 to 7 has size 5. The default 0 to 0 has size 1, not 0, which is why
// an absent second range is an empty optional.
struct ParentRange {
  long long first = 0;
  long long last = 0;
  long long size() const { return last - first + 1; }
};

ParentRange askParents(const char* prompt, const char* english, const char* chinese) {
  std::fputs(prompt, stdout);
  const auto [first, last] = answerWholePair();
  // Equal numbers pass and give a range of one parent.
  if (first < 1 || first > last)
    fail("The %s parents %d,%d: the first number must be at least 1 and not above the last.",
         "%s编号 %d,%d: 第一个编号至少为 1, 且不能大于最后一个编号.", localized(english, chinese).c_str(), first, last);
  return {first, last};
}

// Product and sum that stop at LLONG_MAX, which is beyond every limit.
long long product(std::initializer_list<long long> factors) {
  // The builtin returns true on overflow, and the result is then pinned at LLONG_MAX, which still
  // compares as above INT_MAX.
  long long result = 1;
  for (long long factor : factors)
    if (__builtin_mul_overflow(result, factor, &result)) return LLONG_MAX;
  return result;
}

long long sum(std::initializer_list<long long> terms) {
  long long result = 0;
  for (long long term : terms)
    if (__builtin_add_overflow(result, term, &result)) return LLONG_MAX;
  return result;
}

// The rows of a template: each environment lists the parent rows of the
// females, then those of a second range (if any), then every cross of a
// female with a male of another number for each generation; each row once
// per block.
struct TemplateDesign {
  // The default of one generation is what a template without a generation question relies on.
  long long environments = 0;
  ParentRange females, males;
  std::optional<ParentRange> moreParents;
  long long generations = 1;
  long long blocks = 0;
};

// Example: females 1 to 3 and males 2 to 5 share parents 2 and 3, so there are 3 * 4 - 2 = 10
// crosses. With males as the second range, 3 + 4 = 7 parent rows join them; two generations give 7
// + 20 = 27 rows per environment and block.
long long rowCount(const TemplateDesign& design) {
  const ParentRange& f = design.females;
  const ParentRange& m = design.males;
  // Disjoint ranges make the difference negative, as in 3 - 6 + 1 = -2, so it is raised to 0.
  const long long shared = std::max(0LL, std::min(f.last, m.last) - std::max(f.first, m.first) + 1);
  const long long crosses = product({f.size(), m.size()}) - shared;
  const long long parents = sum({f.size(), design.moreParents ? design.moreParents->size() : 0});
  // Environments and blocks stand first so that a zero in either gives 0 rows even when the last
  // factor is pinned at LLONG_MAX.
  return product({design.environments, design.blocks, sum({parents, product({crosses, design.generations})})});
}

// Record numbers are ints in the data and model files.
void writeRows(std::FILE* file, const TemplateDesign& design, const char* separator) {
  if (rowCount(design) > INT_MAX)
    fail("The template would have more rows than a data file can hold (at most %d records).",
         "该模板的行数将超过数据文件所能容纳的记录数 (最多 %d 条).", INT_MAX);
  auto row = [&](long long e, long long f, long long m, long long g, long long b) {
    std::fprintf(file, "%lld%s%lld%s%lld%s%lld%s%lld\n", e, separator, f, separator, m, separator, g, separator, b);
  };
  // A parent row carries the same number as female and male, with generation 0; crosses start at
  // generation 1.
  auto parentRows = [&](long long e, const ParentRange& parents) {
    for (long long k = parents.first; k <= parents.last; ++k)
      for (long long b = 1; b <= design.blocks; ++b) row(e, k, k, 0, b);
  };
  for (long long e = 1; e <= design.environments; ++e) {
    parentRows(e, design.females);
    // Parents already listed among the females are repeated here, and rowCount counts them twice
    // as well.
    if (design.moreParents) parentRows(e, *design.moreParents);
    // Skipping equal numbers matches the shared parents that rowCount subtracts. Blocks change
    // fastest, then generations, males and females.
    for (long long f = design.females.first; f <= design.females.last; ++f)
      for (long long m = design.males.first; m <= design.males.last; ++m)
        if (m != f)
          for (long long g = 1; g <= design.generations; ++g)
            for (long long b = 1; b <= design.blocks; ++b) row(e, f, m, g, b);
  }
}

}  // namespace

// The order of the questions is the order in which standard input must supply the answers.
bool writeDesignTemplate(std::FILE* file) {
  TemplateDesign design;
  design.environments = askCount("\n Input Number for Env.  ", "environments", "环境");
  design.females = askParents("\n Input First, Last Numbers for Female Parent. ", "female", "母本");
  design.males = askParents("\n Input First, Last Numbers for Male Parent.   ", "male", "父本");
  design.generations = askCount("\n Input Number of Generations. ", "generations", "世代");
  design.blocks = askCount("\n Input Number for Blocks. ", "blocks", "区组");
  if (design.males.last > design.females.last) design.moreParents = design.males;
  std::fputs("Year  Female  Male  Cross  Block\n", file);
  writeRows(file, design, "  ");
  return true;
}

// One generation; the second parent rows start at the last female, so her
// rows come twice, as the template always had them.
bool writeAnimalTemplate(std::FILE* file) {
  // Generations are not asked, so the default of 1 stands and each cross appears once per
  // environment and block.
  TemplateDesign design;
  design.environments = askCount("\n Input Number for Env.  ", "environments", "环境");
  design.females = askParents("\n Input First, Last Numbers for Female Parent.   ", "female", "母本");
  design.males = askParents("\n Input First, Last Numbers for Male Parent.     ", "male", "父本");
  design.blocks = askCount("\n Input Number for Blocks. ", "blocks", "区组");
  if (design.females.last < design.males.last) design.moreParents = ParentRange{design.females.last, design.males.last};
  writeRows(file, design, ",");
  return false;
}

bool writeTrialTemplate(std::FILE* file) {
  const long long varieties = askCount("\n Input Numbers for Variety.  ", "varieties", "品种", stderr);
  const long long years = askCount("\n Input Number for Year.  ", "years", "年份", stderr);
  const long long locations = askCount("\n Input Numbers for Location.  ", "locations", "地点", stderr);
  const long long blocks = askCount("\n Input Number for Blocks.  ", "blocks", "区组", stderr);
  if (product({varieties, years, locations, blocks}) > INT_MAX)
    fail("The template would have more rows than a data file can hold (at most %d records).",
         "该模板的行数将超过数据文件所能容纳的记录数 (最多 %d 条).", INT_MAX);
  std::fputs("Var Year Loca Blk Trait\n", file);
  // Runs from 1 over the whole file without restarting: with 2 varieties, 1 year, 1 location and 3
  // blocks, the second variety starts at 4.
  long long row = 0;
  for (long long v = 1; v <= varieties; ++v)
    for (long long y = 1; y <= years; ++y)
      for (long long l = 1; l <= locations; ++l)
        for (long long b = 1; b <= blocks; ++b) std::fprintf(file, "%lld %lld %lld %lld %lld\n", v, y, l, b, ++row);
  return true;
}

}  // namespace marl::gen
