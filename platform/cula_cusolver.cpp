// CULA layer over cuSOLVER's dense routines. Work space and the info word live
// in device memory for the length of one call.
#include <cuda_runtime_api.h>
#include <cusolverDn.h>

#include <cctype>

#include "platform/cula_internal.h"

using namespace marl::cula_detail;

namespace {

struct SolverState {
  cusolverDnHandle_t handle = nullptr;
};

// The one solver handle of the process. A null handle means closed, which is what each device
// routine tests before any work.
SolverState& solver() {
  static SolverState state;
  return state;
}

// Running out of device memory gets its own status; other runtime errors share culaRuntimeError.
// The detail is the runtime's code either way.
culaStatus runtimeFailure(cudaError_t status) {
  return culaRecordFailure(status == cudaErrorMemoryAllocation ? culaInsufficientMemory : culaRuntimeError,
                           static_cast<int>(status));
}

culaStatus solverFailure(cusolverStatus_t status) { return culaRecordFailure(culaBlasError, static_cast<int>(status)); }

// Device work space of one call: `floats` floats and the info word.
class Workspace {
 public:
  // Frees whatever was allocated on each way out of a routine, including the early returns after a
  // failed allocation or solver call.
  ~Workspace() {
    if (work_) cudaFree(work_);
    if (info_) cudaFree(info_);
  }
  cudaError_t allocate(int floats) {
    cudaError_t status = cudaMalloc(reinterpret_cast<void**>(&info_), sizeof(int));
    // With floats at 0 only the info word is allocated and work() stays null.
    if (status == cudaSuccess && floats > 0)
      status = cudaMalloc(reinterpret_cast<void**>(&work_), static_cast<size_t>(floats) * sizeof(float));
    return status;
  }
  float* work() { return work_; }
  int* info() { return info_; }
  // LAPACK's info of the routine that just ran: data error when positive,
  // argument error when negative.
  culaStatus finish() {
    int info = 0;
    // The solver may return before the device has finished. This blocking copy waits for the
    // queued work, so the info word is final when read and the work space is idle when the
    // destructor frees it.
    const cudaError_t status = cudaMemcpy(&info, info_, sizeof(int), cudaMemcpyDeviceToHost);
    if (status != cudaSuccess) return runtimeFailure(status);
    if (info > 0) return culaRecordFailure(culaDataError, info);
    if (info < 0) return culaRecordFailure(culaArgumentError, info);
    return culaNoError;
  }

 private:
  float* work_ = nullptr;
  int* info_ = nullptr;
};

}  // namespace

culaStatus culaInitialize() {
  if (solver().handle) return culaNoError;
  int count = 0;
  const cudaError_t status = cudaGetDeviceCount(&count);
  // The runtime can report a missing device as an error or as a count of 0; both become
  // culaNoHardware.
  if (status == cudaErrorNoDevice || (status == cudaSuccess && count < 1))
    return culaRecordFailure(culaNoHardware, static_cast<int>(status));
  if (status != cudaSuccess) return culaRecordFailure(culaInsufficientRuntime, static_cast<int>(status));
  const cusolverStatus_t created = cusolverDnCreate(&solver().handle);
  if (created != CUSOLVER_STATUS_SUCCESS) {
    // Keeps the solver marked as closed, so a later culaInitialize tries again.
    solver().handle = nullptr;
    return culaRecordFailure(culaRuntimeError, static_cast<int>(created));
  }
  return culaNoError;
}

void culaShutdown() {
  if (!solver().handle) return;
  cusolverDnDestroy(solver().handle);
  solver().handle = nullptr;
}

culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) {
  // Arguments are checked before the handle, so a bad argument is reported even while the solver
  // is closed.
  if (const culaStatus bad = checkSgetrfArguments(m, n, a, lda, ipiv); bad != culaNoError) return bad;
  if (!solver().handle) return culaRecordFailure(culaNotInitialized, 0);
  // An empty matrix has nothing to factor and succeeds without allocating.
  if (m == 0 || n == 0) return culaNoError;
  int lwork = 0;
  if (const auto s = cusolverDnSgetrf_bufferSize(solver().handle, m, n, a, lda, &lwork); s != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(s);
  Workspace ws;
  if (const cudaError_t s = ws.allocate(lwork); s != cudaSuccess) return runtimeFailure(s);
  if (const auto s = cusolverDnSgetrf(solver().handle, m, n, a, lda, ws.work(), ipiv, ws.info());
      s != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(s);
  return ws.finish();
}

culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) {
  if (const culaStatus bad = checkSlaswpArguments(n, a, lda, k1, k2, ipiv, incx); bad != culaNoError) return bad;
  if (!solver().handle) return culaRecordFailure(culaNotInitialized, 0);
  if (n == 0 || k2 < k1) return culaNoError;
  // This routine has no info word, so the returned status is its whole result and no Workspace is
  // needed.
  if (const auto s = cusolverDnSlaswp(solver().handle, n, a, lda, k1, k2, ipiv, incx); s != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(s);
  return culaNoError;
}

culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) {
  if (const culaStatus bad = checkSgesvArguments(n, nrhs, a, lda, ipiv, b, ldb); bad != culaNoError) return bad;
  if (!solver().handle) return culaRecordFailure(culaNotInitialized, 0);
  if (n == 0) return culaNoError;
  // A failed factorization returns before b is touched. If the third pivot is exactly zero, the
  // result is culaDataError with detail 3, and a already holds the factors.
  if (const culaStatus factored = culaDeviceSgetrf(n, n, a, lda, ipiv); factored != culaNoError) return factored;
  // With no right-hand sides the call still leaves the factors in a and the pivots in ipiv.
  if (nrhs == 0) return culaNoError;
  Workspace ws;
  // The triangular solves take no float work space, only the info word.
  if (const cudaError_t s = ws.allocate(0); s != cudaSuccess) return runtimeFailure(s);
  if (const auto s = cusolverDnSgetrs(solver().handle, CUBLAS_OP_N, n, nrhs, a, lda, ipiv, b, ldb, ws.info());
      s != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(s);
  return ws.finish();
}

culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u, int ldu,
                            float* vt, int ldvt) {
  if (const culaStatus bad = checkSgesvdArguments(jobu, jobvt, m, n, a, lda, s, ldu, ldvt); bad != culaNoError)
    return bad;
  if (!solver().handle) return culaRecordFailure(culaNotInitialized, 0);
  // Tested before the empty case, so m = 0 with n = 3 gives culaFeatureNotImplemented, while m = 3
  // with n = 0 succeeds.
  if (m < n) return culaRecordFailure(culaFeatureNotImplemented, 0);
  if (m == 0 || n == 0) return culaNoError;
  int lwork = 0;
  if (const auto st = cusolverDnSgesvd_bufferSize(solver().handle, m, n, &lwork); st != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(st);
  Workspace ws;
  if (const cudaError_t st = ws.allocate(lwork); st != cudaSuccess) return runtimeFailure(st);
  // The checks accept lower-case job letters, so they are raised to the capitals cuSOLVER expects.
  const auto job = [](char c) { return static_cast<signed char>(std::toupper(static_cast<unsigned char>(c))); };
  // The null argument is rwork, an optional output that this layer does not return.
  if (const auto st = cusolverDnSgesvd(solver().handle, job(jobu), job(jobvt), m, n, a, lda, s, u, ldu, vt, ldvt,
                                       ws.work(), lwork, nullptr, ws.info());
      st != CUSOLVER_STATUS_SUCCESS)
    return solverFailure(st);
  return ws.finish();
}
