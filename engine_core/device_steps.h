#pragma once
// Checked steps of the device routines: each runs one operation of a backend
// and checks it with the number its call site prints (gpu_checks.h); a
// number of 0 leaves that check out.

#include <cstddef>
#include <cstdint>

#include "engine_core/device_ops.h"
#include "engine_core/gpu_checks.h"
#include "run_support/arrays.h"

namespace marl {

// Step texts of the checks after the products and kernels.
inline constexpr const char* kProductFailed = "cublasSgemm() execution failed";
inline constexpr const char* kMatrixAddIFailed = "matrixAddI_GPU() execution failed";
inline constexpr const char* kInitIdentityFailed = "initIdentityGPU() execution failed";

// Byte count of a rows x cols block of floats, in 64 bits.
inline std::size_t floatBytes(std::int64_t rows, std::int64_t cols) {
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * sizeof(float);
}

// Zero-filled host block of rows x cols floats, indexed from 0; a failure
// ends the program with failMessage.
FloatVector1 hostBlock(std::int64_t rows, std::int64_t cols, const char* failMessage);

// A device block of `bytes` bytes, at least one T: an empty operand must not
// turn into a zero-byte request, which the runtime may refuse.
template <class T>
T* allocateChecked(DeviceOps& ops, std::size_t bytes, int check) {
  void* block = nullptr;
  cudaSafeCall(ops.allocate(&block, bytes > 0 ? bytes : sizeof(T)), check);
  return static_cast<T*>(block);
}

// A device copy of a host block.
float* upload(DeviceOps& ops, const float* host, std::size_t bytes, int allocCheck, int copyCheck);

// What follows a kernel launch or a library step: a device synchronisation
// and the pending error.
struct KernelChecks {
  int sync = 0;
  int error = 0;
  const char* text = "";
};

void afterKernel(DeviceOps& ops, const KernelChecks& checks);
// After a cuBLAS call: the same, then cuBLAS's status, reported in the
// pending error's form with the step text and statusCheck.
void afterBlas(DeviceOps& ops, int blasStatus, const KernelChecks& checks, int statusCheck);

}  // namespace marl
