#pragma once
// The kernels of the CUDA modules run on the host over an emulated grid: every
// thread of every block in turn, and for kernels with a block barrier each
// phase for all threads of a block before the next. Used by the host form of
// the device path and by the tests.

#include "engine_core/gpu_kernels.h"

namespace marl::emulation {

using kernels::Index;
using kernels::LaunchShape;

// Calls body(gx, gy) for every thread of the grid.
template <class Body>
void forEachThread(const LaunchShape& shape, Body body) {
  for (Index by = 0; by < shape.gridY; ++by)
    for (Index bx = 0; bx < shape.gridX; ++bx)
      for (int ty = 0; ty < shape.blockY; ++ty)
        for (int tx = 0; tx < shape.blockX; ++tx) body(bx * shape.blockX + tx, by * shape.blockY + ty);
}

void sgemmNN(const LaunchShape& shape, int m, int n, const float* A, int lda, const float* B, int ldb, float* C,
             int ldc, int k, float alpha, float beta);
void sgemmNT(const LaunchShape& shape, int m, int n, const float* A, int lda, const float* B, int ldb, float* C,
             int ldc, int k, float alpha, float beta);
void ssyrkLN(const LaunchShape& shape, const float* A, int lda, float* C, int ldc, int k, float alpha, float beta,
             int parity, int n);
void myblasSgemv(const LaunchShape& shape, float* VT, const float* S, int size);

}  // namespace marl::emulation
