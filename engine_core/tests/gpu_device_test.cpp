// Runs only where a CUDA device is present (ctest label "gpu"): the device
// inverses and the CULA layer on real hardware, against double-precision
// references computed here.
#include <gtest/gtest.h>

#include <vector>

#include "engine_core/device_ops.h"
#include "engine_core/gpu_inverse.h"
#include "engine_core/gpu_probe.h"
#include "platform/cula.h"
#include "tests/support/closeness.h"
#include "tests/support/gpu_test_design.h"

namespace {

// Skipping in SetUp keeps the test body from running, so the tests below may assume a device.
class GpuDevice : public testing::Test {
 protected:
  void SetUp() override {
    if (marl::tslGPUnum() < 1) GTEST_SKIP() << "no CUDA device";
  }
};

// A device copy of a host block, freed at the end of the scope.
struct DeviceBlock {
  DeviceBlock(marl::DeviceOps& ops, const void* host, std::size_t bytes) : ops(ops), bytes(bytes) {
    // ASSERT_EQ cannot be used in a constructor because it returns from the function, so a failed
    // allocation is recorded and the copy is still attempted.
    EXPECT_EQ(ops.allocate(&pointer, bytes), 0);
    EXPECT_EQ(ops.copyToDevice(pointer, host, bytes), 0);
  }
  ~DeviceBlock() { ops.release(pointer); }
  void copyBack(void* host) { EXPECT_EQ(ops.copyToHost(host, pointer, bytes), 0); }
  // Held by reference, so the DeviceOps must outlive the block. The CULA test declares its ops
  // before the blocks, which destroys them after the blocks.
  marl::DeviceOps& ops;
  std::size_t bytes;
  void* pointer = nullptr;
};

}  // namespace

TEST_F(GpuDevice, OneBlockInverseMatchesDenseInverse) {
  for (int n : {1, 17, 257}) {
    SCOPED_TRACE(n);
    const auto levels = marl::test::randomLevels(n, 9, n, false);
    const auto lists = marl::test::makeLevelLists(levels);
    auto result = marl::floatMatrix(1, n, 1, n);
    marl::tslSupInv(lists.counts, lists.records, lists.coefs, result, n, lists.L);
    marl::test::expectClose(result, marl::test::fromRows(marl::test::denseInverse(n, {levels})), {.absolute = 1e-5});
  }
}

TEST_F(GpuDevice, TwoBlockInverseMatchesDenseInverse) {
  const int n = 65;
  const auto block1 = marl::test::randomLevels(n, 7, 1, true), block2 = marl::test::randomLevels(n, 5, 2, true);
  const auto lists1 = marl::test::makeLevelLists(block1), lists2 = marl::test::makeLevelLists(block2);
  auto result = marl::floatMatrix(1, n, 1, n);
  // Unlike tslSupInv, this call receives no coefficients, so the listed records all carry the same
  // weight.
  marl::tslRegSupInv(lists1.counts, lists1.records, lists2.counts, lists2.records, result, n, lists1.L, lists2.L);
  marl::test::expectClose(result, marl::test::fromRows(marl::test::denseInverse(n, {block1, block2})),
                          {.absolute = 1e-5});
}

TEST_F(GpuDevice, CulaReportsZeroPivotAndSingularValues) {
  auto ops = marl::makeCudaDeviceOps();
  ASSERT_EQ(culaInitialize(), culaNoError);
  const float singular[4] = {1, 1, 1, 1};
  int pivots[2] = {};
  DeviceBlock a(*ops, singular, sizeof singular), ipiv(*ops, pivots, sizeof pivots);
  // Eliminating with the first pivot leaves 1 - 1 * 1 = 0 as the second, hence the info of 2.
  EXPECT_EQ(culaDeviceSgetrf(2, 2, static_cast<float*>(a.pointer), 2, static_cast<int*>(ipiv.pointer)), culaDataError);
  EXPECT_EQ(culaGetErrorInfo(), 2);

  const float diagonal[4] = {3, 0, 0, -2};  // singular values 3 and 2
  float values[2] = {};
  DeviceBlock d(*ops, diagonal, sizeof diagonal), s(*ops, values, sizeof values);
  // 'N' twice asks for no singular vectors, which is why null pointers with leading dimension 1
  // are accepted for them.
  EXPECT_EQ(culaDeviceSgesvd('N', 'N', 2, 2, static_cast<float*>(d.pointer), 2, static_cast<float*>(s.pointer), nullptr,
                             1, nullptr, 1),
            culaNoError);
  // The solver wrote to device memory; until this copy the host array still holds zeros.
  s.copyBack(values);
  EXPECT_NEAR(values[0], 3.0f, 1e-6);
  EXPECT_NEAR(values[1], 2.0f, 1e-6);
  // One row and two columns: lda = 1 is valid for m = 1, so the refusal concerns the wide shape
  // and not an argument.
  EXPECT_EQ(culaDeviceSgesvd('N', 'N', 1, 2, static_cast<float*>(d.pointer), 1, static_cast<float*>(s.pointer), nullptr,
                             1, nullptr, 1),
            culaFeatureNotImplemented);
  culaShutdown();
}
