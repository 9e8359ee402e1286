// Runs only where a CUDA device is present (ctest label "gpu"): the exports
// of the built library on real hardware against the dense definitions.
#include <gtest/gtest.h>

#include "engine_core/gpu_probe.h"
#include "gpu_util/tessel_util.h"
#include "gpu_util/tests/library_designs.h"
#include "tests/support/closeness.h"

using marl::test::expectClose;
using marl::test::relative;

namespace {

// Loads the routines from the built library for each test, so the calls go through its exported
// interface.
class LibraryOnDevice : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so without a device neither the library load nor the test
    // body runs.
    if (marl::tslGPUnum() < 1) GTEST_SKIP() << "no CUDA device";
    exports_ = marl::test::exportsOf(TESSEL_UTIL_LIBRARY);
  }
  marl::test::Inverses exports_;
};

}  // namespace

TEST_F(LibraryOnDevice, InversesMatchDenseInverses) {
  // 17 and 257 are one more than the 16-wide plane block and the 256-thread line block, so these
  // launches need a further, mostly idle block.
  for (int n : {1, 17, 257}) {
    SCOPED_TRACE(n);
    const auto levels = marl::test::randomLevels(n, 9, n, false);
    const auto lists = marl::test::makeLevelLists(levels);
    auto out = marl::floatMatrix(1, n, 1, n);
    exports_.supInv(lists.counts, lists.records, lists.coefs, out, n, lists.L);
    expectClose(out, marl::test::fromRows(marl::test::denseInverse(n, {levels})), relative(2e-5));

    const auto incidence = marl::test::randomLevels(n, 5, n + 1, true);
    const auto lists1 = marl::test::makeLevelLists(incidence);
    // Passing the same block twice makes V = I + 2U'U, which the reference mirrors by listing the
    // incidence twice.
    exports_.regSupInv(lists1.counts, lists1.records, lists1.counts, lists1.records, out, n, lists1.L, lists1.L);
    expectClose(out, marl::test::fromRows(marl::test::denseInverse(n, {incidence, incidence})), relative(2e-5));
  }
}

TEST_F(LibraryOnDevice, GroupSummedFormsMatchTheDenseDefinition) {
  // In the one-record design V = 2, so W = 0.5, W+ = 2 and Q = 0.5 - 0.5 * 2 * 0.5 = 0. The second
  // has an empty group, which makes W singular and calls for a true pseudo-inverse, and leaves two
  // of its 65 records ungrouped.
  for (const marl::test::GroupedDesign& design :
       {marl::test::GroupedDesign{1, {{{1, 1.0f}}}, {1}},
        marl::test::GroupedDesign{65, marl::test::randomLevels(65, 9, 3, false), {17, 0, 16, 30}},
        marl::test::GroupedDesign{300, marl::test::randomLevels(300, 40, 4, false), {100, 100, 100}}}) {
    SCOPED_TRACE(design.n);
    const marl::test::DenseGrouped expected = marl::test::denseGrouped(design);
    // Both forms must meet the same reference, although they build V^-1 differently.
    for (const auto* routine : {&exports_.bigQ, &exports_.bigQ2B}) {
      const marl::test::GroupedResult result = marl::test::runGrouped(*routine, design);
      expectClose(result.Q, expected.Q, relative(2e-5));
      expectClose(result.W, expected.W, relative(1e-4));
    }
  }
}

TEST_F(LibraryOnDevice, SurveyListsTheDevices) {
  const GPUCheckResult survey = tslCkGPU();
  ASSERT_EQ(survey.count, marl::tslGPUnum());
  ASSERT_EQ(survey.devices.size(), static_cast<std::size_t>(survey.count));
  for (const GPUDeviceInfo& device : survey.devices) {
    EXPECT_GT(device.totalMemory, 0);
    // Also rejects -1, the value reported when the driver could not tell the free memory.
    EXPECT_GE(device.freeMemory, 0);
    EXPECT_LE(device.freeMemory, device.totalMemory);
  }
}
