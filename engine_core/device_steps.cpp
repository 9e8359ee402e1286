/*
 * Chains backend operations with the checks that end the run, so a later step starts only after
 * the earlier checks passed.
 */
#include "engine_core/device_steps.h"

namespace marl {

FloatVector1 hostBlock(std::int64_t rows, std::int64_t cols, const char* failMessage) {
  // The bounds are inclusive: 2 x 3 gives 0 to 5.
  return FloatVector1(0, static_cast<long>(rows * cols) - 1, failMessage);
}

float* upload(DeviceOps& ops, const float* host, std::size_t bytes, int allocCheck, int copyCheck) {
  float* device = allocateChecked<float>(ops, bytes, allocCheck);
  cudaSafeCall(ops.copyToDevice(device, host, bytes), copyCheck);
  return device;
}

void afterKernel(DeviceOps& ops, const KernelChecks& checks) {
  const int status = ops.synchronize();
  // The device is synchronised even when checks.sync is 0; only the check is left out.
  if (checks.sync) cudaSafeCall(status, checks.sync);
  if (checks.error) cutilCheckMsg(ops.takeLastError(), checks.text, checks.error);
}

void afterBlas(DeviceOps& ops, int blasStatus, const KernelChecks& checks, int statusCheck) {
  afterKernel(ops, checks);
  cublasCheck(blasStatus, checks.text, statusCheck);
}

}  // namespace marl
