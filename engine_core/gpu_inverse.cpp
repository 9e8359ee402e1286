/*
 * Forms V, the identity plus one or two Gram products, on a device and inverts it there by solving
 * against an identity right-hand side. The host part turns 1-based level lists into a zero-based
 * column-major block, hands it to a device routine given as a function pointer, and copies the
 * flat answer into a 1-based matrix. Overloads without a routine supply the one defined here, and
 * those without a DeviceOps obtain the CUDA backend first. Inside a device routine the order
 * matters: products, then the diagonal, then the solve, which destroys V.
 */
#include "engine_core/gpu_inverse.h"

#include <algorithm>
#include <string>

#include "engine_core/device_steps.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

constexpr const char* kSolveFailed = "culaDeviceSgesv() execution failed";

// Check numbers of the second half of an inverse: identity, solve, copy back.
struct SolveChecks {
  // Each device routine passes its own set, since the solve is shared: the identity allocation is
  // check 255 for one block of levels and 176 for two. Empty KernelChecks leave that kernel
  // unchecked.
  int allocIdentity, fillIdentity;
  KernelChecks identity;
  int allocPivots, fillPivots;
  KernelChecks solve;
  int copyBack;
};

// Zero is accepted: the callers return early for n = 0, and a block with no levels adds nothing to
// V.
void requireSizes(const char* routine, int n, int levels1, int levels2 = 0) {
  if (n < 0 || levels1 < 0 || levels2 < 0)
    throw RunError(std::string(routine) + ": negative record or level count\n");
}

// A null coefRows selects incidence. Entries not listed are never written, so the zeros must
// already be in U.
void scatter(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1* coefRows, float* U, int L,
             int n) {
  for (int level = 1; level <= L; ++level) {
    for (int j = 1; j <= counts[level]; ++j) {
      const int record = recordRows[level][j];
      // The record number becomes a column offset, so a value outside 1..n would write outside the
      // block.
      if (record < 1 || record > n)
        throw RunError("level " + std::to_string(level) + " lists record " + std::to_string(record) +
                       ", outside the " + std::to_string(n) + " records of the sample\n");
      // With L = 3, level 2 of record 4 lands in U[1 + 3 * 3] = U[10]. The cast comes before the
      // multiplication so that large blocks do not overflow int.
      U[(level - 1) + static_cast<std::size_t>(L) * (record - 1)] = coefRows ? (*coefRows)[level][j] : 1.0f;
    }
  }
}

// d_V = U^T U + beta d_V for the L x n block d_U: the product, a device
// synchronisation, the pending error and cuBLAS's own status.
void addGramProduct(DeviceOps& ops, int n, int L, const float* dU, float beta, float* dV, int syncCheck,
                    int errorCheck) {
  const int ld = std::max(L, 1);  // BLAS wants a positive leading dimension even for L = 0
  // U is L x n, so the transposed first operand gives an n x n product with inner size L. With
  // beta 0 the old contents of dV do not matter; with beta 1 the product is added to them.
  const int blasStatus = ops.sgemm('t', 'n', n, n, L, 1.0f, dU, ld, dU, ld, beta, dV, n);
  afterBlas(ops, blasStatus, {syncCheck, errorCheck, kProductFailed}, errorCheck);
}

// Solves d_V X = I on the device (CULA opened and closed around it), copies X
// into R and frees the device blocks.
void solveForInverse(DeviceOps& ops, int n, float* dV, float* R, const SolveChecks& checks) {
  const std::size_t matrixBytes = floatBytes(n, n), pivotBytes = static_cast<std::size_t>(n) * sizeof(int);
  float* dB = allocateChecked<float>(ops, matrixBytes, checks.allocIdentity);
  // The kernel below writes only the diagonal ones, so the zeros elsewhere come from this fill.
  cudaSafeCall(ops.fillZero(dB, matrixBytes), checks.fillIdentity);
  ops.launchInitIdentity(kernels::initIdentityShape(n), dB, n);
  afterKernel(ops, checks.identity);
  int* dIpiv = allocateChecked<int>(ops, pivotBytes, checks.allocPivots);
  cudaSafeCall(ops.fillZero(dIpiv, pivotBytes), checks.fillPivots);

  checkCulaStatus(ops.culaInitialize());
  // The solver overwrites dV with its LU factors and dB with the solution X. V is gone afterwards,
  // and it is dB that gets copied to the host.
  checkCulaStatus(ops.culaDeviceSgesv(n, n, dV, n, dIpiv, dB, n));
  ops.culaShutdown();
  afterKernel(ops, checks.solve);
  cudaSafeCall(ops.copyToHost(R, dB, matrixBytes), checks.copyBack);
  ops.release(dIpiv);
  // dV was allocated by the calling routine, but its ownership ends here; the callers must not
  // release it again.
  ops.release(dV);
  ops.release(dB);
}

}  // namespace

void scatterLevelRows(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows, float* U,
                      int L, int n) {
  scatter(counts, recordRows, &coefRows, U, L, n);
}

void scatterIncidenceRows(const IntVector1& counts, const IntMatrix1& recordRows, float* U, int L, int n) {
  scatter(counts, recordRows, nullptr, U, L, n);
}

