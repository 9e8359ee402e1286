// The seven exports: each hands its call to the library's routines with the
// CUDA runtime, driver and device backend of this build.
#include "gpu_util/tessel_util.h"

#include <cstdlib>

#include "engine_core/device_ops.h"
#include "engine_core/gpu_probe.h"
#include "gpu_util/device_survey.h"
#include "gpu_util/matrixInv.h"
#include "run_support/run_error.h"

namespace util = marl::gpu_util;

namespace {

// A failure in the library ends the calling program, as the library promises
// its callers: the failure's message (a device check prints its own where it
// happens), then its exit status.
template <class Call>
auto atTheBoundary(Call&& call) -> decltype(call()) {
  try {
    return call();
  } catch (...) {
    std::exit(marl::reportRunFailure());
  }
}

}  // namespace

extern "C" {

GPUCheckResult tslCkGPU() {
  return atTheBoundary([] { return util::surveyDevices(marl::cudaRuntimeQueries(), util::cudaDriverCalls()); });
}

void tslCkenv() {
  atTheBoundary([] { util::reportEnvironment(marl::cudaRuntimeQueries()); });
}

int tslGPUnum() {
  return atTheBoundary([] { return marl::tslGPUnum(); });
}

void tslRegSupInv(const marl::IntVector1& counts1, const marl::IntMatrix1& obs1, const marl::IntVector1& counts2,
                  const marl::IntMatrix1& obs2, marl::FloatMatrix1& out, int n, int L1, int L2) {
  atTheBoundary([&] { util::tslRegSupInv(*marl::makeCudaDeviceOps(), counts1, obs1, counts2, obs2, out, n, L1, L2); });
}

void tslSupInv(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
               marl::FloatMatrix1& out, int n, int L) {
  atTheBoundary([&] { util::tslSupInv(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L); });
}

void tslSupInv_BigQ(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
                    marl::FloatMatrix1& out, int n, int L, const marl::IntVector1& groupSizes,
                    marl::FloatMatrix1& outW, int G) {
  atTheBoundary(
      [&] { util::tslSupInv_BigQ(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L, groupSizes, outW, G); });
}

void tslSupInv_BigQ_2B(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
                       marl::FloatMatrix1& out, int n, int L, const marl::IntVector1& groupSizes,
                       marl::FloatMatrix1& outW, int G) {
  atTheBoundary(
      [&] { util::tslSupInv_BigQ_2B(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L, groupSizes, outW, G); });
}
}
