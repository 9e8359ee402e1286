/*
 * Inverts V = I + U1'U1, with U2'U2 added when there is a second block, on the device and copies
 * the inverse to the host. Both entry points run one shared path and differ in their operands and
 * check numbers: V is formed, an identity is built, and the LU step turns that identity into the
 * inverse. That step overwrites V with its factors, so each inversion needs a fresh V and a fresh
 * identity. The steps take their check numbers as arguments, so other routines can reuse them
 * under their own numbers.
 */
#include "gpu_util/lu_inverse.h"

#include <cstdio>

#include "platform/cuda_runtime_layer.h"
#include "run_support/run_error.h"

namespace marl::gpu_util {
namespace {

using kernels::Index;

// Check numbers of one of the two inverses (0: the step is not tested).
struct InverseChecks {
  VarianceChecks variance;
  IdentityChecks identity;
  LuChecks lu;
  int copyBack;
};

// The products of the one-block form are not tested, but cuBLAS's status is.
constexpr InverseChecks kSupInvChecks{
    .variance = {.block1 = {241, 243, {0, 0, kProductFailed}, 251}, .allocV = 248},
    .identity = {260, 262},
    .lu = {273, 274, 290, {0, 0, kSolveFailed}, 296, {0, 0, kSolveFailed}},
    .copyBack = 305,
};

// In each block cuBLAS's status and the pending error share a number, 167 and then 171. The checks
// of the two setup kernels are left at their defaults, and so is the identity's form, which stays
// Square.
constexpr InverseChecks kRegSupInvChecks{
    .variance = {.block1 = {151, 153, {166, 167, kProductFailed}, 167},
                 .block2 = {156, 158, {170, 171, kProductFailed}, 171},
                 .allocV = 163},
    .identity = {182, 184},
    .lu = {195, 196, 210, {0, 0, kSolveFailed}, 216, {0, 0, kSolveFailed}},
    .copyBack = 226,
};

int invertOnDevice(DeviceOps& ops, int n, const float* U1, int L1, const float* U2, int L2, float* result,
                   const InverseChecks& checks) {
  float* dV = formVariance(ops, n, U1, L1, U2, L2, checks.variance);
  float* dInverse = deviceIdentity(ops, n, checks.identity);
  invertByLu(ops, n, dV, dInverse, checks.lu);
  cudaSafeCall(ops.copyToHost(result, dInverse, floatBytes(n, n)), checks.copyBack);
  ops.release(dV);
  ops.release(dInverse);
  return 0;
}

}  // namespace

kernels::LaunchShape lineShape(Index threads) {
  // Rounds up to whole blocks: 256 threads give 1 block, 257 give 2. Zero threads give 0, which
  // the return raises to 1.
  const Index blocks = (threads + 255) / 256;
  return {blocks > 0 ? blocks : 1, 1, 256, 1};
}

kernels::LaunchShape planeShape(Index width, Index height) {
  const Index blocksX = (width + 15) / 16, blocksY = (height + 15) / 16;
  return {blocksX > 0 ? blocksX : 1, blocksY > 0 ? blocksY : 1, 16, 16};
}

float* deviceIdentity(DeviceOps& ops, int n, const IdentityChecks& checks) {
  const std::size_t bytes = floatBytes(n, n);
  float* identity = allocateChecked<float>(ops, bytes, checks.alloc);
  // The kernel sets just the diagonal, so the zeros must be in place before it runs.
  cudaSafeCall(ops.fillZero(identity, bytes), checks.fill);
  // Square gets a thread for each of the n x n elements, Diagonal one for each of the n rows.
  if (checks.form == IdentityKernel::Square)
    ops.launchInitIdentity(planeShape(n, n), identity, n);
  else
    ops.launchInitIdentityOld(lineShape(n), identity, n);
  afterKernel(ops, checks.kernel);
  return identity;
}

void invertByLu(DeviceOps& ops, int n, float* dV, float* dInverse, const LuChecks& checks) {
  const std::size_t pivotBytes = static_cast<std::size_t>(n) * sizeof(int);
  int* pivots = allocateChecked<int>(ops, pivotBytes, checks.allocPivots);
  cudaSafeCall(ops.fillZero(pivots, pivotBytes), checks.fillPivots);
  const int ld = leading(n);
  checkCulaStatus(ops.culaInitialize());
  // Leaves P V = L U in dV, L below the diagonal and U on and above it. For V = {2 1; 1 2} that is
  // l21 = 0.5, u11 = 2, u12 = 1, u22 = 1.5.
  checkCulaStatus(ops.culaDeviceSgetrf(n, n, dV, ld, pivots));
  // Turns the identity into P, the right-hand side of the solves, so it has to come before them.
  checkCulaStatus(ops.culaDeviceSlaswp(n, dInverse, ld, 1, n, pivots, 1));
  ops.culaShutdown();
  // Solves L Y = P. The second 'U' declares a unit diagonal, because the stored diagonal belongs
  // to the upper factor.
  afterBlas(ops, ops.strsm('L', 'L', 'N', 'U', n, n, 1.0f, dV, ld, dInverse, ld), checks.afterLower,
            checks.lowerSolve);
  // Solves U X = Y on the first solve's output, so the two cannot be swapped. In the example Y =
  // {1 0; -0.5 1} becomes {2/3 -1/3; -1/3 2/3}, which is V^-1.
  afterBlas(ops, ops.strsm('L', 'U', 'N', 'N', n, n, 1.0f, dV, ld, dInverse, ld), checks.afterUpper,
            checks.upperSolve);
  ops.release(pivots);
}

void checkedProduct(DeviceOps& ops, char transa, char transb, int m, int n, int k, float alpha, const float* A,
                    int lda, const float* B, int ldb, float beta, float* C, int ldc, const KernelChecks& checks) {
  afterBlas(ops, ops.sgemm(transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc), checks, checks.error);
}

float* formVariance(DeviceOps& ops, int n, const float* U1, int L1, const float* U2, int L2,
                    const VarianceChecks& checks) {
  float* dU1 = upload(ops, U1, floatBytes(L1, n), checks.block1.allocU, checks.block1.copyU);
  float* dU2 = U2 ? upload(ops, U2, floatBytes(L2, n), checks.block2.allocU, checks.block2.copyU) : nullptr;
  float* dV = allocateChecked<float>(ops, floatBytes(n, n), checks.allocV);
  auto addGram = [&](const float* dU, int L, float beta, const GramChecks& gram) {
    // leading(L) keeps the leading dimension at 1 for a block without levels.
    const int status = ops.sgemm('t', 'n', n, n, L, 1.0f, dU, leading(L), dU, leading(L), beta, dV, n);
    afterBlas(ops, status, gram.product, gram.productStatus);
  };
  // Beta 0 makes BLAS ignore what dV holds, which is still unset here; the second block uses beta
  // 1 to add to the first product.
  addGram(dU1, L1, 0.0f, checks.block1);
  if (dU2) addGram(dU2, L2, 1.0f, checks.block2);
  // The identity is added last, since the first product overwrites dV, diagonal included.
  ops.launchMatrixAddI(lineShape(n), dV, n);
  afterKernel(ops, checks.addIdentity);
  ops.release(dU1);
  if (dU2) ops.release(dU2);
  return dV;
}

int supInvGPU(DeviceOps& ops, const float* U, float* result, int n, int L) {
  return invertOnDevice(ops, n, U, L, nullptr, 0, result, kSupInvChecks);
}

int regSupInvGPU(DeviceOps& ops, const float* U1, const float* U2, float* result, int n, int L1, int L2) {
  return invertOnDevice(ops, n, U1, L1, U2, L2, result, kRegSupInvChecks);
}

void sgemmNN_GPU(DeviceOps& ops, int m, int n, int k, float alpha, const float* A, int lda, const float* B, int ldb,
                 float beta, float* C, int ldc) {
  // C is left as it was in this case.
  if (m < 1 || n < 1 || k < 1) return;
  ops.launchSgemmNN(kernels::tiledShape(m, n), m, n, A, lda, B, ldb, C, ldc, k, alpha, beta);
  // Tests the launch alone; synchronising and checking the kernel's run are left to the caller.
  if (ops.takeLastError() == cuda::kSuccess) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\n FAILURE in %s, line %d\n", gpuBlas3ModulePath(), 283);
  std::fflush(stderr);
  throw ReportedFailure(1);
}

}  // namespace marl::gpu_util
