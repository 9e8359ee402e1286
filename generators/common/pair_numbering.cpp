/*
 * Converts between a cross and its pair number in both directions, for factorial and diallel
 * designs. The crossing ranges are gathered first, and the constructor fixes the design and the
 * pair count from them. The two conversions must stay inverse to each other.
 */
#include "generators/common/pair_numbering.h"

#include <algorithm>

namespace marl::gen {

void CrossRanges::add(int female, int male) {
  if (!any) {
    any = true;
    femaleMin = femaleMax = female;
    maleMin = maleMax = male;
    return;
  }
  femaleMin = std::min(femaleMin, female);
  femaleMax = std::max(femaleMax, female);
  maleMin = std::min(maleMin, male);
  maleMax = std::max(maleMax, male);
}

PairNumbering::PairNumbering(int parents, const CrossRanges& ranges) : parents_(parents), ranges_(ranges) {
  if (!ranges.any) return;
  // The comparisons are strict: females 1 to 3 and males 3 to 5 share parent 3, so the design is a
  // diallel.
  factorial_ = ranges.femaleMin > ranges.maleMax || ranges.maleMin > ranges.femaleMax;
  pairCount_ = factorial_ ? 1LL * (ranges.femaleMax - ranges.femaleMin + 1) * (ranges.maleMax - ranges.maleMin + 1)
                        : 1LL * parents * (parents - 1) / 2;
}

std::pair<int, int> PairNumbering::levelParents(int level) const {
  if (level <= parents_) return {level, level};
  const int pair = level - parents_;
  if (factorial_) {
    const int males = ranges_.maleMax - ranges_.maleMin + 1;
    // Females 1 to 3 and males 4 to 5: pair 4 gives female 1 + 3 / 2 = 2 and male 4 + 3 % 2 = 5.
    return {ranges_.femaleMin + (pair - 1) / males, ranges_.maleMin + (pair - 1) % males};
  }
  // Row i: the last row whose earlier pairs number fewer than `pair`.
  int low = 1, high = parents_ - 1;
  while (low < high) {
    // Rounding up makes low = mid advance when high is low + 1; rounding down would loop forever.
    const int mid = (low + high + 1) / 2;
    if (pairsBefore(mid) < pair)
      low = mid;
    else
      high = mid - 1;
  }
  // With 4 parents, 3 pairs come before row 2 and 5 before row 3, so pair 5 is in row 2 and gives
  // (2, 2 + 5 - 3) = (2, 4).
  return {low, low + static_cast<int>(pair - pairsBefore(low))};
}

int PairNumbering::pairNumber(int female, int male) const {
  if (female == male || !ranges_.any) return 0;
  if (factorial_) {
    if (female < ranges_.femaleMin || female > ranges_.femaleMax || male < ranges_.maleMin || male > ranges_.maleMax)
      return 0;
    return (female - ranges_.femaleMin) * (ranges_.maleMax - ranges_.maleMin + 1) + (male - ranges_.maleMin) + 1;
  }
  const int i = std::min(female, male);
  const int j = std::max(female, male);
  return static_cast<int>(pairsBefore(i) + (j - i));
}

}  // namespace marl::gen
