#pragma once
// Numbering of the parent pairs of a crossing design. Crosses are the records
// whose two parents differ; their ranges tell the design: a factorial when the
// two parent sets do not overlap (pairs numbered female by female, male by
// male within it), else a diallel (i < j numbered row by row, (i, j) and
// (j, i) sharing a number). Dominance-type terms have L = p + pairs levels:
// level i the parent i (i, i), level p + k pair number k.

#include <utility>

namespace marl::gen {

struct CrossRanges {
  bool any = false;  // no cross record: no pairs
  int femaleMin = 0, femaleMax = 0, maleMin = 0, maleMax = 0;
  void add(int female, int male);  // a record whose parents differ
};

class PairNumbering {
 public:
  PairNumbering() = default;
  PairNumbering(int parents, const CrossRanges& ranges);

  int parents() const { return parents_; }
  // Levels of a pair term; the caller checks that they fit its tables before
  // asking for the parents of a level or the pair of a cross.
  long long pairCount() const { return pairCount_; }
  long long levelCount() const { return parents_ + pairCount_; }
  bool factorial() const { return factorial_; }
  // Pair number of a cross, 0 when the two parents have none (equal parents,
  // or outside the crossing ranges of a factorial).
  int pairNumber(int female, int male) const;
  // The two parents of level 1..levelCount(): (i, i), then the pairs in order.
  std::pair<int, int> levelParents(int level) const;

 private:
  // Diallel pairs numbered before row i: (p - 1) + (p - 2) + ... + (p - i + 1).
  long long pairsBefore(int i) const { return 1LL * (i - 1) * parents_ - 1LL * (i - 1) * i / 2; }
  int parents_ = 0;
  long long pairCount_ = 0;
  bool factorial_ = false;
  CrossRanges ranges_;
};

}  // namespace marl::gen
