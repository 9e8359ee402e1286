// The kernel bodies over an emulated grid. Operands are sized exactly, so the
// sanitizer build catches any read or write outside them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine_core/gpu_emulation.h"
#include "engine_core/gpu_kernels.h"

namespace k = marl::kernels;
using marl::emulation::forEachThread;
using Index = k::Index;

namespace {

// A fixed seed makes the engine deliver the same numbers on each run, so a failed comparison can
// be repeated. The values lie between -1 and 1, which keeps the product sums small enough for
// absolute tolerances.
std::vector<float> randomValues(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = value(random);
  return v;
}

// Seven is exact in float and differs from the 0 and 1 that the identity test deals with, so an
// unwritten cell can be recognized by plain equality.
constexpr float kSentinel = 7.0f;

}  // namespace

TEST(Kernels, MatrixAddIAddsOneToTheDiagonalOnly) {
  std::vector<float> one = {2.5f};
  forEachThread(k::matrixAddIShape(1), [&](Index gx, Index) { k::matrixAddI(gx, one.data(), 1); });
  EXPECT_EQ(one[0], 3.5f);

  const int n = 300;  // two blocks of 256: 212 threads beyond the matrix
  EXPECT_EQ(k::matrixAddIShape(n).gridX, 2);
  std::vector<float> V(n * n, 0.0f);
  forEachThread(k::matrixAddIShape(n), [&](Index gx, Index) { k::matrixAddI(gx, V.data(), n); });
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) ASSERT_EQ(V[i * n + j], i == j ? 1.0f : 0.0f);
}

TEST(Kernels, IdentityKernelsWriteTheDiagonalOnly) {
  const int n = 5;
  std::vector<float> out(n * n, kSentinel), old(n * n, kSentinel);
  forEachThread(k::initIdentityShape(n), [&](Index x, Index y) { k::initIdentity(x, y, out.data(), n); });
  // The shape has 16 threads for a diagonal of 5, so the kernel itself has to turn away the
  // indices from 5 upwards.
  forEachThread({1, 1, 16, 1}, [&](Index gx, Index) { k::initIdentityOld(gx, old.data(), n); });
  for (int i = 0; i < n * n; ++i) {
    // The diagonal of a 5 x 5 matrix sits at 0, 6, 12, 18 and 24, the multiples of n + 1. The
    // other cells must keep the sentinel: these kernels do not clear them.
    const float expected = i % (n + 1) == 0 ? 1.0f : kSentinel;
    EXPECT_EQ(out[i], expected);
    EXPECT_EQ(old[i], expected);
  }
}

// The magnitude is what counts against the threshold: -4 becomes -0.25, while 1e-5 and 0 stay as
// they were. Powers of two have exact reciprocals, so no tolerance is needed.
TEST(Kernels, InvvInvertsOnlyValuesAboveTheThreshold) {
  std::vector<float> S = {2.0f, 1e-5f, -4.0f, 0.0f};
  forEachThread({1, 1, 8, 1}, [&](Index gx, Index) { k::invv(gx, S.data(), 4); });
  EXPECT_EQ(S, (std::vector<float>{0.5f, 1e-5f, -0.25f, 0.0f}));
}

TEST(Kernels, GroupSumsOfTheQProjection) {
  // Qp 5 x 5 with Qp[i][c] = 10 i + c; groups (0, 2, 5): columns 0-1 and 2-4, added to Qv's 1.
  const std::vector<int> groups = {0, 2, 5};
  std::vector<float> Qp(25);
  for (int i = 0; i < 25; ++i) Qp[i] = float(10 * (i / 5) + i % 5);
  std::vector<float> Qv(10, 1.0f);
  forEachThread({1, 1, 16, 1}, [&](Index gx, Index) { k::getQv(gx, Qv.data(), Qp.data(), groups.data(), 5, 2); });
  // Row i gives 10i + (10i + 1) + 1 = 20i + 2 for the first group and 30i + (2 + 3 + 4) + 1 = 30i
  // + 10 for the second; row 3 must hold 62 and 100.
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Qv[i * 2], float(20 * i + 2));
    EXPECT_EQ(Qv[i * 2 + 1], float(30 * i + 10));
  }

  // Qv 5 x 2 summed over the row groups into W 2 x 2.
  const std::vector<float> Qv5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  std::vector<float> W(4, 0.5f);
  // Rows 0-1 of Qv5 add up to (4, 6) and rows 2-4 to (21, 24). W's starting 0.5 must survive in
  // the results, so the kernel has to add and not assign.
  forEachThread({1, 1, 8, 1}, [&](Index gx, Index) { k::getW(gx, W.data(), Qv5.data(), groups.data(), 2); });
  EXPECT_EQ(W, (std::vector<float>{4.5f, 6.5f, 21.5f, 24.5f}));

  std::vector<float> B = {5, 6, 7, 8};
  const std::vector<float> A = {1, 2, 3, 4};
  // B is input and output at once: each element becomes B - A, for example 7 - 3 = 4.
  forEachThread(k::initIdentityShape(2), [&](Index x, Index y) { k::getQ(x, y, B.data(), A.data(), 2); });
  EXPECT_EQ(B, (std::vector<float>{4, 4, 4, 4}));
}

