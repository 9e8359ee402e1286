#pragma once
// The device operations the GPU inverses are written against: the CUDA
// runtime calls, the cuBLAS product, the two kernel launches and the CULA
// solver. Two backends: the CUDA runtime of the build (a thin pass-through;
// in a CPU-only build every runtime call reports that there is no device) and
// the host form in device_ops_host.h, which runs the whole path in host memory.
//
// Runtime calls return the runtime's status, sgemm cuBLAS's status; a kernel
// launch leaves any error pending for takeLastError().

#include <cstddef>
#include <memory>

#include "cula.h"
#include "gpu_kernels.h"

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

  // C = alpha op(A) op(B) + beta C, column-major (BLAS sgemm).
  virtual int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda,
                    const float* B, int ldb, float beta, float* C, int ldc) = 0;

  virtual void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) = 0;
  virtual void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) = 0;

  virtual culaStatus culaInitialize() = 0;
  virtual culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) = 0;
  virtual void culaShutdown() = 0;
};

// The CUDA runtime, cuBLAS and CULA layer of this build.
std::unique_ptr<DeviceOps> makeCudaDeviceOps();

}  // namespace marl
