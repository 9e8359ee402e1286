#pragma once
// tessel_util_x64: the GPU services of the engines for other programs, as
// seven functions with C linkage: the device survey, the environment report,
// the device count and four GPU inverses of the MINQUE variance matrix.
//
// The inverses need a CUDA device (test tslGPUnum() first) and end the calling
// process on a CUDA failure (exit status -1), a CULA failure or bad input
// (exit status 1). Matrices cross the interface in the engines' one-based
// forms (arrays.h): level counts c[1..L], per level the record numbers
// obs[i][1..c[i]] (1..n) and coefficients coef[i][1..c[i]], outputs with rows
// and columns 1..n (1..G). GPUCheckResult holds C++ objects: caller and
// library must share one C++ runtime.

#include <cstdint>
#include <vector>

#include "run_support/arrays.h"

#define TSL_EXPORT __attribute__((visibility("default")))

struct GPUDeviceInfo {
  char name[256];            // NUL-terminated
  std::int64_t totalMemory;  // MB
  std::int64_t freeMemory;   // MB; -1 when the driver could not tell
};

struct GPUCheckResult {
  int count = 0;  // usable devices
  std::vector<GPUDeviceInfo> devices;
};

extern "C" {

// The usable CUDA devices with their names, total and free memory.
TSL_EXPORT GPUCheckResult tslCkGPU();
// Prints the compute choice on standard output, as the engines do at start-up.
TSL_EXPORT void tslCkenv();
// Number of usable CUDA devices; 0 when none can be used.
TSL_EXPORT int tslGPUnum();
// out = (I + U1'U1 + U2'U2)^-1 for two blocks of 0/1 incidence.
TSL_EXPORT void tslRegSupInv(const marl::IntVector1& counts1, const marl::IntMatrix1& obs1,
                             const marl::IntVector1& counts2, const marl::IntMatrix1& obs2, marl::FloatMatrix1& out,
                             int n, int L1, int L2);
// out = (I + U'U)^-1 for one block of coefficients.
TSL_EXPORT void tslSupInv(const marl::IntVector1& counts, const marl::IntMatrix1& obs,
                          const marl::FloatMatrix1& coef, marl::FloatMatrix1& out, int n, int L);
// For V = I + U'U and X the 0/1 matrix of G consecutive record groups of
// groupSizes[1..G] records: outW = W+, the pseudo-inverse of W = X'V^-1 X, and
// out = Q = V^-1 - V^-1 X W+ X'V^-1.
TSL_EXPORT void tslSupInv_BigQ(const marl::IntVector1& counts, const marl::IntMatrix1& obs,
                               const marl::FloatMatrix1& coef, marl::FloatMatrix1& out, int n, int L,
                               const marl::IntVector1& groupSizes, marl::FloatMatrix1& outW, int G);
// The same with V^-1 formed block-wise and Q written through mapped host memory.
TSL_EXPORT void tslSupInv_BigQ_2B(const marl::IntVector1& counts, const marl::IntMatrix1& obs,
                                  const marl::FloatMatrix1& coef, marl::FloatMatrix1& out, int n, int L,
                                  const marl::IntVector1& groupSizes, marl::FloatMatrix1& outW, int G);
}
