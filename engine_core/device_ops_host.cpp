/*
 * Carries out device operations at once in host memory: copies are memcpy, products and triangular
 * solves go to Fortran BLAS, kernels run as loops over an emulated grid, and CULA routines end in
 * LAPACK. Before its work an operation draws its number from one shared counter through
 * failsNow(), so adding or dropping a call shifts the numbers of those that follow. A kernel
 * launch returns nothing; its failure waits in pendingError_ until takeLastError() fetches it. The
 * CULA routines need culaInitialize() first and share culaRoutine() for their checks and the
 * mapping of LAPACK's info.
 */
#include "engine_core/device_ops_host.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine_core/gpu_emulation.h"
#include "platform/cuda_runtime_layer.h"
#include "platform/cula_internal.h"

// Reference BLAS and LAPACK (Fortran interface, hidden string lengths last).
extern "C" {
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* b, const int* ldb, const float* beta, float* c,
            const int* ldc, std::size_t transaLength, std::size_t transbLength);
void strsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const float* alpha, const float* a, const int* lda, float* b, const int* ldb, std::size_t sideLength,
            std::size_t uploLength, std::size_t transaLength, std::size_t diagLength);
void sgesv_(const int* n, const int* nrhs, float* a, const int* lda, int* ipiv, float* b, const int* ldb, int* info);
void sgetrf_(const int* m, const int* n, float* a, const int* lda, int* ipiv, int* info);
void slaswp_(const int* n, float* a, const int* lda, const int* k1, const int* k2, const int* ipiv, const int* incx);
void sgesvd_(const char* jobu, const char* jobvt, const int* m, const int* n, float* a, const int* lda, float* s,
             float* u, const int* ldu, float* vt, const int* ldvt, float* work, const int* lwork, int* info,
             std::size_t jobuLength, std::size_t jobvtLength);
}

namespace marl {

using namespace cula_detail;
using kernels::Index;
using kernels::LaunchShape;

HostDeviceOps::~HostDeviceOps() {
  for (void* block : blocks_) std::free(block);
}

// A request for zero bytes takes one, because malloc(0) may return null and that would read as out
// of memory. On failure *pointer is null and nothing is recorded.
int HostDeviceOps::allocate(void** pointer, std::size_t bytes) {
  *pointer = nullptr;
  if (failsNow()) return cuda::kErrorMemoryAllocation;
  *pointer = std::malloc(bytes > 0 ? bytes : 1);
  if (!*pointer) return cuda::kErrorMemoryAllocation;
  blocks_.insert(*pointer);
  return cuda::kSuccess;
}

// The pointer must come from allocate() and be released once, since free() runs even when the set
// did not hold it. Null changes nothing: it is never in the set, and free() ignores it.
void HostDeviceOps::release(void* pointer) {
  blocks_.erase(pointer);
  std::free(pointer);
}

int HostDeviceOps::copyToDevice(void* device, const void* host, std::size_t bytes) {
  if (failsNow()) return cuda::kErrorInvalidValue;
  // memcpy needs valid pointers even for a length of zero, so an empty copy with null operands
  // must not reach it.
  if (bytes > 0) std::memcpy(device, host, bytes);
  return cuda::kSuccess;
}

int HostDeviceOps::copyToHost(void* host, const void* device, std::size_t bytes) {
  return copyToDevice(host, device, bytes);
}

int HostDeviceOps::fillZero(void* device, std::size_t bytes) {
  if (failsNow()) return cuda::kErrorInvalidValue;
  if (bytes > 0) std::memset(device, 0, bytes);
  return cuda::kSuccess;
}

int HostDeviceOps::synchronize() { return failsNow() ? cuda::kErrorLaunchFailure : cuda::kSuccess; }

int HostDeviceOps::takeLastError() {
  // An injected failure returns before the pending error is read, which then stays for the next
  // call.
  if (failsNow()) return cuda::kErrorLaunchFailure;
  const int pending = pendingError_;
  pendingError_ = cuda::kSuccess;
  return pending;
}

int HostDeviceOps::allowMappedHostMemory() { return failsNow() ? cuda::kErrorInvalidValue : cuda::kSuccess; }

// Mapped blocks enter the same set as device blocks, so heldBlocks() counts them and the
// destructor frees them.
int HostDeviceOps::allocateMappedHost(void** host, std::size_t bytes) { return allocate(host, bytes); }

int HostDeviceOps::mappedDevicePointer(void** device, void* host) {
  *device = nullptr;
  if (failsNow()) return cuda::kErrorInvalidValue;
  *device = host;
  return cuda::kSuccess;
}

int HostDeviceOps::releaseMappedHost(void* host) {
  // On an injected failure the block is not freed and stays in blocks_, so the destructor still
  // gets it.
  if (failsNow()) return cuda::kErrorInvalidValue;
  release(host);
  return cuda::kSuccess;
}

int HostDeviceOps::sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda,
                         const float* B, int ldb, float beta, float* C, int ldc) {
  if (failsNow()) return cuda::kBlasExecutionFailed;
  // Fortran takes its arguments by address; the closing 1, 1 are the lengths of transa and transb,
  // passed by value.
  sgemm_(&transa, &transb, &m, &n, &k, &alpha, A, &lda, B, &ldb, &beta, C, &ldc, 1, 1);
  return cuda::kBlasSuccess;
}

