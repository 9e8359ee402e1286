// The library's inverses on the host backend against dense double-precision
// definitions: V^-1 by LU, and Q with the group pseudo-inverse W+.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_core/device_ops_host.h"
#include "gpu_util/matrixInv.h"
#include "gpu_util/tests/library_designs.h"
#include "tests/support/closeness.h"
#include "tests/support/way_out.h"

using marl::test::Dense;
using marl::test::expectClose;
using marl::test::relative;
using marl::test::GroupedDesign;
using marl::test::Level;
using marl::test::makeLevelLists;

namespace {

// The outer vector holds blocks and each block holds levels, so a single block passes as {levels}
// and two as {block1, block2}, both adding to the same V.
Dense inverseOf(int n, const std::vector<std::vector<Level>>& blocks) {
  return marl::test::fromRows(marl::test::denseInverse(n, blocks));
}

// Runs the one-block inverse on a backend of its own, so the count of held blocks covers this call
// alone. The check is an EXPECT, which lets the matrix still reach the caller's comparison after a
// leak.
marl::FloatMatrix1 hostSupInv(const std::vector<Level>& levels, int n) {
  const auto lists = makeLevelLists(levels);
  // Bounds are inclusive and start at 1, so element (i, j) belongs to records i and j as they are
  // numbered in the levels.
  auto out = marl::floatMatrix(1, n, 1, n);
  marl::HostDeviceOps ops;
  marl::gpu_util::tslSupInv(ops, lists.counts, lists.records, lists.coefs, out, n, lists.L);
  EXPECT_EQ(ops.heldBlocks(), 0u) << "a device block left after the inverse";
  return out;
}

// Passes counts and records but not the coefficient lists: the two-block routine never sees them.
// A design used here therefore has to have coefficient 1 throughout, or the dense definition
// describes a different V.
marl::FloatMatrix1 hostRegSupInv(const std::vector<Level>& block1, const std::vector<Level>& block2, int n) {
  const auto lists1 = makeLevelLists(block1), lists2 = makeLevelLists(block2);
  auto out = marl::floatMatrix(1, n, 1, n);
  marl::HostDeviceOps ops;
  marl::gpu_util::tslRegSupInv(ops, lists1.counts, lists1.records, lists2.counts, lists2.records, out, n, lists1.L,
                               lists2.L);
  EXPECT_EQ(ops.heldBlocks(), 0u) << "a device block left after the inverse";
  return out;
}

// Both group-summed forms on the host backend.
struct GroupedForms {
  marl::test::GroupedResult oneBlock, blockwise;
};

// Runs the two forms one after the other on the same backend, and the leak check covers both. The
// callables refer to ops, so it is declared first and outlives them.
GroupedForms hostGrouped(const GroupedDesign& design) {
  marl::HostDeviceOps ops;
  const marl::test::Inverses inverses = marl::test::onBackend(ops);
  GroupedForms forms{marl::test::runGrouped(inverses.bigQ, design), marl::test::runGrouped(inverses.bigQ2B, design)};
  EXPECT_EQ(ops.heldBlocks(), 0u) << "a device block left after the group-summed inverses";
  return forms;
}

constexpr double kSingle = 2e-5;  // single-precision results against double definitions

}  // namespace

TEST(LuInverse, WorkedExamples) {
  // Expected values are the inverse of V = [[2, 1, 0], [1, 2, 0], [0, 0, 1]]: the upper block has
  // determinant 3, giving 2/3 and -1/3, and record 3 keeps its 1 from I.
  expectClose(hostSupInv(marl::test::threeRecordExample(), 3),
              marl::test::fromRows({{2.0 / 3, -1.0 / 3, 0}, {-1.0 / 3, 2.0 / 3, 0}, {0, 0, 1}}), relative(1e-6));
  // Record 1 is in one level of each block, so its diagonal element is 1 + 1 + 1 = 3 and the
  // inverse holds 1/3. Record 2 is in no level and keeps 1.
  expectClose(hostRegSupInv({{{1, 1.0f}}}, {{{1, 1.0f}}}, 2), marl::test::fromRows({{1.0 / 3, 0}, {0, 1}}),
              relative(1e-6));
  // No levels, or levels without entries or with zero coefficients: exactly I.
  expectClose(hostSupInv({}, 3), Dense::identity(3), relative(0.0));
  expectClose(hostSupInv({{}, {{1, 0.0f}, {2, 0.0f}}}, 2), Dense::identity(2), relative(0.0));
}

