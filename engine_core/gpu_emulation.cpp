/*
 * Runs kernels whose threads share staged data within a block, by replaying each phase for all
 * threads before the next begins. The tiled products fill a TiledProduct and differ in its flags
 * and in how grid rows map to column tiles; runTileBlock() then computes one block. myblasSgemv()
 * follows the same scheme with its own arrays.
 */
#include "engine_core/gpu_emulation.h"

#include <cassert>

namespace marl::emulation {
namespace {

using namespace kernels;

// One tiled product as the kernels see it.
struct TiledProduct {
  int m, n;
  const float* A;
  int lda;
  const float* B;
  int ldb;
  float* C;
  int ldc;
  int k;
  float alpha, beta;
  bool transposedB;
  bool lowerOnly;
};

constexpr int kTileThreads = kTileThreadsX * kTileThreadsY;

// One block of the tiled kernels: the staging and accumulating phases of every
// step for all its threads in turn, as the barriers order them on the device.
void runTileBlock(const TiledProduct& p, Index blockX, Index columnTile) {
  float tile[kTileDepth][kTilePitch];
  // One row of sums per thread, zeroed once and kept over all steps of k; the tile above is
  // reloaded in each step.
  float sums[kTileThreads][kTileCols] = {};
  const Index col0 = columnTile * kTileCols;
  auto eachThread = [](auto phase) {
    for (int ty = 0; ty < kTileThreadsY; ++ty)
      for (int tx = 0; tx < kTileThreadsX; ++tx) phase(tx, ty, ty * kTileThreadsX + tx);
  };
  // If kTileDepth were 16, k = 40 would take steps at 0, 16 and 32. For k = 0 no step runs, and
  // storeTile() still gets sums of zero.
  for (Index k0 = 0; k0 < p.k; k0 += kTileDepth) {
    eachThread([&](int tx, int ty, int) { loadTile(tile, p.B, p.ldb, p.k, p.n, k0, col0, tx, ty, p.transposedB); });
    // The tile is shared by the block, so merging this pass with the one above would read entries
    // not yet loaded.
    eachThread([&](int tx, int ty, int t) { accumulateTile(sums[t], p.A, p.lda, p.m, p.k, tileRow(blockX, tx, ty), k0, tile); });
  }
  eachThread([&](int tx, int ty, int t) {
    storeTile(sums[t], p.C, p.ldc, p.m, p.n, tileRow(blockX, tx, ty), col0, p.alpha, p.beta, p.lowerOnly);
  });
}

void runTiledProduct(const LaunchShape& shape, const TiledProduct& p) {
  for (Index by = 0; by < shape.gridY; ++by)
    for (Index bx = 0; bx < shape.gridX; ++bx) runTileBlock(p, bx, by);
}

}  // namespace

void sgemmNN(const LaunchShape& shape, int m, int n, const float* A, int lda, const float* B, int ldb, float* C,
             int ldc, int k, float alpha, float beta) {
  runTiledProduct(shape, {m, n, A, lda, B, ldb, C, ldc, k, alpha, beta, false, false});
}

void sgemmNT(const LaunchShape& shape, int m, int n, const float* A, int lda, const float* B, int ldb, float* C,
             int ldc, int k, float alpha, float beta) {
  runTiledProduct(shape, {m, n, A, lda, B, ldb, C, ldc, k, alpha, beta, true, false});
}

void ssyrkLN(const LaunchShape& shape, const float* A, int lda, float* C, int ldc, int k, float alpha, float beta,
             int parity, int n) {
  // B is A again, read transposed, which gives alpha A A^T + beta C for an n x n C.
  const TiledProduct p{n, n, A, lda, A, lda, C, ldc, k, alpha, beta, true, true};
  for (Index by = 0; by < shape.gridY; ++by)
    for (Index bx = 0; bx < shape.gridX; ++bx) {
      // The grid row is not itself the column tile, unlike in runTiledProduct(): parity enters the
      // mapping, and tiles reported idle are skipped.
      const Index columnTile = foldedColumnTile(by, parity);
      if (!foldedTileIdle(bx, columnTile, n)) runTileBlock(p, bx, columnTile);
    }
}

void myblasSgemv(const LaunchShape& shape, float* VT, const float* S, int size) {
  assert(shape.blockX <= 16 && shape.blockY <= 16 && "the kernel stages 16 x 16 blocks");
  for (Index by = 0; by < shape.gridY; ++by)
    for (Index bx = 0; bx < shape.gridX; ++bx) {
      float element[16][16];
      float scale[16];
      auto eachThread = [&](auto phase) {
        for (int ty = 0; ty < shape.blockY; ++ty)
          for (int tx = 0; tx < shape.blockX; ++tx) phase(bx * shape.blockX + tx, by * shape.blockY + ty, tx, ty);
      };
      // VT is scaled in place, so a block's threads all stage their values before any of them
      // writes.
      eachThread([&](Index x, Index y, int tx, int ty) { scaleColumnsStage(x, y, tx, ty, element, scale, VT, S, size); });
      eachThread([&](Index x, Index y, int tx, int ty) { scaleColumnsApply(x, y, tx, ty, element, scale, VT, size); });
    }
}

}  // namespace marl::emulation
