/*
 * Converts between the caller's one-based level lists and matrices and the flat blocks of the
 * device routines. The plain inverses go through the engine's host functions, which are handed
 * this library's device routine to call. The group-summed forms do the host work here: they check
 * the sizes and turn them into offsets, build the dense U, run the device routine and copy Q and
 * W+ out. Input errors are printed at once and then thrown as a failure with status 1.
 */
#include "gpu_util/matrixInv.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine_core/device_steps.h"
#include "engine_core/gpu_inverse.h"
#include "gpu_util/group_projection.h"
#include "gpu_util/lu_inverse.h"
#include "run_support/run_error.h"

namespace marl::gpu_util {
namespace {

// Flushes standard output first, so that earlier output comes before the message. It throws
// instead of exiting, which leaves ending the process to the outermost caller.
[[noreturn]] void refuse(const char* routine, const std::string& problem) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", routine, problem.c_str());
  std::fflush(stderr);
  throw ReportedFailure(1);
}

// Zero is accepted for both sizes; a group-summed call without records is settled in beginGrouped.
void requireSizes(const char* routine, int n, int L) {
  if (n < 0 || L < 0) refuse(routine, "negative record or level count");
}

// The dense level matrix of the one-block forms (L x n, column-major).
FloatVector1 levelMatrix(const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef, int n, int L,
                         const char* failMessage) {
  FloatVector1 U = hostBlock(L, n, failMessage);
  scatterLevelRows(counts, obs, coef, U.begin(), L, n);
  return U;
}

// The checks both group-summed forms begin with, and the group offsets. W+
// of no records is zero; then there is nothing more to do (false).
bool beginGrouped(const char* routine, int n, int L, const IntVector1& groupSizes, int G, FloatMatrix1& outW,
                  std::vector<int>& starts) {
  // Must come first, because groupStarts measures the group sizes against n.
  requireSizes(routine, n, L);
  starts = groupStarts(routine, groupSizes, G, n);
  if (n > 0) return true;
  // With n = 0 the caller's Q has no elements, so just the G x G matrix needs filling.
  for (int i = 1; i <= G; ++i)
    for (int j = 1; j <= G; ++j) outW[i][j] = 0.0f;
  return false;
}

}  // namespace

const char* matrixInvModulePath() { return MARL_MATRIX_INV_PATH; }

// Sizes 17, 0, 16, 30 with n = 65 give 0, 17, 17, 33, 63. An empty group repeats the offset before
// it, and records past the last offset, here two, belong to no group.
std::vector<int> groupStarts(const char* routine, const IntVector1& groupSizes, int G, int n) {
  if (G < 1) refuse(routine, "there must be at least one group, not " + std::to_string(G));
  std::vector<int> starts(static_cast<std::size_t>(G) + 1, 0);
  // Wider than int, so that adding a large group size cannot overflow before the sum is compared
  // with n.
  long long total = 0;
  for (int j = 1; j <= G; ++j) {
    if (groupSizes[j] < 0)
      refuse(routine, "group " + std::to_string(j) + " has " + std::to_string(groupSizes[j]) + " records");
    total += groupSizes[j];
    // Tested after each group, so every stored offset is at most n and fits an int.
    if (total > n) refuse(routine, "the groups hold more than the " + std::to_string(n) + " records");
    starts[static_cast<std::size_t>(j)] = static_cast<int>(total);
  }
  return starts;
}

void tslSupInv(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
               FloatMatrix1& out, int n, int L) {
  // The marl:: qualifier picks the engine's function; the bare name would find this wrapper.
  marl::tslSupInv(ops, supInvGPU, counts, obs, coef, out, n, L);
}

void tslRegSupInv(DeviceOps& ops, const IntVector1& counts1, const IntMatrix1& obs1, const IntVector1& counts2,
                  const IntMatrix1& obs2, FloatMatrix1& out, int n, int L1, int L2) {
  marl::tslRegSupInv(ops, regSupInvGPU, counts1, obs1, counts2, obs2, out, n, L1, L2);
}

void tslSupInv_BigQ(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
                    FloatMatrix1& out, int n, int L, const IntVector1& groupSizes, FloatMatrix1& outW, int G) {
  std::vector<int> starts;
  if (!beginGrouped("tslSupInv_BigQ()", n, L, groupSizes, G, outW, starts)) return;
  constexpr const char* kNoMemory = "allocation failure in tslSupInv_BigQ()";
  FloatVector1 U = levelMatrix(counts, obs, coef, n, L, kNoMemory);
  FloatVector1 Q = hostBlock(n, n, kNoMemory), W = hostBlock(G, G, kNoMemory);
  supInvBigQGPU(ops, U.begin(), Q.begin(), n, L, starts.data(), W.begin(), G);
  copyToRowMatrix(Q.begin(), out, n);
  copyToRowMatrix(W.begin(), outW, G);
}

void tslSupInv_BigQ_2B(DeviceOps& ops, const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef,
                       FloatMatrix1& out, int n, int L, const IntVector1& groupSizes, FloatMatrix1& outW, int G) {
  std::vector<int> starts;
  if (!beginGrouped("tslSupInv_BigQ_2B()", n, L, groupSizes, G, outW, starts)) return;
  constexpr const char* kNoMemory = "allocation failure in tslSupInv_BigQ_2B()";
  const char* module = matrixInvModulePath();
  // Host mapping has to be allowed before the mapped allocation below. The input checks come
  // earlier still, so bad input ends the call before any device work. The module path is passed so
  // that a failure names this file.
  cudaSafeCall(module, ops.allowMappedHostMemory(), 172);
  FloatVector1 U = levelMatrix(counts, obs, coef, n, L, kNoMemory);
  // The device writes Q straight into page-locked host memory.
  void* mapped = nullptr;
  cudaSafeCall(module, ops.allocateMappedHost(&mapped, floatBytes(n, n)), 184);
  std::memset(mapped, 0, floatBytes(n, n));
  // W+ comes back through ordinary host memory; Q alone uses the mapped block.
  FloatVector1 W = hostBlock(G, G, kNoMemory);
  supInvBigQ2BGPU(ops, U.begin(), static_cast<float*>(mapped), n, L, starts.data(), W.begin(), G);
  copyToRowMatrix(static_cast<const float*>(mapped), out, n);
  copyToRowMatrix(W.begin(), outW, G);
  // Q is read straight from the mapped block, so the release must follow the copy into out.
  cudaSafeCall(module, ops.releaseMappedHost(mapped), 204);
}

}  // namespace marl::gpu_util
