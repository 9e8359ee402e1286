// The seven exports: each hands its call to the library's routines with the
// CUDA runtime, driver and device backend of this build.
#include "tessel_util.h"

#include "device_ops.h"
#include "device_survey.h"
#include "gpu_probe.h"
#include "matrixInv.h"

namespace util = marl::gpu_util;

extern "C" {

GPUCheckResult tslCkGPU() { return util::surveyDevices(marl::cudaRuntimeQueries(), util::cudaDriverCalls()); }

void tslCkenv() { util::reportEnvironment(marl::cudaRuntimeQueries()); }

int tslGPUnum() { return marl::tslGPUnum(); }

void tslRegSupInv(const marl::IntVector1& counts1, const marl::IntMatrix1& obs1, const marl::IntVector1& counts2,
                  const marl::IntMatrix1& obs2, marl::FloatMatrix1& out, int n, int L1, int L2) {
  util::tslRegSupInv(*marl::makeCudaDeviceOps(), counts1, obs1, counts2, obs2, out, n, L1, L2);
}

void tslSupInv(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
               marl::FloatMatrix1& out, int n, int L) {
  util::tslSupInv(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L);
}

void tslSupInv_BigQ(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
                    marl::FloatMatrix1& out, int n, int L, const marl::IntVector1& groupSizes,
                    marl::FloatMatrix1& outW, int G) {
  util::tslSupInv_BigQ(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L, groupSizes, outW, G);
}

void tslSupInv_BigQ_2B(const marl::IntVector1& counts, const marl::IntMatrix1& obs, const marl::FloatMatrix1& coef,
                       marl::FloatMatrix1& out, int n, int L, const marl::IntVector1& groupSizes,
                       marl::FloatMatrix1& outW, int G) {
  util::tslSupInv_BigQ_2B(*marl::makeCudaDeviceOps(), counts, obs, coef, out, n, L, groupSizes, outW, G);
}
}
