#include "pair_numbering.h"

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
  for (int i = 1; i <= parents; ++i) levels_.emplace_back(i, i);
  if (!ranges.any) return;
  factorial_ = ranges.femaleMin > ranges.maleMax || ranges.maleMin > ranges.femaleMax;
  if (factorial_) {
    for (int f = ranges.femaleMin; f <= ranges.femaleMax; ++f)
      for (int m = ranges.maleMin; m <= ranges.maleMax; ++m) levels_.emplace_back(f, m);
  } else {
    for (int i = 1; i < parents; ++i)
      for (int j = i + 1; j <= parents; ++j) levels_.emplace_back(i, j);
  }
  pairCount_ = static_cast<int>(levels_.size()) - parents;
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
  // Pairs before row i: (p - 1) + (p - 2) + ... + (p - i + 1).
  return (i - 1) * parents_ - (i - 1) * i / 2 + (j - i);
}

}  // namespace marl::gen