TEST(LuInverse, OneBlockMatchesDenseInverse) {
  struct Case {
    int n, L;
    unsigned seed;
  };
  // The seed is part of the case, so a failing size can be run again on the same design; the trace
  // names it by n.
  for (const Case c : {Case{2, 3, 11}, Case{31, 7, 12}, Case{64, 16, 13}, Case{257, 20, 14}}) {
    SCOPED_TRACE(c.n);
    const auto levels = marl::test::randomLevels(c.n, c.L, c.seed, false);
    expectClose(hostSupInv(levels, c.n), inverseOf(c.n, {levels}), relative(kSingle));
  }
}

TEST(LuInverse, TwoBlocksMatchDenseInverse) {
  const auto block1 = marl::test::randomLevels(33, 6, 5, true), block2 = marl::test::randomLevels(33, 4, 6, true);
  expectClose(hostRegSupInv(block1, block2, 33), inverseOf(33, {block1, block2}), relative(kSingle));
}

TEST(LuInverse, RowInterchangesAreAppliedBeforeTheSolves) {
  // z = (1, 3): V = [[2, 3], [3, 10]], so the LU takes row 2 as its first pivot.
  const std::vector<Level> levels = {{{1, 1.0f}, {2, 3.0f}}};
  // V = I + z z' written out: 1 + 1 = 2, 1 * 3 = 3 and 1 + 9 = 10. It is symmetric, so row or
  // column order in memory makes no difference.
  float V[4] = {2, 3, 3, 10};
  int pivots[2] = {};
  marl::HostDeviceOps ops;
  ASSERT_EQ(ops.culaInitialize(), culaNoError);
  // The factorisation overwrites V and reports its interchanges as row numbers from 1. In column 1
  // the larger element is 3, in row 2, so pivots[0] is 2. This is asserted first: without an
  // interchange the comparison below would not exercise the pivots.
  ASSERT_EQ(ops.culaDeviceSgetrf(2, 2, V, 2, pivots), culaNoError);
  ASSERT_EQ(pivots[0], 2);
  // The determinant is 20 - 9 = 11. If the interchange were left out of the right-hand side, the
  // columns would come back swapped, with -3/11 and 10/11 in the first row.
  expectClose(hostSupInv(levels, 2), marl::test::fromRows({{10.0 / 11, -3.0 / 11}, {-3.0 / 11, 2.0 / 11}}),
              relative(1e-6));
}

TEST(GroupProjection, BothFormsMatchTheDenseDefinition) {
  struct Case {
    const char* what;
    int n, L;
    std::vector<int> groups;
    unsigned seed;
  };
  // An empty group gives X a zero column, so W has a zero row and column there and W+ keeps them
  // at zero. Sizes may also sum to less than n: 6 + 8 covers 14 of 25 records, and the other 11
  // have zero rows in X but still count in V^-1 and Q.
  const Case cases[] = {
      {"four records", 4, 2, {2, 2}, 7},
      {"odd count", 9, 5, {3, 2, 4}, 8},
      {"forty records", 40, 12, {10, 7, 13, 10}, 9},
      {"an empty group", 33, 6, {5, 0, 9, 12}, 10},
      {"records after the last group", 25, 4, {6, 8}, 11},
      {"one record", 1, 1, {1}, 12},
      {"one level", 2, 1, {1, 1}, 13},
      {"no levels", 7, 0, {3, 4}, 14},
      {"blocks beyond one tile", 65, 9, {17, 16, 32}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GroupedDesign design{c.n, marl::test::randomLevels(c.n, c.L, c.seed, false), c.groups};
    const marl::test::DenseGrouped expected = marl::test::denseGrouped(design);
    const GroupedForms forms = hostGrouped(design);
    // Both forms have to meet the same dense result, and the inner trace tells which one missed
    // it. Comparing them only with each other would let a shared error pass.
    for (const auto* result : {&forms.oneBlock, &forms.blockwise}) {
      SCOPED_TRACE(result == &forms.oneBlock ? "one block" : "block-wise");
      expectClose(result->Q, expected.Q, relative(kSingle));
      expectClose(result->W, expected.W, relative(1e-4));
    }
  }
}

TEST(GroupProjection, OneGroupOfAllRecords) {
  // W is the sum of all elements of V^-1, and W+ = 1 / W.
  const GroupedDesign design{6, marl::test::randomLevels(6, 3, 21, false), {6}};
  // X is a single column of ones here, so X'V^-1 X reduces to this double sum. W is taken from the
  // dense inverse and does not depend on the routines under test.
  const Dense Vinv = inverseOf(6, {design.levels});
  double W = 0;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 6; ++j) W += Vinv(i, j);
  const GroupedForms forms = hostGrouped(design);
  // The tolerance is 1e-5 of the expected 1 / W, so it scales with the value.
  EXPECT_NEAR(forms.oneBlock.W[1][1], 1 / W, 1e-5 / W);
  EXPECT_NEAR(forms.blockwise.W[1][1], 1 / W, 1e-5 / W);
}