int HostDeviceOps::strsm(char side, char uplo, char transa, char diag, int m, int n, float alpha, const float* A,
                         int lda, float* B, int ldb) {
  if (failsNow()) return cuda::kBlasExecutionFailed;
  strsm_(&side, &uplo, &transa, &diag, &m, &n, &alpha, A, &lda, B, &ldb, 1, 1, 1, 1);
  return cuda::kBlasSuccess;
}

template <class Body>
void HostDeviceOps::launch(const LaunchShape& shape, Body body) {
  // On failure the body is skipped, so the outputs keep their old contents. A later launch that
  // succeeds does not clear the error: with failAt(3) and launches as operations 3 and 4, a
  // takeLastError() as operation 5 still returns the error of the third.
  if (failsNow()) {
    pendingError_ = cuda::kErrorInvalidConfiguration;
    return;
  }
  body(shape);
}

void HostDeviceOps::launchMatrixAddI(const LaunchShape& shape, float* V, int size) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index) { kernels::matrixAddI(gx, V, size); });
  });
}

void HostDeviceOps::launchInitIdentity(const LaunchShape& shape, float* out, int size) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) { kernels::initIdentity(gx, gy, out, size); });
  });
}

void HostDeviceOps::launchInitIdentityOld(const LaunchShape& shape, float* out, int size) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index) { kernels::initIdentityOld(gx, out, size); });
  });
}

void HostDeviceOps::launchGetQv(const LaunchShape& shape, float* Qv, const float* Qp, const int* groupStart, int size,
                                int nx) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index) { kernels::getQv(gx, Qv, Qp, groupStart, size, nx); });
  });
}

void HostDeviceOps::launchGetW(const LaunchShape& shape, float* W, const float* Qv, const int* groupStart, int nx) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index) { kernels::getW(gx, W, Qv, groupStart, nx); });
  });
}

void HostDeviceOps::launchGetQ(const LaunchShape& shape, float* B, const float* A, int size) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) { kernels::getQ(gx, gy, B, A, size); });
  });
}

void HostDeviceOps::launchInvv(const LaunchShape& shape, float* S, int count) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index) { kernels::invv(gx, S, count); });
  });
}

void HostDeviceOps::launchGetPinv(const LaunchShape& shape, float* XtX, const float* VT, const float* S, int size) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) { kernels::getPinv(gx, gy, XtX, VT, S, size); });
  });
}

void HostDeviceOps::launchGetBU2d(const LaunchShape& shape, float* out, int outHeight, int outWidth, const float* U,
                                  int /*height*/, int width, int rowFrom, int colFrom) {
  // getBU2d is given the width of U but not its height, so it cannot tell where U's rows end; the
  // caller's offsets and output size have to fit.
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) {
      kernels::getBU2d(gx, gy, out, outHeight, outWidth, U, width, rowFrom, colFrom);
    });
  });
}

void HostDeviceOps::launchIntegrateV2D(const LaunchShape& shape, float* Vinv, int size, const float* block,
                                       int height, int width, int rowFrom, int colFrom) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) {
      kernels::integrateV2D(gx, gy, Vinv, size, block, height, width, rowFrom, colFrom);
    });
  });
}

