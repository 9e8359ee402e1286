// The CUDA driver interface, opened at run time: the library must load and
// survey on machines without a driver, so it never links libcuda.
#include <dlfcn.h>

#include "gpu_util/device_survey.h"

namespace marl::gpu_util {
namespace {

using CUresult = int;
using CUdevice = int;
using CUcontext = void*;

struct DriverLibrary {
  CUresult (*init)(unsigned) = nullptr;
  CUresult (*deviceGet)(CUdevice*, int) = nullptr;
  CUresult (*contextCreate)(CUcontext*, unsigned, CUdevice) = nullptr;
  CUresult (*memoryInfo)(std::size_t*, std::size_t*) = nullptr;
  CUresult (*contextDetach)(CUcontext) = nullptr;
};

template <class Function>
void resolve(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

// Opened once, at the first driver call, and kept.
const DriverLibrary& driverLibrary() {
  static const DriverLibrary library = [] {
    DriverLibrary entries;
    void* handle = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return entries;
    // The versioned names of the entry points with these signatures.
    resolve(handle, "cuInit", entries.init);
    resolve(handle, "cuDeviceGet", entries.deviceGet);
    resolve(handle, "cuCtxCreate_v2", entries.contextCreate);
    resolve(handle, "cuMemGetInfo_v2", entries.memoryInfo);
    resolve(handle, "cuCtxDetach", entries.contextDetach);
    return entries;
  }();
  return library;
}

template <class Function, class... Args>
int callDriver(Function function, Args... args) {
  return function ? function(args...) : kDriverNotInitialized;
}

}  // namespace

const GpuDriverCalls& cudaDriverCalls() {
  static const GpuDriverCalls calls{
      [](unsigned flags) { return callDriver(driverLibrary().init, flags); },
      [](int& device, int ordinal) { return callDriver(driverLibrary().deviceGet, &device, ordinal); },
      [](void*& context, unsigned flags, int device) {
        return callDriver(driverLibrary().contextCreate, &context, flags, device);
      },
      [](std::size_t& freeBytes, std::size_t& totalBytes) {
        return callDriver(driverLibrary().memoryInfo, &freeBytes, &totalBytes);
      },
      [](void* context) { return callDriver(driverLibrary().contextDetach, context); },
  };
  return calls;
}

}  // namespace marl::gpu_util