TEST(GroupProjection, SmallSingularValueEntersUnchanged) {
  // Record 5, alone in group 2 and in its level with coefficient 1000, has
  // V^-1 = 1 / (1 + 1e6) and no tie to the others: W = diag(w1, 1e-6), so
  // W+ = diag(1 / w1, 1e-6), not 1e6.
  const GroupedDesign design{5, {{{1, 1.0f}, {2, 1.0f}}, {{3, 1.0f}, {4, 0.5f}}, {{5, 1000.0f}}}, {4, 1}};
  // About 1e-6, which lies below the 1e-4 bound of the pseudo-inverse rule and so is kept as it
  // is.
  const double small = 1 / (1 + 1e6);
  const marl::test::DenseGrouped expected = marl::test::denseGrouped(design);
  // The dense reference must itself keep the small value before the routines are compared with it;
  // an inverted one would be near 1e6.
  ASSERT_NEAR(expected.W(2, 2), small, 1e-12);
  const GroupedForms forms = hostGrouped(design);
  for (const auto* result : {&forms.oneBlock, &forms.blockwise}) {
    EXPECT_NEAR(result->W[2][2], small, 1e-9);
    // No level joins the two groups, so the cross elements must be exactly 0 rather than merely
    // small.
    EXPECT_EQ(result->W[1][2], 0.0f);
    EXPECT_EQ(result->W[2][1], 0.0f);
    expectClose(result->Q, expected.Q, relative(kSingle));
    expectClose(result->W, expected.W, relative(1e-4));
  }
}

// With n = 0 and two groups, W is a 2 x 2 zero matrix and its pseudo-inverse is zero as well.
TEST(GroupProjection, NoRecordsGiveAZeroPseudoInverse) {
  for (const auto* form : {"one block", "block-wise"}) {
    SCOPED_TRACE(form);
    marl::HostDeviceOps ops;
    const marl::test::Inverses inverses = marl::test::onBackend(ops);
    const auto lists = makeLevelLists({});
    auto sizes = marl::ivector(1, 2);
    auto out = marl::floatMatrix(1, 1, 1, 1);
    auto outW = marl::floatMatrix(1, 2, 1, 2);
    // Filled with a value other than zero, so the zeros found below must have been written by the
    // routine.
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) outW[i][j] = 7.0f;
    const auto& routine = std::string(form) == "one block" ? inverses.bigQ : inverses.bigQ2B;
    routine(lists.counts, lists.records, lists.coefs, out, 0, 0, sizes, outW, 2);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) EXPECT_EQ(outW[i][j], 0.0f);
    // The result has to come without a single backend operation, as there is nothing to factorise.
    EXPECT_EQ(ops.operations(), 0);
  }
}

TEST(GroupProjectionDeathTest, RefusesGroupsThatDoNotFitTheRecords) {
  struct Case {
    const char* what;
    int n;
    std::vector<int> groups;
    std::string message;
  };
  // The sizes 2, -1 and 3 add up to exactly n = 4, so a check of the sum alone would accept them.
  // The group named in the message is counted from 1.
  const Case cases[] = {
      {"negative size", 4, {2, -1, 3}, "group 2 has -1 records"},
      {"more records than n", 4, {2, 3}, "the groups hold more than the 4 records"},
      {"no group", 4, {}, "there must be at least one group, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GroupedDesign design{c.n, {{{1, 1.0f}}}, c.groups};
    for (const char* routine : {"tslSupInv_BigQ", "tslSupInv_BigQ_2B"}) {
      marl::HostDeviceOps ops;
      const marl::test::Inverses inverses = marl::test::onBackend(ops);
      const auto& form = std::string(routine) == "tslSupInv_BigQ" ? inverses.bigQ : inverses.bigQ2B;
      // Each refusal ends the process, so it runs in a child. The pattern is anchored at both
      // ends, which makes the message the whole of stderr, and the escaped parentheses after the
      // name keep the two routines apart.
      EXPECT_EXIT(marl::test::runAsProgram([&] { marl::test::runGrouped(form, design); }), testing::ExitedWithCode(1),
                  std::string("^") + routine + "\\(\\): " + c.message + "\n$");
    }
  }
}

TEST(GroupProjection, GroupStartsAreCumulative) {
  auto sizes = marl::ivector(1, 3);
  sizes[1] = 2;
  sizes[2] = 0;
  sizes[3] = 3;
  // Entry g - 1 counts the records before group g: 0, then 2, again 2 after the empty group, and
  // last the total 5. The total may stay below the 6 records.
  EXPECT_EQ(marl::gpu_util::groupStarts("x", sizes, 3, 6), (std::vector<int>{0, 2, 2, 5}));
}
