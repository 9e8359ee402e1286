// CPU-only build: the CUDA runtime stand-in has no device, so every runtime
// call of the device path reports that.
#include "engine_core/device_ops.h"
#include "platform/cuda_runtime_layer.h"

namespace marl {
namespace {

using kernels::LaunchShape;

// Refuses runtime and cuBLAS calls without touching their operands, apart from setting output
// pointers to null. The CULA routines are not overridden here: they come from CulaLayerOps and
// still go to the build's CULA layer.
class NoDeviceOps : public CulaLayerOps {
 public:
  int allocate(void** pointer, std::size_t) override {
    *pointer = nullptr;
    return cuda::kErrorNoDevice;
  }
  // allocate() never hands out a block, so there is nothing to free.
  void release(void*) override {}
  int copyToDevice(void*, const void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int copyToHost(void*, const void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int fillZero(void*, std::size_t) override { return cuda::kErrorNoDevice; }
  int synchronize() override { return cuda::kErrorNoDevice; }
  // The launches below do nothing and cannot report it. This status does: a takeLastError() after
  // a launch returns kErrorNoDevice, so the missing work is noticed and not taken for a result.
  int takeLastError() override { return cuda::kErrorNoDevice; }
  int allowMappedHostMemory() override { return cuda::kErrorNoDevice; }
  int allocateMappedHost(void** host, std::size_t bytes) override { return allocate(host, bytes); }
  // Uses allocate() for its null output and status; the size 0 is ignored and no memory is
  // requested.
  int mappedDevicePointer(void** device, void*) override { return allocate(device, 0); }
  int releaseMappedHost(void*) override { return cuda::kErrorNoDevice; }
  int sgemm(char, char, int, int, int, float, const float*, int, const float*, int, float, float*, int) override {
    return cuda::kBlasNotInitialized;
  }
  int strsm(char, char, char, char, int, int, float, const float*, int, float*, int) override {
    return cuda::kBlasNotInitialized;
  }
  // An empty body leaves the output block as it was, and a caller must fetch the error to learn
  // that no kernel ran.
  void launchMatrixAddI(const LaunchShape&, float*, int) override {}
  void launchInitIdentity(const LaunchShape&, float*, int) override {}
  void launchInitIdentityOld(const LaunchShape&, float*, int) override {}
  void launchGetQv(const LaunchShape&, float*, const float*, const int*, int, int) override {}
  void launchGetW(const LaunchShape&, float*, const float*, const int*, int) override {}
  void launchGetQ(const LaunchShape&, float*, const float*, int) override {}
  void launchInvv(const LaunchShape&, float*, int) override {}
  void launchGetPinv(const LaunchShape&, float*, const float*, const float*, int) override {}
  void launchGetBU2d(const LaunchShape&, float*, int, int, const float*, int, int, int, int) override {}
  void launchIntegrateV2D(const LaunchShape&, float*, int, const float*, int, int, int, int) override {}
  void launchIntegrateTV2D(const LaunchShape&, float*, int, const float*, int, int, int, int) override {}
  void launchSgemmNN(const LaunchShape&, int, int, const float*, int, const float*, int, float*, int, int, float,
                     float) override {}
};

}  // namespace

std::unique_ptr<DeviceOps> makeCudaDeviceOps() { return std::make_unique<NoDeviceOps>(); }

}  // namespace marl