int shermanInverseGPU(DeviceOps& ops, const float* U, float* R, int n, int L) {
  float* dU = upload(ops, U, floatBytes(n, L), 234, 236);
  float* dV = allocateChecked<float>(ops, floatBytes(n, n), 241);
  // dV is still unfilled here, so beta has to be 0. The identity can only be added afterwards,
  // because this product would overwrite it.
  addGramProduct(ops, n, L, dU, 0.0f, dV, 244, 245);
  ops.launchMatrixAddI(kernels::matrixAddIShape(n), dV, n);
  afterKernel(ops, {249, 250, kMatrixAddIFailed});
  // V no longer depends on U, and freeing U now makes room before the solve allocates a second n x
  // n block.
  ops.release(dU);
  solveForInverse(ops, n, dV, R, {255, 257, {264, 265, kInitIdentityFailed}, 269, 270, {299, 300, kSolveFailed}, 305});
  return 0;
}

int regShermanInverseGPU(DeviceOps& ops, const float* U1, const float* U2, float* R, int n, int L1, int L2) {
  float* dU1 = upload(ops, U1, floatBytes(n, L1), 145, 147);
  float* dU2 = upload(ops, U2, floatBytes(n, L2), 150, 152);
  float* dV = allocateChecked<float>(ops, floatBytes(n, n), 157);
  // The first product overwrites dV and the second adds to it, so the two beta values belong to
  // this order. A record listed in one level of each block ends with a diagonal of 1 + 1 + 1 = 3.
  addGramProduct(ops, n, L1, dU1, 0.0f, dV, 160, 161);
  addGramProduct(ops, n, L2, dU2, 1.0f, dV, 164, 165);
  // Neither kernel is checked in this form: an error it leaves surfaces at
  // the next check that sees it.
  ops.launchMatrixAddI(kernels::matrixAddIShape(n), dV, n);
  afterKernel(ops, {});
  ops.release(dU1);
  ops.release(dU2);
  solveForInverse(ops, n, dV, R, {176, 178, {}, 189, 190, {216, 217, kSolveFailed}, 220});
  return 0;
}

void copyToRowMatrix(const float* R, FloatMatrix1& result, int n) {
  // Reading the column-major solution by rows transposes it: for n = 3, result[2][1] takes R[3],
  // which is X(1, 2). V is symmetric, so this differs from X only by rounding.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) result[i][j] = R[static_cast<std::size_t>(i - 1) * n + (j - 1)];
}

void tslSupInv(DeviceOps& ops, OneBlockDeviceInverse inverse, const IntVector1& counts,
               const IntMatrix1& recordRows, const FloatMatrix1& coefRows, FloatMatrix1& result, int n, int L) {
  requireSizes("tslSupInv()", n, L);
  // An empty sample leaves result untouched and does not call the device routine.
  if (n == 0) return;
  FloatVector1 U = hostBlock(L, n, "allocation failure in tslSupInv()");
  scatterLevelRows(counts, recordRows, coefRows, U.begin(), L, n);
  FloatVector1 R = hostBlock(n, n, "allocation failure in tslSupInv()");
  inverse(ops, U.begin(), R.begin(), n, L);
  // Only R is read from here on, so the level block is dropped before the copy.
  U = FloatVector1();
  copyToRowMatrix(R.begin(), result, n);
}

void tslRegSupInv(DeviceOps& ops, TwoBlockDeviceInverse inverse, const IntVector1& counts1,
                  const IntMatrix1& recordRows1, const IntVector1& counts2, const IntMatrix1& recordRows2,
                  FloatMatrix1& result, int n, int L1, int L2) {
  requireSizes("tslRegSupInv()", n, L1, L2);
  if (n == 0) return;
  // The blocks may differ in level count but share the same n records as columns, which lets their
  // products be summed.
  FloatVector1 U1 = hostBlock(L1, n, "allocation failure in tslRegSupInv()");
  FloatVector1 U2 = hostBlock(L2, n, "allocation failure in tslRegSupInv()");
  scatterIncidenceRows(counts1, recordRows1, U1.begin(), L1, n);
  scatterIncidenceRows(counts2, recordRows2, U2.begin(), L2, n);
  FloatVector1 R = hostBlock(n, n, "allocation failure in tslRegSupInv()");
  inverse(ops, U1.begin(), U2.begin(), R.begin(), n, L1, L2);
  U1 = FloatVector1();
  U2 = FloatVector1();
  copyToRowMatrix(R.begin(), result, n);
}

void tslSupInv(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows,
               FloatMatrix1& result, int n, int L) {
  tslSupInv(ops, shermanInverseGPU, counts, recordRows, coefRows, result, n, L);
}

void tslRegSupInv(DeviceOps& ops, const IntVector1& counts1, const IntMatrix1& recordRows1,
                  const IntVector1& counts2, const IntMatrix1& recordRows2, FloatMatrix1& result, int n, int L1,
                  int L2) {
  tslRegSupInv(ops, regShermanInverseGPU, counts1, recordRows1, counts2, recordRows2, result, n, L1, L2);
}

void tslSupInv(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows,
               FloatMatrix1& result, int n, int L) {
  // The object returned by makeCudaDeviceOps() is a temporary that lasts until the end of this
  // statement, and so through the whole call.
  tslSupInv(*makeCudaDeviceOps(), counts, recordRows, coefRows, result, n, L);
}

void tslRegSupInv(const IntVector1& counts1, const IntMatrix1& recordRows1, const IntVector1& counts2,
                  const IntMatrix1& recordRows2, FloatMatrix1& result, int n, int L1, int L2) {
  tslRegSupInv(*makeCudaDeviceOps(), counts1, recordRows1, counts2, recordRows2, result, n, L1, L2);
}

}  // namespace marl
