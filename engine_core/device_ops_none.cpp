// CPU-only build: the CUDA runtime stand-in has no device, so every runtime
// call of the device path reports that.
#include "cuda_runtime_layer.h"
#include "device_ops.h"

namespace marl {
namespace {

class NoDeviceOps : public DeviceOps {
 public:
  int allocate(void** pointer, std::size_t) override {
    *pointer = nullptr;
    return cuda::kErrorNoDevice;
  }
  void release(void*) override {}
  int copyToDevice(void*, const void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int copyToHost(void*, const void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int fillZero(void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int synchronize() override { return cuda::kErrorNoDevice; }
  int takeLastError() override { return cuda::kErrorNoDevice; }
  int sgemm(char, char, int, int, int, float, const float*, int, const float*, int, float, float*, int) override {
    return cuda::kBlasNotInitialized;
  }
  void launchMatrixAddI(const kernels::LaunchShape&, float*, int) override {}
  void launchInitIdentity(const kernels::LaunchShape&, float*, int) override {}
  culaStatus culaInitialize() override { return ::culaInitialize(); }
  culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) override {
    return ::culaDeviceSgesv(n, nrhs, a, lda, ipiv, b, ldb);
  }
  void culaShutdown() override { ::culaShutdown(); }
};

}  // namespace

std::unique_ptr<DeviceOps> makeCudaDeviceOps() { return std::make_unique<NoDeviceOps>(); }

}  // namespace marl
