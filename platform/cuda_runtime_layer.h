#pragma once
// The few CUDA runtime and cuBLAS services the engines ask for directly: the
// device probe, the pending-error state and the texts of status codes. With
// the CUDA toolkit these pass through to the runtime; in a CPU-only build the
// runtime reports that no device exists.
//
// Status values are the runtime's own numbers (cudaError_t, cublasStatus_t).

#include <cstddef>
#include <string>

namespace marl::cuda {

// Runtime statuses the system produces or injects itself.
inline constexpr int kSuccess = 0;
inline constexpr int kErrorInvalidValue = 1;
inline constexpr int kErrorMemoryAllocation = 2;
inline constexpr int kErrorInvalidConfiguration = 9;
inline constexpr int kErrorInsufficientDriver = 35;
inline constexpr int kErrorNoDevice = 100;
inline constexpr int kErrorLaunchFailure = 719;
inline constexpr int kErrorUnknown = 999;

// cuBLAS statuses.
inline constexpr int kBlasSuccess = 0;
inline constexpr int kBlasNotInitialized = 1;
inline constexpr int kBlasExecutionFailed = 13;

// What the probe reads of a device.
struct DeviceInfo {
  std::string name;
  std::size_t totalGlobalMem = 0;  // bytes
  int major = 0;
  int minor = 0;
};

// True when the build carries the CUDA runtime.
bool runtimeBuilt();

int deviceCount(int& count);
int deviceInfo(int device, DeviceInfo& info);
// Fetches and clears the runtime's pending error; kSuccess when none.
int takeLastError();
// The runtime's text of a status (cudaGetErrorString).
const char* errorText(int status);
// cuBLAS's text of a status.
const char* blasStatusText(int status);

}  // namespace marl::cuda
