#include "design_templates.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "generator_text.h"
#include "program_profile.h"
#include "stdin_answers.h"

namespace marl::gen {
namespace {

// A count the template loops over: environments, generations or blocks.
long long askCount(const char* prompt, const char* english, const char* chinese) {
  std::fputs(prompt, stdout);
  const int count = answerWhole();
  if (count < 0)
    fail("The number of %s cannot be negative: %d.", "%s数目不能为负数: %d.", localized(english, chinese).c_str(), count);
  return count;
}

struct ParentRange {
  long long first = 0;
  long long last = 0;
  long long size() const { return last - first + 1; }
};

ParentRange askParents(const char* prompt, const char* english, const char* chinese) {
  std::fputs(prompt, stdout);
  const auto [first, last] = answerWholePair();
  if (first < 1 || first > last)
    fail("The %s parents %d,%d: the first number must be at least 1 and not above the last.",
         "%s编号 %d,%d: 第一个编号至少为 1, 且不能大于最后一个编号.", localized(english, chinese).c_str(), first, last);
  return {first, last};
}

// Product and sum that stop at LLONG_MAX, which is beyond every limit.
long long product(std::initializer_list<long long> factors) {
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

// Crosses of a female with a male of another number.
long long crossCount(const ParentRange& females, const ParentRange& males) {
  const long long shared = std::max(0LL, std::min(females.last, males.last) - std::max(females.first, males.first) + 1);
  return product({females.size(), males.size()}) - shared;
}

// Record numbers are ints in the data and model files.
void checkRowCount(long long rows) {
  if (rows > INT_MAX)
    fail("The template would have more rows than a data file can hold (at most %d records).",
         "该模板的行数将超过数据文件所能容纳的记录数 (最多 %d 条).", INT_MAX);
}

}  // namespace

bool writeDesignTemplate(std::FILE* file) {
  const long long environments = askCount("\n Input Number for Env.  ", "environments", "环境");
  const ParentRange females = askParents("\n Input First, Last Numbers for Female Parent. ", "female", "母本");
  const ParentRange males = askParents("\n Input First, Last Numbers for Male Parent.   ", "male", "父本");
  const long long generations = askCount("\n Input Number of Generations. ", "generations", "世代");
  const long long blocks = askCount("\n Input Number for Blocks. ", "blocks", "区组");
  const bool maleParentRows = males.last > females.last;
  checkRowCount(product({environments, sum({product({females.size(), blocks}),
                                            maleParentRows ? product({males.size(), blocks}) : 0,
                                            product({crossCount(females, males), generations, blocks})})}));

  auto row = [file](long long e, long long f, long long m, long long g, long long b) {
    std::fprintf(file, "%lld  %lld  %lld  %lld  %lld\n", e, f, m, g, b);
  };
  std::fputs("Year  Female  Male  Cross  Block\n", file);
  for (long long e = 1; e <= environments; ++e) {
    for (long long f = females.first; f <= females.last; ++f)
      for (long long b = 1; b <= blocks; ++b) row(e, f, f, 0, b);
    if (maleParentRows)
      for (long long m = males.first; m <= males.last; ++m)
        for (long long b = 1; b <= blocks; ++b) row(e, m, m, 0, b);
    for (long long f = females.first; f <= females.last; ++f)
      for (long long m = males.first; m <= males.last; ++m)
        if (m != f)
          for (long long g = 1; g <= generations; ++g)
            for (long long b = 1; b <= blocks; ++b) row(e, f, m, g, b);
  }
  return true;
}

bool writeAnimalTemplate(std::FILE* file) {
  const long long environments = askCount("\n Input Number for Env.  ", "environments", "环境");
  const ParentRange females = askParents("\n Input First, Last Numbers for Female Parent.   ", "female", "母本");
  const ParentRange males = askParents("\n Input First, Last Numbers for Male Parent.     ", "male", "父本");
  const long long blocks = askCount("\n Input Number for Blocks. ", "blocks", "区组");
  // Starts at the last female: her rows come twice, as the template always had them.
  const ParentRange extraParents{females.last, males.last};
  const bool extraParentRows = females.last < males.last;
  checkRowCount(product({environments, sum({product({females.size(), blocks}),
                                            extraParentRows ? product({extraParents.size(), blocks}) : 0,
                                            product({crossCount(females, males), blocks})})}));

  auto row = [file](long long e, long long f, long long m, long long g, long long b) {
    std::fprintf(file, "%lld,%lld,%lld,%lld,%lld\n", e, f, m, g, b);
  };
  for (long long e = 1; e <= environments; ++e) {
    for (long long k = females.first; k <= females.last; ++k)
      for (long long b = 1; b <= blocks; ++b) row(e, k, k, 0, b);
    if (extraParentRows)
      for (long long k = extraParents.first; k <= extraParents.last; ++k)
        for (long long b = 1; b <= blocks; ++b) row(e, k, k, 0, b);
    for (long long k = females.first; k <= females.last; ++k)
      for (long long m = males.first; m <= males.last; ++m)
        if (m != k)
          for (long long b = 1; b <= blocks; ++b) row(e, k, m, 1, b);
  }
  return false;
}

}  // namespace marl::gen
