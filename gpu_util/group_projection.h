#pragma once
// The MINQUE projection for fixed effects that are G consecutive groups of
// records, on the device: with V = I + U'U and X the n x G 0/1 matrix of the
// groups, W+ = pinv(X'V^-1 X) and Q = V^-1 - V^-1 X W+ X'V^-1. The
// pseudo-inverse inverts the singular values above 1e-4 in magnitude and
// keeps the others as they are.

#include "engine_core/device_ops.h"

namespace marl::gpu_util {

// U: L x n column-major on the host; groupStart: the G + 1 cumulative group
// offsets (group j holds records groupStart[j] .. groupStart[j + 1] - 1,
// 0-based). result (n x n) receives Q and Wresult (G x G) W+, row by row from
// the device's flat arrays. Return 0.
int supInvBigQGPU(DeviceOps& ops, const float* U, float* result, int n, int L, const int* groupStart, float* Wresult,
                  int G);
// The same with V^-1 formed from the 2 x 2 blocks of V (records split at n/2,
// levels at L/2) and Q written into `result`, page-locked host memory mapped
// into the device (DeviceOps::allocateMappedHost).
int supInvBigQ2BGPU(DeviceOps& ops, const float* U, float* result, int n, int L, const int* groupStart,
                    float* Wresult, int G);

}  // namespace marl::gpu_util
