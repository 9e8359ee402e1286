#pragma once
// CUDA device probe shared by every engine, and the start-up report.
//
// The runtime queries come in through GpuRuntimeQueries so that tests can
// present any set of devices; the default asks the CUDA runtime of the build
// (none in a CPU-only build).

#include <functional>

#include "platform/cuda_runtime_layer.h"

namespace marl {

struct GpuRuntimeQueries {
  std::function<int(int& count)> deviceCount;                      // runtime status
  std::function<int(int device, cuda::DeviceInfo& info)> deviceInfo;  // runtime status
};

// The queries of the CUDA runtime this program was built with.
const GpuRuntimeQueries& cudaRuntimeQueries();

// Number of usable CUDA devices (0 when none can be used). Device 0 decides:
// the runtime's emulation device (compute capability 9999.9999), or a device 0
// whose properties cannot be read, makes the count 0.
int tslGPUnum(const GpuRuntimeQueries& runtime = cudaRuntimeQueries());

// Prints the compute choice on standard output: the device lines, or the
// no-device line without a line end. Ends the run with status 1 and no
// message (a ReportedFailure, run_error.h) when the device count cannot be
// had.
void tslCkenv(const GpuRuntimeQueries& runtime = cudaRuntimeQueries());

// What every GPU engine does first thing in main: the no-device line when
// tslGPUnum() finds none, otherwise tslCkenv().
void gpuStartupProtocol(const GpuRuntimeQueries& runtime = cudaRuntimeQueries());

}  // namespace marl
