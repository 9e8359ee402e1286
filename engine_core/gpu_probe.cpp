/*
 * Decides whether the CUDA devices can be used and prints that choice at start-up. The count and
 * the report put the reported number through the same test of device 0. gpuStartupProtocol()
 * counts before it reports, so a count query that fails there gives the no-device line, while the
 * same failure in a direct tslCkenv() call throws.
 */
#include "engine_core/gpu_probe.h"

#include <cstdio>

#include "run_support/run_error.h"

namespace marl {
namespace {

constexpr const char* kNoDeviceLine = "  There are no device supporting CUDA, program is running on CPU!";

// Usable devices among `count` reported ones.
int usableDevices(const GpuRuntimeQueries& runtime, int count) {
  if (count < 1) return 0;
  cuda::DeviceInfo device0;
  if (runtime.deviceInfo(0, device0) != cuda::kSuccess) return 0;
  if (device0.major == 9999 && device0.minor == 9999) return 0;
  return count;
}

void printDeviceLine(const GpuRuntimeQueries& runtime, int device) {
  cuda::DeviceInfo info;
  // A device whose properties cannot be read is left out of the list, and the remaining ones are
  // still printed.
  if (runtime.deviceInfo(device, info) != cuda::kSuccess) return;
  // The shift turns bytes into units of 2^20: 8589934592 bytes print as 8192MB.
  std::printf("  Device%d:%s with %dMB total memory.\n", device, info.name.c_str(),
              static_cast<int>(info.totalGlobalMem >> 20));
}

}  // namespace

const GpuRuntimeQueries& cudaRuntimeQueries() {
  static const GpuRuntimeQueries queries{cuda::deviceCount, cuda::deviceInfo};
  return queries;
}

int tslGPUnum(const GpuRuntimeQueries& runtime) {
  int count = 0;
  if (runtime.deviceCount(count) != cuda::kSuccess) return 0;
  return usableDevices(runtime, count);
}

void tslCkenv(const GpuRuntimeQueries& runtime) {
  int count = 0;
  if (runtime.deviceCount(count) != cuda::kSuccess) {
    std::fflush(stdout);
    throw ReportedFailure(1);
  }
  const int usable = usableDevices(runtime, count);
  if (usable > 1) {
    std::printf("  Using Multi-GPU!\n");
    for (int device = 0; device < usable; ++device) printDeviceLine(runtime, device);
  } else if (usable == 1) {
    std::printf("  Using GPU!\n");
    printDeviceLine(runtime, 0);
  } else {
    std::printf("%s", kNoDeviceLine);
  }
  // The no-device line has no line end, so without the flush it could stay in the buffer.
  std::fflush(stdout);
}

void gpuStartupProtocol(const GpuRuntimeQueries& runtime) {
  if (tslGPUnum(runtime) < 1) {
    std::printf("%s", kNoDeviceLine);
    std::fflush(stdout);
  } else {
    tslCkenv(runtime);
  }
}

}  // namespace marl
