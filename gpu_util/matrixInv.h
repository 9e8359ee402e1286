#pragma once
// Host side of the library's inverses on a chosen device backend: the level
// rows in, the dense level matrix to the device routine, its flat result out
// into the caller's one-based matrices. The exports call these with the CUDA
// backend; tests with the host one.
//
// Bad input (negative sizes, records outside 1..n, group sizes below 0 or
// adding up to more than n, fewer than one group) ends the process with a
// message and status 1 before any device work.

#include <vector>

#include "engine_core/device_ops.h"
#include "run_support/arrays.h"

namespace marl::gpu_util {

// Path of this module, the first field of its CUDA messages.
const char* matrixInvModulePath();

void tslSupInv(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
               FloatMatrix1& out, int n, int L);
void tslRegSupInv(DeviceOps& ops, const IntVector1& counts1, const IntMatrix1& obs1, const IntVector1& counts2,
                  const IntMatrix1& obs2, FloatMatrix1& out, int n, int L1, int L2);
void tslSupInv_BigQ(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
                    FloatMatrix1& out, int n, int L, const IntVector1& groupSizes, FloatMatrix1& outW, int G);
void tslSupInv_BigQ_2B(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
                       FloatMatrix1& out, int n, int L, const IntVector1& groupSizes, FloatMatrix1& outW, int G);

// The G + 1 cumulative offsets of the groups (0, s1, s1 + s2, ...), after the
// checks above; `routine` names the caller in the message.
std::vector<int> groupStarts(const char* routine, const IntVector1& groupSizes, int G, int n);

}  // namespace marl::gpu_util
