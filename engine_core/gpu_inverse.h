#pragma once
// Inverses of the variance matrix on the CUDA device. They take no priors:
// V = I + Z Z^T (one block with coefficients) or I + Z1 Z1^T + Z2 Z2^T (two
// blocks of 0/1 incidence). Callers test tslGPUnum() first and set every
// prior to 1, so that the CPU inverse would give the same matrix.
//
// Every device step is checked; a failure ends the process with the check's
// message (gpu_checks.h). The result is X^T read row by row from the solution
// X of V X = I, without symmetrising.

#include "engine_core/device_ops.h"
#include "run_support/arrays.h"

namespace marl {

void tslSupInv(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows,
               FloatMatrix1& result, int n, int L);
void tslRegSupInv(const IntVector1& counts1, const IntMatrix1& recordRows1, const IntVector1& counts2,
                  const IntMatrix1& recordRows2, FloatMatrix1& result, int n, int L1, int L2);

// The device routine that forms and inverts V: U (U1, U2) on the host in,
// the n x n result R on the host out.
using OneBlockDeviceInverse = int (*)(DeviceOps& ops, const float* U, float* R, int n, int L);
using TwoBlockDeviceInverse = int (*)(DeviceOps& ops, const float* U1, const float* U2, float* R, int n, int L1,
                                      int L2);

// The same on a chosen backend, with the device routine of the engines
// (shermanInverseGPU, regShermanInverseGPU) or another one.
void tslSupInv(DeviceOps& ops, OneBlockDeviceInverse inverse, const IntVector1& counts,
               const IntMatrix1& recordRows, const FloatMatrix1& coefRows, FloatMatrix1& result, int n, int L);
void tslRegSupInv(DeviceOps& ops, TwoBlockDeviceInverse inverse, const IntVector1& counts1,
                  const IntMatrix1& recordRows1, const IntVector1& counts2, const IntMatrix1& recordRows2,
                  FloatMatrix1& result, int n, int L1, int L2);
void tslSupInv(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows,
               FloatMatrix1& result, int n, int L);
void tslRegSupInv(DeviceOps& ops, const IntVector1& counts1, const IntMatrix1& recordRows1,
                  const IntVector1& counts2, const IntMatrix1& recordRows2, FloatMatrix1& result, int n, int L1,
                  int L2);

// The level matrix U = Z^T (L x n, column-major, leading dimension L) of the
// listed entries, written into a zero-filled block: the coefficient, or 1.0
// for incidence. A record listed twice for a level keeps the value listed last.
void scatterLevelRows(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows, float* U,
                      int L, int n);
void scatterIncidenceRows(const IntVector1& counts, const IntMatrix1& recordRows, float* U, int L, int n);

// Forms V from U (U1, U2) on the device, solves V X = I and writes X
// (column-major) into R (n x n). Return 0.
int shermanInverseGPU(DeviceOps& ops, const float* U, float* R, int n, int L);
int regShermanInverseGPU(DeviceOps& ops, const float* U1, const float* U2, float* R, int n, int L1, int L2);

// result[i][j] = R[(i - 1) n + (j - 1)], i, j = 1..n.
void copyToRowMatrix(const float* R, FloatMatrix1& result, int n);

}  // namespace marl
