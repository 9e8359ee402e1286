// Tiled single-precision products on column-major matrices: a block of 16 x 4
// threads computes a 64 x 16 tile of C, each thread one row with 16 sums kept
// in registers, stepping 16 along k through a shared tile of B.
#include "engine_core/gpu_kernels.h"

namespace {

using marl::kernels::Index;
namespace tiles = marl::kernels;

// C (m x n) = alpha A op(B) + beta C for the column tile `columnTile` of this
// block's row tile (lowerOnly: the part on or below the diagonal).
__device__ void tiledProduct(int m, int n, const float* A, int lda, const float* B, int ldb, bool transposedB,
                             float* C, int ldc, int depth, float alpha, float beta, Index columnTile,
                             bool lowerOnly) {
  __shared__ float tile[tiles::kTileDepth][tiles::kTilePitch];
  float sums[tiles::kTileCols] = {};
  const Index row = tiles::tileRow(blockIdx.x, threadIdx.x, threadIdx.y);
  const Index col0 = columnTile * tiles::kTileCols;
  for (Index k0 = 0; k0 < depth; k0 += tiles::kTileDepth) {
    tiles::loadTile(tile, B, ldb, depth, n, k0, col0, threadIdx.x, threadIdx.y, transposedB);
    __syncthreads();
    tiles::accumulateTile(sums, A, lda, m, depth, row, k0, tile);
    __syncthreads();
  }
  tiles::storeTile(sums, C, ldc, m, n, row, col0, alpha, beta, lowerOnly);
}

}  // namespace

namespace marl {

// C (m x n) = alpha A B + beta C; A m x k, B k x n.
__global__ void sgemmNN_device(int m, int n, const float* A, int lda, const float* B, int ldb, float* C, int ldc,
                               int k, float alpha, float beta) {
  tiledProduct(m, n, A, lda, B, ldb, false, C, ldc, k, alpha, beta, blockIdx.y, false);
}

void launchSgemmNNDevice(const kernels::LaunchShape& shape, int m, int n, const float* A, int lda, const float* B,
                         int ldb, float* C, int ldc, int k, float alpha, float beta) {
  const dim3 grid(static_cast<unsigned>(shape.gridX), static_cast<unsigned>(shape.gridY));
  const dim3 block(static_cast<unsigned>(shape.blockX), static_cast<unsigned>(shape.blockY));
  sgemmNN_device<<<grid, block>>>(m, n, A, lda, B, ldb, C, ldc, k, alpha, beta);
}

// C (m x n) = alpha A B^T + beta C; B n x k.
__global__ void sgemmNT_device(int m, int n, const float* A, int lda, const float* B, int ldb, float* C, int ldc,
                               int k, float alpha, float beta) {
  tiledProduct(m, n, A, lda, B, ldb, true, C, ldc, k, alpha, beta, blockIdx.y, false);
}

}  // namespace marl

// Lower triangle of C (n x n) = alpha A A^T + beta C; A n x k. The grid is
// folded: launched twice, with parity 0 and 1, over kernels::foldedLowerShape(n).
extern "C" __global__ void ssyrkLN_device(const float* A, int lda, float* C, int ldc, int k, float alpha, float beta,
                                          int parity, int n) {
  const Index columnTile = tiles::foldedColumnTile(blockIdx.y, parity);
  if (tiles::foldedTileIdle(blockIdx.x, columnTile, n)) return;  // the whole block: no barrier is missed
  tiledProduct(n, n, A, lda, A, lda, true, C, ldc, k, alpha, beta, columnTile, true);
}
