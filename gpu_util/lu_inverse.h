#pragma once
// The library's inverses of the variance matrix on the device: V formed from
// the dense level matrices as the engines form it, then inverted by an LU
// factorisation and two triangular solves. Every check prints the number of
// its call site (gpu_checks.h); a failure ends the process.
//
// Also the building blocks the group-summed routines share: launch shapes,
// the device identity, the LU inverse and the tiled-product launcher.

#include "engine_core/device_ops.h"
#include "engine_core/device_steps.h"

namespace marl::gpu_util {

inline constexpr const char* kSolveFailed = "cublasStrsm() execution failed";

// Launch shapes: 256 threads a block along a line, 16 x 16 over a plane
// (width along x). At least one block, so that an empty operand still makes a
// valid launch; the kernels' bounds tests keep the extra threads idle.
kernels::LaunchShape lineShape(kernels::Index threads);
kernels::LaunchShape planeShape(kernels::Index width, kernels::Index height);

// Leading dimension of an operand of `rows` rows: BLAS and LAPACK want >= 1.
inline int leading(int rows) { return rows > 0 ? rows : 1; }

// A cuBLAS product C = alpha op(A) op(B) + beta C checked as a step: the
// synchronisation, the pending error and cuBLAS's status (with the error's
// number).
void checkedProduct(DeviceOps& ops, char transa, char transb, int m, int n, int k, float alpha, const float* A,
                    int lda, const float* B, int ldb, float beta, float* C, int ldc, const KernelChecks& checks);

// V = I + U1'U1 (+ U2'U2) on the device from the host level blocks (U2 may be
// null): the uploads, the products and the diagonal; the level blocks are
// freed again.
struct GramChecks {
  int allocU = 0, copyU = 0;
  KernelChecks product;
  int productStatus = 0;
};
struct VarianceChecks {
  GramChecks block1, block2;
  int allocV = 0;
  KernelChecks addIdentity;
};
float* formVariance(DeviceOps& ops, int n, const float* U1, int L1, const float* U2, int L2,
                    const VarianceChecks& checks);

enum class IdentityKernel { Square, Diagonal };  // initIdentityGPU, initIdentityGPU_old

struct IdentityChecks {
  int alloc = 0, fill = 0;
  KernelChecks kernel;
  IdentityKernel form = IdentityKernel::Square;
};

// A device identity of order n: allocated, zero-filled, its diagonal set by
// the kernel.
float* deviceIdentity(DeviceOps& ops, int n, const IdentityChecks& checks);

// Check numbers of an inverse by LU: the pivots, then for each triangular
// solve the number of cuBLAS's status and the checks that follow the solve.
struct LuChecks {
  int allocPivots = 0, fillPivots = 0;
  int lowerSolve = 0;
  KernelChecks afterLower;
  int upperSolve = 0;
  KernelChecks afterUpper;
};

// dInverse (the identity on entry) becomes dV^-1: CULA's LU of dV (in place)
// and its row interchanges applied to dInverse, then the unit lower and the
// upper triangular solve. CULA is opened and closed around its part.
void invertByLu(DeviceOps& ops, int n, float* dV, float* dInverse, const LuChecks& checks);

// result (n x n on the host) = V^-1 for V = I + U'U (U: L x n, column-major),
// or I + U1'U1 + U2'U2. Return 0.
int supInvGPU(DeviceOps& ops, const float* U, float* result, int n, int L);
int regSupInvGPU(DeviceOps& ops, const float* U1, const float* U2, float* result, int n, int L1, int L2);

// C = alpha A B + beta C (column-major) by the tiled kernel; nothing when m,
// n or k is below 1. A failed launch prints the gpu_blas3 module's FAILURE
// line and ends the process with status 1.
void sgemmNN_GPU(DeviceOps& ops, int m, int n, int k, float alpha, const float* A, int lda, const float* B, int ldb,
                 float beta, float* C, int ldc);

}  // namespace marl::gpu_util