TEST(Kernels, GetPinvAddsVTransposeSV) {
  const int n = 3;
  const auto VT = randomValues(n * n, 7);
  const std::vector<float> S = {2.0f, 0.5f, 0.0f};
  std::vector<float> out(n * n, 1.0f);
  forEachThread(k::initIdentityShape(n), [&](Index x, Index y) { k::getPinv(x, y, out.data(), VT.data(), S.data(), n); });
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Summing the reference in double leaves the 1e-6 tolerance to the kernel's float
      // arithmetic. The 1.0 is the start value of out, and the zero in S drops the terms with q =
      // 2.
      double sum = 0;
      for (int q = 0; q < n; ++q) sum += double(VT[x * n + q]) * S[q] * VT[y * n + q];
      EXPECT_NEAR(out[y * n + x], 1.0 + sum, 1e-6);
    }
}

TEST(Kernels, BlockPlacementAndCutting) {
  const int n = 5;
  const std::vector<float> block = {1, 2, 3, 4, 5, 6};  // 2 x 3
  std::vector<float> V(n * n, 0.0f), VT(n * n, 0.0f);
  forEachThread(k::initIdentityShape(n), [&](Index x, Index y) {
    // The last two arguments are the row and column of the block's corner. The plain copy fills
    // rows 1-2 and columns 2-4, the transposed one rows 1-3 and columns 2-3, so both fit in 5 x 5.
    k::integrateV2D(x, y, V.data(), n, block.data(), 2, 3, 1, 2);
    k::integrateTV2D(x, y, VT.data(), n, block.data(), 2, 3, 1, 2);
  });
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      // Traced for r = 0, c = 2: the value 3 lands in V[9], row 1 and column 4, and in VT[17], row
      // 3 and column 2.
      EXPECT_EQ(V[(1 + r) * n + 2 + c], block[r * 3 + c]);
      EXPECT_EQ(VT[(1 + c) * n + 2 + r], block[r * 3 + c]);
    }
  // The block sums to 21 and the rest started at zero, so a stray second copy of an element would
  // raise the total.
  float placed = 0, placedT = 0;
  for (int i = 0; i < n * n; ++i) placed += V[i], placedT += VT[i];
  EXPECT_EQ(placed, 21.0f);
  EXPECT_EQ(placedT, 21.0f);

  std::vector<float> cut(2 * 3, 0.0f);
  forEachThread(k::initIdentityShape(3),
                [&](Index x, Index y) { k::getBU2d(x, y, cut.data(), 2, 3, V.data(), n, 1, 2); });
  EXPECT_EQ(cut, block);
}

TEST(Kernels, ColumnScalingReachesPartialBlocks) {
  const int n = 20;  // 2 x 2 blocks of 16 x 16, the second ones partial
  auto VT = randomValues(n * n, 11);
  // The kernel scales VT in place, so the unscaled values have to be saved first.
  const auto before = VT;
  std::vector<float> S(n);
  // Columns 0, 3, 6 and so on get a zero scale and must come through unchanged; the others get
  // 1.0, 1.5, 2.5 and so on.
  for (int x = 0; x < n; ++x) S[x] = x % 3 == 0 ? 0.0f : 0.5f * (x + 1);
  marl::emulation::myblasSgemv(k::initIdentityShape(n), VT.data(), S.data(), n);
  // The expected value multiplies by the reciprocal because the comparison is exact: dividing by
  // S[x] can round differently in the last bit.
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      EXPECT_EQ(VT[y * n + x], S[x] == 0.0f ? before[y * n + x] : before[y * n + x] * (1.0f / S[x]));
}

