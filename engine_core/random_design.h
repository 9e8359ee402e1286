#pragma once
// The random-effect design and fixed-effect incidence of one data sample.

#include "run_support/arrays.h"

namespace marl {

// A run of consecutive random levels first..last (empty when last < first).
struct LevelRange {
  int first = 1;
  int last = 0;
  int count() const { return last >= first ? last - first + 1 : 0; }
};

// Sparse design of the random terms: level l (1..L) is the column z_l with
// z_l[records[l][k]] = coefs[l][k], k = 1..recordCount[l]. Levels are numbered
// term by term: term t owns levels termOffset[t] + 1 .. termOffset[t] + termLevels[t].
struct RandomDesign {
  int n = 0;  // records of the sample
  int randomTermCount = 0;  // random terms
  int L = 0;  // random levels of all terms
  IntVector1 termLevels;   // 1..randomTermCount
  IntVector1 termOffset;   // 1..randomTermCount
  IntVector1 recordCount;  // 1..L (0 allowed)
  IntMatrix1 records;      // rows 1..L, entries 1..recordCount[l]
  FloatMatrix1 coefs;      // rows 1..L, entries 1..recordCount[l]
  FloatVector1 priors;     // the terms' components, then the error prior

  LevelRange termRange(int t) const { return {termOffset[t] + 1, termOffset[t] + termLevels[t]}; }
  float errorPrior() const { return priors[randomTermCount + 1]; }
};

// Fixed-effect (environment) incidence of one sample. The program's policy
// says which form a program uses: in the grouped form the records of level 1
// come first, then those of level 2, and so on, so the counts alone place
// them; the list form names the records of each level in `records`.
struct FixedIncidence {
  int a = 0;               // fixed levels
  IntVector1 recordCount;  // 1..a (0 allowed)
  IntMatrix1 records;      // list form only: rows 1..a, entries 1..recordCount[k]
};

}  // namespace marl
