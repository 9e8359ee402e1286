/*
 * Checks the bounds, zero fill and row storage of the vectors and matrices. Both bounds of a range
 * are inclusive, so 0 to 7 makes eight elements.
 */
#include "run_support/arrays.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace marl;

TEST(Arrays, EmptyVectorIsNoFailure) {
  // An upper bound one below the lower is the valid empty range, not a failed allocation.
  FloatVector1 v = floatVector(1, 0);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.begin(), v.end());
}

TEST(Arrays, ZeroBasedVectorIsZeroFilled) {
  FloatVector1 v = floatVector(0, 7);
  ASSERT_EQ(v.size(), 8);
  for (long i = 0; i <= 7; ++i) EXPECT_EQ(v[i], 0.0f);
  IntVector1 w = ivector(1, 5);
  for (long i = 1; i <= 5; ++i) EXPECT_EQ(w[i], 0);
}

TEST(Arrays, MatrixRowsAreIndependent) {
  FloatMatrix1 m = floatMatrix(1, 3, 1, 4);
  for (long j = 1; j <= 4; ++j) m[2][j] = 7.0f;
  for (long i : {1L, 3L})
    for (long j = 1; j <= 4; ++j) EXPECT_EQ(m[i][j], 0.0f);
  // In one contiguous block the element after m[1][4] would be m[2][1]; the addresses must differ.
  EXPECT_NE(&m[1][4] + 1, &m[2][1]) << "rows must be separate blocks";
}

TEST(Arrays, MatrixWithOffsetRanges) {
  IntMatrix1 m = imatrix(0, 2, 0, 3);
  m[0][0] = 1;
  m[2][3] = 9;
  EXPECT_EQ(m.rows(), 3);
  EXPECT_EQ(m[0].lo(), 0);
  EXPECT_EQ(m[2].hi(), 3);
  EXPECT_EQ(m[2][3], 9);
  EXPECT_EQ(m[1][2], 0);
}

TEST(Arrays, RaggedMatrixRowsHoldLenPlusOne) {
  IntVector1 len = ivector(1, 3);
  len[1] = 2;
  len[2] = 0;
  len[3] = 5;
  for (long ncl : {0L, 1L}) {
    // Row i runs from ncl to ncl + len[i]. With ncl 1 and len 5 that is 1 to 6, six elements, and
    // a length of 0 still leaves one.
    IntMatrix1 m = imatrix(3, ncl, len);
    const long sizes[] = {3, 1, 6};
    for (long i = 1; i <= 3; ++i) {
      EXPECT_EQ(m[i].lo(), ncl);
      EXPECT_EQ(m[i].hi(), ncl + len[i]);
      EXPECT_EQ(m[i].size(), sizes[i - 1]);
      for (long j = m[i].lo(); j <= m[i].hi(); ++j) EXPECT_EQ(m[i][j], 0);
    }
  }
}

TEST(Arrays, MatrixMovesKeepRows) {
  FloatMatrix1 a = floatMatrix(1, 2, 1, 2);
  a[2][2] = 3.5f;
  FloatMatrix1 b = std::move(a);
  EXPECT_EQ(b[2][2], 3.5f);
}
