/*
 * Collects one record per usable device and prints the environment report, using calls passed in
 * by the caller. Names and total memory come from the runtime queries, while free memory comes
 * from the driver through a short-lived context. The environment report adapts the device count
 * query before handing it to tslCkenv.
 */
#include "gpu_util/device_survey.h"

#include <cstdio>
#include <cstring>

namespace marl::gpu_util {
namespace {

// Free memory of one device in MB, from a context created for the query.
std::int64_t freeMemoryMB(const GpuDriverCalls& driver, int ordinal) {
  driver.init(0);
  int device = 0;
  driver.deviceGet(device, ordinal);
  void* context = nullptr;
  const bool created = driver.contextCreate(context, 0, device) == 0;
  std::size_t freeBytes = 0, totalBytes = 0;
  const int status = driver.memoryInfo(freeBytes, totalBytes);
  // Detach only what was created; the result depends on the memory query's status alone.
  if (created) driver.contextDetach(context);
  // The shift divides by 1048576 and rounds down: 1610612736 bytes give 1536.
  if (status == 0) return static_cast<std::int64_t>(freeBytes >> 20);
  std::printf("cuMemGetInfo failed!(status=%x)", static_cast<unsigned>(status));
  std::fflush(stdout);
  return -1;
}

}  // namespace

GPUCheckResult surveyDevices(const GpuRuntimeQueries& runtime, const GpuDriverCalls& driver) {
  GPUCheckResult result;
  const int usable = marl::tslGPUnum(runtime);
  for (int ordinal = 0; ordinal < usable; ++ordinal) {
    cuda::DeviceInfo properties;
    runtime.deviceInfo(ordinal, properties);  // a device that cannot be read keeps an empty name and 0 MB
    GPUDeviceInfo record{};
    // The zeroed record and the one-byte-shorter copy keep a long name terminated.
    std::strncpy(record.name, properties.name.c_str(), sizeof record.name - 1);
    record.totalMemory = static_cast<std::int64_t>(properties.totalGlobalMem >> 20);
    record.freeMemory = freeMemoryMB(driver, ordinal);
    result.devices.push_back(record);
  }
  result.count = usable;
  return result;
}

void reportEnvironment(const GpuRuntimeQueries& runtime) {
  // A failed count becomes 0 with success, so tslCkenv sees no devices instead of an error.
  const GpuRuntimeQueries failedCountMeansNone{[&runtime](int& count) {
                                                 if (runtime.deviceCount(count) != cuda::kSuccess) count = 0;
                                                 return cuda::kSuccess;
                                               },
                                               runtime.deviceInfo};
  marl::tslCkenv(failedCountMeansNone);
}

}  // namespace marl::gpu_util
