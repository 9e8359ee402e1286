#pragma once
// The library's device survey and environment report. The runtime queries
// (gpu_probe.h) and the driver calls come in as parameters, so that tests can
// present any set of devices.

#include <cstddef>
#include <functional>

#include "engine_core/gpu_probe.h"
#include "gpu_util/tessel_util.h"

namespace marl::gpu_util {

// The CUDA driver calls of the survey; each returns the driver's status (0
// for success).
struct GpuDriverCalls {
  std::function<int(unsigned flags)> init;
  std::function<int(int& device, int ordinal)> deviceGet;
  std::function<int(void*& context, unsigned flags, int device)> contextCreate;
  std::function<int(std::size_t& freeBytes, std::size_t& totalBytes)> memoryInfo;
  std::function<int(void* context)> contextDetach;
};

// The machine's driver library, opened at the first call (the library never
// links it, so it loads on machines without a driver). Without a driver every
// call returns kDriverNotInitialized.
const GpuDriverCalls& cudaDriverCalls();
inline constexpr int kDriverNotInitialized = 3;

// The usable devices (as tslGPUnum counts them) in device order, with the free
// memory the driver reports in a context of their own. A failed memory query
// prints "cuMemGetInfo failed!(status=%x)" and records -1 MB free.
GPUCheckResult surveyDevices(const GpuRuntimeQueries& runtime, const GpuDriverCalls& driver);

// The engines' tslCkenv, except that a device count that cannot be had counts
// as no device: the no-device line, and the caller's process goes on.
void reportEnvironment(const GpuRuntimeQueries& runtime);

}  // namespace marl::gpu_util
