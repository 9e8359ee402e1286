#include "device_ops_host.h"

#include <cstdlib>
#include <cstring>

#include "cuda_runtime_layer.h"
#include "cula_internal.h"
#include "gpu_emulation.h"

// Reference BLAS and LAPACK (Fortran interface, hidden string lengths last).
extern "C" {
void sgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const float* alpha,
            const float* a, const int* lda, const float* b, const int* ldb, const float* beta, float* c,
            const int* ldc, std::size_t transaLength, std::size_t transbLength);
void sgesv_(const int* n, const int* nrhs, float* a, const int* lda, int* ipiv, float* b, const int* ldb, int* info);
}

namespace marl {

int HostDeviceOps::allocate(void** pointer, std::size_t bytes) {
  *pointer = nullptr;
  if (failsNow()) return cuda::kErrorMemoryAllocation;
  *pointer = std::malloc(bytes > 0 ? bytes : 1);
  return *pointer ? cuda::kSuccess : cuda::kErrorMemoryAllocation;
}

void HostDeviceOps::release(void* pointer) { std::free(pointer); }

int HostDeviceOps::copyToDevice(void* device, const void* host, std::size_t bytes) {
  if (failsNow()) return cuda::kErrorInvalidValue;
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
  if (failsNow()) return cuda::kErrorLaunchFailure;
  const int pending = pendingError_;
  pendingError_ = cuda::kSuccess;
  return pending;
}

int HostDeviceOps::sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda,
                         const float* B, int ldb, float beta, float* C, int ldc) {
  if (failsNow()) return cuda::kBlasExecutionFailed;
  sgemm_(&transa, &transb, &m, &n, &k, &alpha, A, &lda, B, &ldb, &beta, C, &ldc, 1, 1);
  return cuda::kBlasSuccess;
}

void HostDeviceOps::launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) {
  if (failsNow()) {
    pendingError_ = cuda::kErrorInvalidConfiguration;
    return;
  }
  emulation::forEachThread(shape, [&](kernels::Index gx, kernels::Index) { kernels::matrixAddI(gx, V, size); });
}

void HostDeviceOps::launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) {
  if (failsNow()) {
    pendingError_ = cuda::kErrorInvalidConfiguration;
    return;
  }
  emulation::forEachThread(shape,
                           [&](kernels::Index gx, kernels::Index gy) { kernels::initIdentity(gx, gy, out, size); });
}

culaStatus HostDeviceOps::culaInitialize() {
  if (failsNow()) return culaRecordFailure(culaInsufficientRuntime, cuda::kErrorInsufficientDriver);
  culaOpen_ = true;
  return culaNoError;
}

culaStatus HostDeviceOps::culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) {
  if (failsNow()) return culaRecordFailure(culaRuntimeError, cuda::kErrorLaunchFailure);
  const culaStatus bad = cula_detail::checkSgesvArguments(n, nrhs, a, lda, ipiv, b, ldb);
  if (bad != culaNoError) return bad;
  if (!culaOpen_) return culaRecordFailure(culaNotInitialized, 0);
  if (n == 0 || nrhs == 0) return culaNoError;
  int info = 0;
  sgesv_(&n, &nrhs, a, &lda, ipiv, b, &ldb, &info);
  if (info > 0) return culaRecordFailure(culaDataError, info);
  if (info < 0) return culaRecordFailure(culaArgumentError, info);
  return culaNoError;
}

void HostDeviceOps::culaShutdown() { culaOpen_ = false; }

}  // namespace marl
