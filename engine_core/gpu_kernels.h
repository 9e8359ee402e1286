#pragma once
// Bodies of the device kernels, written once for nvcc and the host compiler.
//
// Each kernel of the CUDA modules is a thin __global__ wrapper that computes
// its thread's global indices and calls the body here; the host form of the
// device path (gpu_emulation.h) runs the same bodies over an emulated grid.
// Kernels with a block barrier are split into the phases between barriers.
//
// Matrix sizes are ints as the kernels' parameters are; thread indices and
// flat element indices are 64-bit, so no index wraps for any int size.

#include <math.h>

#include <cstddef>
#include <cstdint>

#ifdef __CUDACC__
#define MARL_HD __host__ __device__
#else
#define MARL_HD
#endif

namespace marl::kernels {

using Index = std::int64_t;

// Launch configuration: grid of gridX x gridY blocks of blockX x blockY threads.
struct LaunchShape {
  Index gridX = 1;
  Index gridY = 1;
  int blockX = 1;
  int blockY = 1;
};

// The launches the device inverses make.
inline LaunchShape matrixAddIShape(int size) { return {(Index{size} + 255) / 256, 1, 256, 1}; }
inline LaunchShape initIdentityShape(int size) {
  const Index blocks = (Index{size} + 15) / 16;
  return {blocks, blocks, 16, 16};
}

// Element (row, col) of a matrix stored with `stride` elements between rows
// (row-major) or between columns (column-major, with row and col swapped).
MARL_HD inline Index flat(Index major, Index stride, Index minor) { return major * stride + minor; }

MARL_HD inline void matrixAddI(Index idx, float* V, int size) {
  if (idx < size) V[flat(idx, size, idx)] += 1.0f;
}

MARL_HD inline void initIdentity(Index x, Index y, float* out, int size) {
  if (x < size && y < size && x == y) out[flat(y, size, x)] = 1.0f;
}

MARL_HD inline void initIdentityOld(Index idx, float* out, int size) {
  const Index p = flat(idx, size, idx);
  if (idx >= 0 && p < Index{size} * size) out[p] = 1.0f;
}

MARL_HD inline void getQ(Index x, Index y, float* B, const float* A, int size) {
  if (x < size && y < size) B[flat(y, size, x)] -= A[flat(y, size, x)];
}

// Row sums of Qp over the column groups given by the cumulative offsets groupStart.
MARL_HD inline void getQv(Index idx, float* Qv, const float* Qp, const int* groupStart, int size, int nx) {
  if (nx < 1) return;
  const Index i = idx / nx;
  const Index j = idx % nx;
  if (i >= size || j >= nx) return;
  for (Index k = groupStart[j]; k < groupStart[j + 1]; ++k) Qv[flat(i, nx, j)] += Qp[flat(i, size, k)];
}

// Column sums of Qv over the row groups given by groupStart.
MARL_HD inline void getW(Index idx, float* W, const float* Qv, const int* groupStart, int nx) {
  if (nx < 1) return;
  const Index i = idx / nx;
  const Index j = idx % nx;
  if (i >= nx || j >= nx) return;
  for (Index k = groupStart[i]; k < groupStart[i + 1]; ++k) W[flat(i, nx, j)] += Qv[flat(k, nx, j)];
}

// Adds the element (y, x) of VT^T diag(S) VT.
MARL_HD inline void getPinv(Index x, Index y, float* XtX, const float* VT, const float* S, int size) {
  if (x >= size || y >= size) return;
  float sum = 0.0f;
  for (Index k = 0; k < size; ++k) sum += VT[flat(x, size, k)] * S[k] * VT[flat(y, size, k)];
  XtX[flat(y, size, x)] += sum;
}

// Reciprocals of the values above 1e-4 in magnitude; the others stay as they are.
MARL_HD inline void invv(Index idx, float* S, int count) {
  if (idx < 0 || idx >= count) return;
  const double v = S[idx];
  if ((v < 0 ? -v : v) > 1e-4) S[idx] = 1.0f / S[idx];
}

// Places the height x width block into the matrix at (rowFrom, colFrom).
MARL_HD inline void integrateV2D(Index x, Index y, float* Vinv, int size, const float* block, int height, int width,
                                 int rowFrom, int colFrom) {
  if (y < height && x < width) Vinv[flat(rowFrom + y, size, colFrom + x)] = block[flat(y, width, x)];
}

// Places the transpose of the height x width block.
MARL_HD inline void integrateTV2D(Index x, Index y, float* Vinv, int size, const float* block, int height, int width,
                                  int rowFrom, int colFrom) {
  if (x < height && y < width) Vinv[flat(rowFrom + y, size, colFrom + x)] = block[flat(x, width, y)];
}

// Cuts the outHeight x outWidth block at (rowFrom, colFrom) out of U (rows
// `width` long).
MARL_HD inline void getBU2d(Index x, Index y, float* out, int outHeight, int outWidth, const float* U, int width,
                            int rowFrom, int colFrom) {
  if (y < outHeight && x < outWidth) out[flat(y, outWidth, x)] = U[flat(rowFrom + y, width, colFrom + x)];
}

// myblas_sgemv: column scaling VT[y][x] /= S[x] where S[x] != 0, on 16 x 16
// blocks staged in shared memory. Phase 1 (every thread, then a barrier):
MARL_HD inline void scaleColumnsStage(Index x, Index y, int tx, int ty, float (*element)[16], float* scale,
                                      const float* VT, const float* S, int size) {
  if (x < size && y < size) element[ty][tx] = VT[flat(y, size, x)];
  if (ty == 0 && x < size) scale[tx] = S[x];
}
// Phase 2:
MARL_HD inline void scaleColumnsApply(Index x, Index y, int tx, int ty, const float (*element)[16], const float* scale,
                                      float* VT, int size) {
  if (x < size && y < size && scale[tx] != 0.0f) VT[flat(y, size, x)] = element[ty][tx] * (1.0f / scale[tx]);
}

// Tiled products (column-major with leading dimensions). A block of 16 x 4
// threads computes a 64 x 16 tile of C; thread (tx, ty) owns row
// tileRow + 16 ty + tx and keeps one sum per tile column. Each step along k
// stages a 16 x 16 tile of B (padded rows of 17) in shared memory. Loads
// outside the operands give 0 and rows outside C read nothing.
inline constexpr int kTileRows = 64;
inline constexpr int kTileCols = 16;
inline constexpr int kTileDepth = 16;
inline constexpr int kTilePitch = 17;
inline constexpr int kTileThreadsX = 16;
inline constexpr int kTileThreadsY = 4;

inline LaunchShape tiledShape(int m, int n) {
  return {(Index{m} + kTileRows - 1) / kTileRows, (Index{n} + kTileCols - 1) / kTileCols, kTileThreadsX,
          kTileThreadsY};
}

MARL_HD inline Index tileRow(Index blockX, int tx, int ty) { return blockX * kTileRows + ty * kTileThreadsX + tx; }

// Stages op(B)(k0 + tx, col0 + ty + 4i), i = 0..3: B itself (k x n), or
// with `transposed` B^T for B n x k.
MARL_HD inline void loadTile(float (*tile)[kTilePitch], const float* B, int ldb, int k, int n, Index k0, Index col0,
                             int tx, int ty, bool transposed) {
  for (int i = 0; i < kTileCols / kTileThreadsY; ++i) {
    const int c = ty + kTileThreadsY * i;
    const Index kk = k0 + tx, col = col0 + c;
    if (kk >= k || col >= n)
      tile[tx][c] = 0.0f;
    else
      tile[tx][c] = B[transposed ? flat(kk, ldb, col) : flat(col, ldb, kk)];
  }
}

// Adds A(row, k0 + kk) B(k0 + kk, col) for kk below min(16, k - k0).
MARL_HD inline void accumulateTile(float* sums, const float* A, int lda, int m, int k, Index row, Index k0,
                                   const float (*tile)[kTilePitch]) {
  if (row >= m) return;
  const Index steps = k - k0 < kTileDepth ? k - k0 : kTileDepth;
  for (Index kk = 0; kk < steps; ++kk) {
    const float a = A[flat(k0 + kk, lda, row)];
    for (int c = 0; c < kTileCols; ++c) sums[c] = fmaf(a, tile[kk][c], sums[c]);
  }
}

// Stores alpha sum + beta C for the columns of the tile inside C; with
// lowerOnly only those on or below the diagonal. beta 0 does not read C.
MARL_HD inline void storeTile(const float* sums, float* C, int ldc, int m, int n, Index row, Index col0, float alpha,
                              float beta, bool lowerOnly) {
  if (row >= m) return;
  for (int c = 0; c < kTileCols; ++c) {
    const Index col = col0 + c;
    if (col >= n || (lowerOnly && col > row)) return;
    float& out = C[flat(col, ldc, row)];
    out = beta == 0.0f ? alpha * sums[c] : alpha * sums[c] + beta * out;
  }
}

// ssyrkLN: the column tiles of a row tile are folded onto half as many
// blocks; a launch with parity p handles column tiles 2 by + p. A block whose
// tile lies wholly above the diagonal, or beyond C, does nothing.
inline LaunchShape foldedLowerShape(int n) {
  const Index columnTiles = (Index{n} + kTileCols - 1) / kTileCols;
  return {(Index{n} + kTileRows - 1) / kTileRows, (columnTiles + 1) / 2, kTileThreadsX, kTileThreadsY};
}
MARL_HD inline Index foldedColumnTile(Index blockY, int parity) { return 2 * blockY + parity; }
MARL_HD inline bool foldedTileIdle(Index blockX, Index columnTile, int n) {
  return columnTile * kTileCols >= n || blockX * kTileRows + kTileRows - 1 < columnTile * kTileCols;
}

}  // namespace marl::kernels

#ifdef __CUDACC__
namespace marl {
// Global thread indices of the current thread, in 64 bits.
__device__ inline kernels::Index globalX() { return kernels::Index{blockIdx.x} * blockDim.x + threadIdx.x; }
__device__ inline kernels::Index globalY() { return kernels::Index{blockIdx.y} * blockDim.y + threadIdx.y; }

// Launches sgemmNN_device (gpu_blas3.cu) on the given grid.
void launchSgemmNNDevice(const kernels::LaunchShape& shape, int m, int n, const float* A, int lda, const float* B,
                         int ldb, float* C, int ldc, int k, float alpha, float beta);
}  // namespace marl
#endif
