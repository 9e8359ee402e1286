// CPU-only build: a runtime without devices. The texts are the runtime's for
// the statuses this system produces.
#include "platform/cuda_runtime_layer.h"

namespace marl::cuda {

bool runtimeBuilt() { return false; }

// The count is set to 0 besides the error status, so a caller that looks only at the count also
// finds no device.
int deviceCount(int& count) {
  count = 0;
  return kErrorNoDevice;
}

// The info argument is left untouched, as it is in the CUDA build when the query fails.
int deviceInfo(int, DeviceInfo&) { return kErrorNoDevice; }

// No runtime call is made in this build, so there is never an error pending.
int takeLastError() { return kSuccess; }

const char* errorText(int status) {
  switch (status) {
    case kSuccess: return "no error";
    case kErrorInvalidValue: return "invalid argument";
    case kErrorMemoryAllocation: return "out of memory";
    case kErrorInvalidConfiguration: return "invalid configuration argument";
    case kErrorInsufficientDriver: return "CUDA driver version is insufficient for CUDA runtime version";
    case kErrorNoDevice: return "no CUDA-capable device is detected";
    case kErrorLaunchFailure: return "unspecified launch failure";
    case kErrorUnknown: return "unknown error";
    // Statuses outside the named constants, 2 to 35 being mostly such gaps, share this text.
    default: return "unrecognized error code";
  }
}

const char* blasStatusText(int status) {
  switch (status) {
    case kBlasSuccess: return "success";
    case kBlasNotInitialized: return "the library was not initialized";
    case kBlasExecutionFailed: return "the function failed to launch on the GPU";
    default: return "unknown status";
  }
}

}  // namespace marl::cuda
