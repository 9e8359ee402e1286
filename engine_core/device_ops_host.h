#pragma once
// The device path run on the host: "device" memory is host memory, the
// product is the reference BLAS sgemm with the same arguments, the kernels
// run over an emulated grid and the solver is LAPACK's sgesv. The GPU inverses
// run through it unchanged, so their logic and check sites can be tested
// without a device.
//
// Failure injection: failAt(k) makes the k-th checked operation fail. Every
// operation but release and culaShutdown counts, in call order: allocations
// report "out of memory", copies and fills "invalid argument", synchronise and
// takeLastError "unspecified launch failure", a kernel launch leaves "invalid
// configuration argument" pending, sgemm returns cuBLAS's execution failure,
// culaInitialize culaInsufficientRuntime and culaDeviceSgesv culaRuntimeError.

#include "device_ops.h"

namespace marl {

class HostDeviceOps : public DeviceOps {
 public:
  // Operation to fail, counted from 1; 0 fails none.
  void failAt(int operation) { failAt_ = operation; }
  // Checked operations so far.
  int operations() const { return operations_; }

  int allocate(void** pointer, std::size_t bytes) override;
  void release(void* pointer) override;
  int copyToDevice(void* device, const void* host, std::size_t bytes) override;
  int copyToHost(void* host, const void* device, std::size_t bytes) override;
  int fillZero(void* device, std::size_t bytes) override;
  int synchronize() override;
  int takeLastError() override;
  int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda, const float* B,
            int ldb, float beta, float* C, int ldc) override;
  void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) override;
  void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) override;
  culaStatus culaInitialize() override;
  culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) override;
  void culaShutdown() override;

 private:
  // Counts one operation; true when it is the one to fail.
  bool failsNow() { return ++operations_ == failAt_; }

  int failAt_ = 0;
  int operations_ = 0;
  int pendingError_ = 0;
  bool culaOpen_ = false;
};

}  // namespace marl
