/*
 * Answers the device and error queries by calling the CUDA runtime and cuBLAS, handing their
 * status values back as plain ints.
 */
#include <cublas_v2.h>
#include <cuda_runtime_api.h>

#include <cstring>

#include "platform/cuda_runtime_layer.h"

namespace marl::cuda {

bool runtimeBuilt() { return true; }

int deviceCount(int& count) {
  count = 0;
  return cudaGetDeviceCount(&count);
}

int deviceInfo(int device, DeviceInfo& info) {
  cudaDeviceProp prop{};
  const cudaError_t status = cudaGetDeviceProperties(&prop, device);
  // On failure info keeps its earlier contents, since the fields are filled only below.
  if (status != cudaSuccess) return status;
  // The bounded length stops at the end of the array even if no terminator is found.
  info.name.assign(prop.name, strnlen(prop.name, sizeof prop.name));
  info.totalGlobalMem = prop.totalGlobalMem;
  info.major = prop.major;
  info.minor = prop.minor;
  return cudaSuccess;
}

int takeLastError() { return cudaGetLastError(); }

const char* errorText(int status) { return cudaGetErrorString(static_cast<cudaError_t>(status)); }

const char* blasStatusText(int status) { return cublasGetStatusString(static_cast<cublasStatus_t>(status)); }

}  // namespace marl::cuda
