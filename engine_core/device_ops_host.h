#pragma once
// The device path run on the host: "device" memory is host memory, the
// product is the reference BLAS sgemm with the same arguments, the kernels
// run over an emulated grid and the solver is LAPACK's sgesv. The GPU inverses
// run through it unchanged, so their logic and check sites can be tested
// without a device.
//
// Mapped host memory is ordinary host memory whose device address is itself.
// Like a device context, the backend owns what it allocated: blocks a run
// leaves (one that ends at a failed check) go when the backend does.
//
// Failure injection: failAt(k) makes the k-th checked operation fail. Every
// operation but release and culaShutdown counts, in call order: allocations
// (also of mapped host memory) report "out of memory", the other runtime calls
// "invalid argument", synchronise and takeLastError "unspecified launch
// failure", a kernel launch leaves "invalid configuration argument" pending,
// sgemm and strsm return cuBLAS's execution failure, culaInitialize
// culaInsufficientRuntime and the CULA routines culaRuntimeError.

#include <cstddef>
#include <set>

#include "engine_core/device_ops.h"

namespace marl {

class HostDeviceOps : public DeviceOps {
 public:
  HostDeviceOps() = default;
  HostDeviceOps(const HostDeviceOps&) = delete;
  HostDeviceOps& operator=(const HostDeviceOps&) = delete;
  ~HostDeviceOps() override;

  // Operation to fail, counted from 1; 0 fails none.
  void failAt(int operation) { failAt_ = operation; }
  // Checked operations so far.
  int operations() const { return operations_; }
  // Blocks allocated and not yet released.
  std::size_t heldBlocks() const { return blocks_.size(); }

  int allocate(void** pointer, std::size_t bytes) override;
  void release(void* pointer) override;
  int copyToDevice(void* device, const void* host, std::size_t bytes) override;
  int copyToHost(void* host, const void* device, std::size_t bytes) override;
  int fillZero(void* device, std::size_t bytes) override;
  int synchronize() override;
  int takeLastError() override;
  int allowMappedHostMemory() override;
  int allocateMappedHost(void** host, std::size_t bytes) override;
  int mappedDevicePointer(void** device, void* host) override;
  int releaseMappedHost(void* host) override;
  int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda, const float* B,
            int ldb, float beta, float* C, int ldc) override;
  int strsm(char side, char uplo, char transa, char diag, int m, int n, float alpha, const float* A, int lda,
            float* B, int ldb) override;
  void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) override;
  void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) override;
  void launchInitIdentityOld(const kernels::LaunchShape& shape, float* out, int size) override;
  void launchGetQv(const kernels::LaunchShape& shape, float* Qv, const float* Qp, const int* groupStart, int size,
                   int nx) override;
  void launchGetW(const kernels::LaunchShape& shape, float* W, const float* Qv, const int* groupStart,
                  int nx) override;
  void launchGetQ(const kernels::LaunchShape& shape, float* B, const float* A, int size) override;
  void launchInvv(const kernels::LaunchShape& shape, float* S, int count) override;
  void launchGetPinv(const kernels::LaunchShape& shape, float* XtX, const float* VT, const float* S,
                     int size) override;
  void launchGetBU2d(const kernels::LaunchShape& shape, float* out, int outHeight, int outWidth, const float* U,
                     int height, int width, int rowFrom, int colFrom) override;
  void launchIntegrateV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* block, int height,
                          int width, int rowFrom, int colFrom) override;
  void launchIntegrateTV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* block, int height,
                           int width, int rowFrom, int colFrom) override;
  void launchSgemmNN(const kernels::LaunchShape& shape, int m, int n, const float* A, int lda, const float* B,
                     int ldb, float* C, int ldc, int k, float alpha, float beta) override;
  culaStatus culaInitialize() override;
  culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) override;
  culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) override;
  culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) override;
  culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u, int ldu,
                              float* vt, int ldvt) override;
  void culaShutdown() override;

 private:
  // Counts one operation; true when it is the one to fail.
  bool failsNow() { return ++operations_ == failAt_; }
  // A kernel launch: the body for every thread of the grid, or the pending
  // launch error when this operation fails.
  template <class Body>
  void launch(const kernels::LaunchShape& shape, Body body);
  // A CULA routine: LAPACK's argument checks (`arguments`, culaNoError when
  // valid), the open solver, then `solve` (LAPACK's info).
  template <class Solve>
  culaStatus culaRoutine(culaStatus arguments, Solve solve);

  int failAt_ = 0;
  int operations_ = 0;
  int pendingError_ = 0;
  bool culaOpen_ = false;
  std::set<void*> blocks_;
};

}  // namespace marl