namespace {

// alpha A op(B) + beta C0 in double, column-major.
double productElement(const std::vector<float>& A, int lda, const std::vector<float>& B, int ldb, bool transposedB,
                      int row, int col, int depth) {
  // Just the sum over the depth is formed here; callers apply alpha and the old C. With
  // transposedB, B is stored as n x k, so its element (col, q) is read at q * ldb + col.
  double sum = 0;
  for (int q = 0; q < depth; ++q)
    sum += double(A[q * lda + row]) * (transposedB ? B[q * ldb + col] : B[col * ldb + q]);
  return sum;
}

}  // namespace

TEST(Kernels, TiledProductsWithPartialTiles) {
  const int m = 70, n = 20, depth = 17;  // two row tiles, two column tiles, steps of 16 and 1
  const int ldc = 128, columns = 32;     // C larger than the product: the rest must stay untouched
  const auto A = randomValues(m * depth, 1);
  const auto B = randomValues(depth * n, 2);   // k x n for NN
  const auto Bt = randomValues(n * depth, 3);  // n x k for NT
  const float alpha = 1.5f, beta = 0.5f;
  for (bool transposed : {false, true}) {
    for (float b : {0.0f, beta}) {
      SCOPED_TRACE(std::string(transposed ? "NT" : "NN") + (b == 0 ? " beta 0" : " beta 0.5"));
      // With beta 0, C is not read: NaN there must not reach the result.
      std::vector<float> C(ldc * columns, b == 0 ? std::numeric_limits<float>::quiet_NaN() : kSentinel);
      const auto shape = k::tiledShape(m, n);
      EXPECT_EQ(shape.gridX, 2);
      EXPECT_EQ(shape.gridY, 2);
      if (transposed)
        marl::emulation::sgemmNT(shape, m, n, A.data(), m, Bt.data(), n, C.data(), ldc, depth, alpha, b);
      else
        marl::emulation::sgemmNN(shape, m, n, A.data(), m, B.data(), depth, C.data(), ldc, depth, alpha, b);
      // The scan covers the whole 128 x 32 buffer, so writes from the parts of the tiles beyond
      // row 69 or column 19 are caught too.
      for (int col = 0; col < columns; ++col)
        for (int row = 0; row < ldc; ++row) {
          const float got = C[col * ldc + row];
          if (row < m && col < n) {
            const double sum = transposed ? productElement(A, m, Bt, n, true, row, col, depth)
                                          : productElement(A, m, B, depth, false, row, col, depth);
            ASSERT_NEAR(got, alpha * sum + (b == 0 ? 0.0 : b * kSentinel), 1e-5) << row << ", " << col;
          } else if (b == 0) {
            // NaN compares unequal to itself, so an untouched cell has to be recognized with isnan
            // here.
            ASSERT_TRUE(std::isnan(got)) << row << ", " << col;
          } else {
            ASSERT_EQ(got, kSentinel) << row << ", " << col;
          }
        }
    }
  }
}

TEST(Kernels, FoldedLowerTriangleProduct) {
  const int n = 70, depth = 17;
  const auto A = randomValues(n * depth, 4);
  std::vector<float> C(n * n, kSentinel);
  const auto shape = k::foldedLowerShape(n);
  // Each parity handles a part of the triangle, so both passes are needed. With beta 1 an element
  // updated by both would contain the product twice, which makes the check below catch overlaps as
  // well as gaps.
  for (int parity : {0, 1}) marl::emulation::ssyrkLN(shape, A.data(), n, C.data(), n, depth, 2.0f, 1.0f, parity, n);
  for (int col = 0; col < n; ++col)
    for (int row = 0; row < n; ++row) {
      const float got = C[col * n + row];
      if (row >= col)
        ASSERT_NEAR(got, 2.0 * productElement(A, n, A, n, true, row, col, depth) + kSentinel, 1e-5) << row << ", " << col;
      else
        ASSERT_EQ(got, kSentinel) << row << ", " << col;
    }
}
