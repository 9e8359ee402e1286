/*
 * Dots matrix rows with one or two trait vectors and sums the products of those dots, holding at
 * most one file row at a time in s.row. Each entry point takes its accumulator type from its own
 * policy field, and dots and outer sum stay at that width until the total is rounded to float.
 * Forms that read a file overwrite s.row, so two of them cannot run at once on the same sample.
 */
#include "engine_core/quad_forms.h"

#include <algorithm>
#include <vector>

#include "engine_core/sum_width.h"

namespace marl {
namespace {

// Both factors are widened before the multiplication, so a double accumulator also gets double
// products. Element 0, the placeholder of file rows, is skipped.
template <class Acc>
Acc dot(const FloatVector1& row, const FloatVector1& y, int n) {
  Acc sum = 0;
  for (int j = 1; j <= n; ++j) sum += Acc(row[j]) * Acc(y[j]);
  return sum;
}

// sum over `count` rows read in sequence of (row . y1)(row . y2).
template <class Acc>
float crossOverFileRows(MinqueSample& s, ScratchFile& file, int count, const FloatVector1& y1,
                        const FloatVector1& y2) {
  Acc total = 0;
  for (int i = 0; i < count; ++i) {
    file.readRow(s.row, s.n());
    const Acc t1 = dot<Acc>(s.row, y1, s.n());
    // Comparing addresses detects one vector passed twice and reuses t1, which saves the second
    // dot of a square.
    total += t1 * (&y1 == &y2 ? t1 : dot<Acc>(s.row, y2, s.n()));
  }
  return static_cast<float>(total);
}

// The same over the rows of Q in memory.
template <class Acc>
float crossOverQ(const MinqueSample& s, const FloatVector1& y1, const FloatVector1& y2) {
  Acc total = 0;
  for (int i = 1; i <= s.n(); ++i) {
    const Acc t1 = dot<Acc>(s.q[i], y1, s.n());
    total += t1 * (&y1 == &y2 ? t1 : dot<Acc>(s.q[i], y2, s.n()));
  }
  return static_cast<float>(total);
}

}  // namespace

float factorQuadForm(MinqueSample& s, ScratchFile& file, LevelRange rows, const FloatVector1& y,
                     FloatVector1* levelQy) {
  return withSumWidth(s.policy.sums.factorQuad, [&]<class Acc>() {
    Acc total = 0;
    for (int l = rows.first; l <= rows.last; ++l) {
      file.readRow(s.row, s.n());
      const Acc t = dot<Acc>(s.row, y, s.n());
      // Indexed by level number, not by reading order: for rows 4..6 the first row read fills
      // entry 4. The stored value is rounded, while the sum below uses the unrounded t.
      if (levelQy) (*levelQy)[l] = static_cast<float>(t);
      total += t * t;
    }
    return static_cast<float>(total);
  });
}

float covQuadForm(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b,
                  const FloatVector1& y) {
  return covCrossQuadForm(s, file, slot, a, b, y, y);
}

float covCrossQuadForm(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b,
                       const FloatVector1& y1, const FloatVector1& y2) {
  const int n = s.n();
  // With a = 1..5 and b = 6..8 this gives 3 pairs, (1,6), (2,7) and (3,8); an empty range gives 0
  // and no reads.
  const int pairs = std::min(a.count(), b.count());
  return withSumWidth(s.policy.sums.covQuad, [&]<class Acc>() {
    // All dots of a are kept at full width before b is read, so one row buffer serves both and the
    // file is walked in two forward runs.
    std::vector<Acc> stored(static_cast<size_t>(pairs));
    for (int i = 0; i < pairs; ++i) {
      file.seek(uqRowByte(slot, n, a.first + i));
      file.readRow(s.row, n);
      stored[static_cast<size_t>(i)] = dot<Acc>(s.row, y1, n);
    }
    Acc total = 0;
    for (int i = 0; i < pairs; ++i) {
      file.seek(uqRowByte(slot, n, b.first + i));
      file.readRow(s.row, n);
      total += stored[static_cast<size_t>(i)] * dot<Acc>(s.row, y2, n);
    }
    return static_cast<float>(total);
  });
}

float errorQuadForm(MinqueSample& s, ScratchFile& file, const FloatVector1& y) {
  return withSumWidth(s.policy.sums.errorQuad,
                      [&]<class Acc>() { return crossOverFileRows<Acc>(s, file, s.n(), y, y); });
}

float errorQuadFormMem(const MinqueSample& s, const FloatVector1& y) {
  // This width is set separately from that of the file form, so the two may round differently over
  // the same Q.
  return withSumWidth(s.policy.sums.errorQuadInMemory, [&]<class Acc>() { return crossOverQ<Acc>(s, y, y); });
}

float factorCrossQuadForm(MinqueSample& s, ScratchFile& file, LevelRange rows, const FloatVector1& y1,
                          const FloatVector1& y2) {
  // Only the count of the range is used; the file position alone decides which levels are read.
  return withSumWidth(s.policy.sums.factorCrossQuad,
                      [&]<class Acc>() { return crossOverFileRows<Acc>(s, file, rows.count(), y1, y2); });
}

float errorCrossQuadForm(MinqueSample& s, ScratchFile& file, const FloatVector1& y1, const FloatVector1& y2) {
  return withSumWidth(s.policy.sums.errorCrossQuad,
                      [&]<class Acc>() { return crossOverFileRows<Acc>(s, file, s.n(), y1, y2); });
}

float errorCrossQuadFormMem(const MinqueSample& s, const FloatVector1& y1, const FloatVector1& y2) {
  return withSumWidth(s.policy.sums.errorCrossQuadInMemory, [&]<class Acc>() { return crossOverQ<Acc>(s, y1, y2); });
}

}  // namespace marl