void HostDeviceOps::launchIntegrateTV2D(const LaunchShape& shape, float* Vinv, int size, const float* block,
                                        int height, int width, int rowFrom, int colFrom) {
  launch(shape, [&](const LaunchShape& s) {
    emulation::forEachThread(s, [&](Index gx, Index gy) {
      kernels::integrateTV2D(gx, gy, Vinv, size, block, height, width, rowFrom, colFrom);
    });
  });
}

void HostDeviceOps::launchSgemmNN(const LaunchShape& shape, int m, int n, const float* A, int lda, const float* B,
                                  int ldb, float* C, int ldc, int k, float alpha, float beta) {
  // The tiled kernel works in phases that the threads of a block share, so it cannot run thread by
  // thread through forEachThread(); sgemmNN() runs it block by block.
  launch(shape, [&](const LaunchShape& s) { emulation::sgemmNN(s, m, n, A, lda, B, ldb, C, ldc, k, alpha, beta); });
}

culaStatus HostDeviceOps::culaInitialize() {
  if (failsNow()) return culaRecordFailure(culaInsufficientRuntime, cuda::kErrorInsufficientDriver);
  culaOpen_ = true;
  return culaNoError;
}

template <class Solve>
culaStatus HostDeviceOps::culaRoutine(culaStatus arguments, Solve solve) {
  // An injected failure comes before bad arguments, and bad arguments before a closed solver. The
  // caller has computed the argument status already, and solve() does not run on operands that
  // failed their check.
  if (failsNow()) return culaRecordFailure(culaRuntimeError, cuda::kErrorLaunchFailure);
  if (arguments != culaNoError) return arguments;
  if (!culaOpen_) return culaRecordFailure(culaNotInitialized, 0);
  const int info = solve();
  // A positive info is LAPACK's numerical failure: 3 from sgesv means the third pivot is exactly
  // zero, and it becomes culaDataError with 3 as its error info.
  if (info > 0) return culaRecordFailure(culaDataError, info);
  if (info < 0) return culaRecordFailure(culaArgumentError, info);
  return culaNoError;
}

culaStatus HostDeviceOps::culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) {
  return culaRoutine(checkSgesvArguments(n, nrhs, a, lda, ipiv, b, ldb), [&] {
    int info = 0;
    // sgesv overwrites a with its LU factors and b with the solution. An empty system skips the
    // call and reports success with both untouched.
    if (n > 0 && nrhs > 0) sgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
    return info;
  });
}

culaStatus HostDeviceOps::culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) {
  return culaRoutine(checkSgetrfArguments(m, n, a, lda, ipiv), [&] {
    int info = 0;
    if (m > 0 && n > 0) sgetrf_(&m, &n, a, &lda, ipiv, &info);
    return info;
  });
}

culaStatus HostDeviceOps::culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) {
  return culaRoutine(checkSlaswpArguments(n, a, lda, k1, k2, ipiv, incx), [&] {
    // k1 and k2 are 1-based and inclusive, so k2 < k1 is an empty range: k1 = 1 and k2 = 0 swaps
    // nothing. slaswp has no info argument, hence the fixed 0.
    if (n > 0 && k2 >= k1) slaswp_(&n, a, &lda, &k1, &k2, ipiv, &incx);
    return 0;
  });
}

culaStatus HostDeviceOps::culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u,
                                           int ldu, float* vt, int ldvt) {
  return culaRoutine(checkSgesvdArguments(jobu, jobvt, m, n, a, lda, s, ldu, ldvt), [&] {
    int info = 0;
    if (m == 0 || n == 0) return info;
    // A work length of -1 makes sgesvd only report its best workspace size, in optimal as a float;
    // the decomposition itself waits for the second call.
    int query = -1;
    float optimal = 0;
    sgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, &optimal, &query, &info, 1, 1);
    int lwork = static_cast<int>(optimal);
    std::vector<float> work(static_cast<std::size_t>(lwork > 1 ? lwork : 1));
    lwork = static_cast<int>(work.size());
    sgesvd_(&jobu, &jobvt, &m, &n, a, &lda, s, u, &ldu, vt, &ldvt, work.data(), &lwork, &info, 1, 1);
    return info;
  });
}

void HostDeviceOps::culaShutdown() { culaOpen_ = false; }

}  // namespace marl
