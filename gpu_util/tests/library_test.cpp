// The built library as other programs see it: its dynamic symbols and
// dependencies, and its exports loaded with dlopen on this machine.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine_core/gpu_checks.h"
#include "gpu_util/matrixInv.h"
#include "gpu_util/tessel_util.h"
#include "platform/cuda_runtime_layer.h"
#include "tests/support/process_runner.h"

namespace {

// Compared as the complete output, so the two leading spaces and the absence of a final newline
// count.
const std::string kNoDevice = "  There are no device supporting CUDA, program is running on CPU!";

// Splits on white space into a set, so the order in which names are listed does not matter.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> all;
  std::istringstream in(text);
  for (std::string word; in >> word;) all.insert(word);
  return all;
}

// Searches this process's own memory map, which also shows a library opened later with dlopen. The
// pattern matches libcuda.so.1 but not the runtime, libcudart.so.
bool driverLoaded() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libcuda.so") != std::string::npos) return true;
  return false;
}

// Opens the library anew for each test and closes it afterwards. RTLD_LOCAL keeps its symbols out
// of the global scope, so tests reach them through exported alone.
class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen(TESSEL_UTIL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp failed, and then there is no handle to close.
    if (library_) dlclose(library_);
  }
  template <class Function>
  Function exported(const char* name) {
    auto* function = reinterpret_cast<Function>(dlsym(library_, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
  }
  void skipWithDevice() {
    if (exported<int (*)()>("tslGPUnum")() > 0) GTEST_SKIP() << "a CUDA device is present";
  }

 private:
  void* library_ = nullptr;
};

}  // namespace

TEST(LibraryFile, ExportsExactlyTheSevenFunctions) {
  if (std::string(NM).empty()) GTEST_SKIP() << "no nm";
  // Lists the defined dynamic symbols by bare name. Comparing whole sets catches an internal
  // symbol that has become visible as well as an export that is gone or has a C++ mangled name.
  const auto result =
      marl::test::runProcess({NM, "-D", "--defined-only", "--format=just-symbols", TESSEL_UTIL_LIBRARY});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::set<std::string> expected = {"tslCkGPU",  "tslCkenv",       "tslGPUnum",        "tslRegSupInv",
                                          "tslSupInv", "tslSupInv_BigQ", "tslSupInv_BigQ_2B"};
  EXPECT_EQ(words(result.out), expected) << result.out;
}

TEST(LibraryFile, DoesNotNeedTheDriverLibrary) {
  if (std::string(READELF).empty()) GTEST_SKIP() << "no readelf";
  const auto result = marl::test::runProcess({READELF, "-d", TESSEL_UTIL_LIBRARY});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Some dependency must be listed first; otherwise empty or unexpected output would satisfy the
  // absence check that follows.
  EXPECT_NE(result.out.find("(NEEDED)"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("libcuda.so"), std::string::npos) << result.out;
}

TEST_F(LoadedLibrary, SurveyAndReportWithoutADevice) {
  skipWithDevice();
  EXPECT_EQ(exported<int (*)()>("tslGPUnum")(), 0);

  testing::internal::CaptureStdout();
  const GPUCheckResult survey = exported<GPUCheckResult (*)()>("tslCkGPU")();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(survey.count, 0);
  EXPECT_TRUE(survey.devices.empty());
  // Checked before tslCkenv is called, so the map reflects only the device count and the survey.
  EXPECT_FALSE(driverLoaded()) << "the driver library is opened only to query a recorded device";

  // The device count fails here (no driver); the report still goes on.
  testing::internal::CaptureStdout();
  exported<void (*)()>("tslCkenv")();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kNoDevice);
}

TEST(LibraryExports, InversesFailAtTheirFirstDeviceCall) {
  if (marl::cuda::runtimeBuilt()) {
    int count = 0;
    if (marl::cuda::deviceCount(count) == marl::cuda::kSuccess && count > 0) GTEST_SKIP() << "a CUDA device is present";
  }
  // The expected text depends on the build: with the runtime built in, the failure is the missing
  // driver, and without it the missing device.
  const std::string error = marl::cuda::runtimeBuilt()
                                ? "CUDA driver version is insufficient for CUDA runtime version"
                                : "no CUDA-capable device is detected";
  // number is the figure printed in parentheses after the module path. It is pinned here, so it
  // has to change together with the place that reports it.
  struct Case {
    const char* routine;
    const char* module;
    int number;
  };
  const Case cases[] = {
      {"reg-sup-inv", marl::shermanModulePath(), 151},
      {"sup-inv", marl::shermanModulePath(), 241},
      {"big-q", marl::shermanModulePath(), 321},
      {"big-q-2b", marl::gpu_util::matrixInvModulePath(), 172},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.routine);
    // The failing call ends its process, so each export runs in a driver program of its own.
    const auto result = marl::test::runProcess({GPU_UTIL_DRIVER, "export", c.routine, TESSEL_UTIL_LIBRARY});
    // An exit status of -1 arrives as 255, since only its low eight bits reach the parent.
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(c.module) + "(" + std::to_string(c.number) +
                              ") : cudaSafeCall() Runtime API error : " + error + ".\n");
  }
}

TEST(LibraryFile, ModulePathsNameRealSources) {
  // The paths appear in the error messages above; this makes sure that they lead to files that
  // exist and have not gone stale after a move.
  for (const char* path : {marl::shermanModulePath(), marl::gpuBlas3ModulePath(),
                           marl::gpu_util::matrixInvModulePath()}) {
    EXPECT_TRUE(marl::test::fileExists(path)) << path;
  }
}
