#pragma once
// The device operations the GPU inverses are written against: the CUDA
// runtime calls, the cuBLAS routines, the kernel launches and the CULA
// routines. Two backends: the CUDA runtime of the build (a thin pass-through;
// in a CPU-only build every runtime call reports that there is no device) and
// the host form in device_ops_host.h, which runs the whole path in host memory.
//
// Runtime calls return the runtime's status, sgemm and strsm cuBLAS's status;
// a kernel launch leaves any error pending for takeLastError().

#include <cstddef>
#include <memory>

#include "engine_core/gpu_kernels.h"
#include "platform/cula.h"

namespace marl {

class DeviceOps {
 public:
  virtual ~DeviceOps() = default;

  virtual int allocate(void** pointer, std::size_t bytes) = 0;
  virtual void release(void* pointer) = 0;
  virtual int copyToDevice(void* device, const void* host, std::size_t bytes) = 0;
  virtual int copyToHost(void* host, const void* device, std::size_t bytes) = 0;
  virtual int fillZero(void* device, std::size_t bytes) = 0;
  virtual int synchronize() = 0;
  virtual int takeLastError() = 0;

  // Page-locked host memory mapped into the device: the device flag that
  // allows it, the allocation, the device address of a block, its release.
  virtual int allowMappedHostMemory() = 0;
  virtual int allocateMappedHost(void** host, std::size_t bytes) = 0;
  virtual int mappedDevicePointer(void** device, void* host) = 0;
  virtual int releaseMappedHost(void* host) = 0;

  // C = alpha op(A) op(B) + beta C, column-major (BLAS sgemm).
  virtual int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda,
                    const float* B, int ldb, float beta, float* C, int ldc) = 0;
  // B = alpha op(A)^-1 B (side 'L') or alpha B op(A)^-1 (side 'R') for a
  // triangular A, column-major (BLAS strsm).
  virtual int strsm(char side, char uplo, char transa, char diag, int m, int n, float alpha, const float* A,
                    int lda, float* B, int ldb) = 0;

  // Kernel launches; the parameters are the kernels' own (gpu_kernels.h).
  virtual void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) = 0;
  virtual void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) = 0;
  virtual void launchInitIdentityOld(const kernels::LaunchShape& shape, float* out, int size) = 0;
  virtual void launchGetQv(const kernels::LaunchShape& shape, float* Qv, const float* Qp, const int* groupStart,
                           int size, int nx) = 0;
  virtual void launchGetW(const kernels::LaunchShape& shape, float* W, const float* Qv, const int* groupStart,
                          int nx) = 0;
  virtual void launchGetQ(const kernels::LaunchShape& shape, float* B, const float* A, int size) = 0;
  virtual void launchInvv(const kernels::LaunchShape& shape, float* S, int count) = 0;
  virtual void launchGetPinv(const kernels::LaunchShape& shape, float* XtX, const float* VT, const float* S,
                             int size) = 0;
  virtual void launchGetBU2d(const kernels::LaunchShape& shape, float* out, int outHeight, int outWidth,
                             const float* U, int height, int width, int rowFrom, int colFrom) = 0;
  virtual void launchIntegrateV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* block,
                                  int height, int width, int rowFrom, int colFrom) = 0;
  virtual void launchIntegrateTV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* block,
                                   int height, int width, int rowFrom, int colFrom) = 0;
  // The tiled product sgemmNN_device over kernels::tiledShape(m, n).
  virtual void launchSgemmNN(const kernels::LaunchShape& shape, int m, int n, const float* A, int lda,
                             const float* B, int ldb, float* C, int ldc, int k, float alpha, float beta) = 0;

  virtual culaStatus culaInitialize() = 0;
  virtual culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) = 0;
  virtual culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) = 0;
  virtual culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) = 0;
  virtual culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u,
                                      int ldu, float* vt, int ldvt) = 0;
  virtual void culaShutdown() = 0;
};

// The routines of this build's CULA layer (cula.h), shared by the backends
// that use it.
class CulaLayerOps : public DeviceOps {
 public:
  culaStatus culaInitialize() override { return ::culaInitialize(); }
  culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) override {
    return ::culaDeviceSgesv(n, nrhs, a, lda, ipiv, b, ldb);
  }
  culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) override {
    return ::culaDeviceSgetrf(m, n, a, lda, ipiv);
  }
  culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) override {
    return ::culaDeviceSlaswp(n, a, lda, k1, k2, ipiv, incx);
  }
  culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u, int ldu,
                              float* vt, int ldvt) override {
    return ::culaDeviceSgesvd(jobu, jobvt, m, n, a, lda, s, u, ldu, vt, ldvt);
  }
  void culaShutdown() override { ::culaShutdown(); }
};

// The CUDA runtime, cuBLAS and CULA layer of this build.
std::unique_ptr<DeviceOps> makeCudaDeviceOps();

}  // namespace marl
