// The device survey and the environment report with presented devices and a
// scripted driver.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gpu_util/device_survey.h"

using marl::GpuRuntimeQueries;
using marl::cuda::DeviceInfo;
using marl::gpu_util::GpuDriverCalls;

namespace {

const std::string kNoDevice = "  There are no device supporting CUDA, program is running on CPU!";

// The count, its status and the device table are independent of each other, so a case can report a
// failed query together with a plausible count. The callables hold copies and may outlive the
// arguments.
GpuRuntimeQueries fakeRuntime(int countStatus, int count, std::map<int, DeviceInfo> devices) {
  return {[=](int& c) {
            // Set even when the status is a failure, so code that trusts the count without looking
            // at the status would go on to survey devices.
            c = count;
            return countStatus;
          },
          [=](int device, DeviceInfo& info) {
            const auto it = devices.find(device);
            // A device not in the table fails its query and leaves info as it was.
            if (it == devices.end()) return marl::cuda::kErrorInvalidValue;
            info = it->second;
            return marl::cuda::kSuccess;
          }};
}

// A driver that answers from a table of free memory per device (a missing
// device fails the memory query with `failure`) and logs its calls.
struct FakeDriver {
  std::map<int, std::size_t> freeBytes;
  int failure = 1;
  std::vector<std::string> log;
  // Ordinal of the device whose context was created last; -1 before that, which matches no entry
  // in the table.
  int current = -1;

  // The callables point back to this object: it has to stay in place while they are used, and the
  // log can be read from it afterwards.
  GpuDriverCalls calls() {
    return {[this](unsigned flags) {
              log.push_back("init " + std::to_string(flags));
              return 0;
            },
            [this](int& device, int ordinal) {
              log.push_back("device " + std::to_string(ordinal));
              // The handle differs from the ordinal, so the log shows which of the two the survey
              // passes on: device 1 must be created as 101.
              device = 100 + ordinal;
              return 0;
            },
            [this](void*& context, unsigned flags, int device) {
              log.push_back("create " + std::to_string(flags) + " " + std::to_string(device));
              current = device - 100;
              // The object's own address stands for the context, so detaching anything else is
              // logged as "detach other".
              context = this;
              return 0;
            },
            [this](std::size_t& freeMemory, std::size_t& total) {
              log.push_back("memory");
              // The memory query takes no device; as in the real driver, it answers for the
              // current context. Without a prior create it fails.
              const auto it = freeBytes.find(current);
              if (it == freeBytes.end()) return failure;
              freeMemory = it->second;
              // Twice the free amount, so a survey that mixed up the two outputs would report a
              // wrong figure.
              total = it->second * 2;
              return 0;
            },
            [this](void* context) {
              log.push_back(context == this ? "detach" : "detach other");
              return 0;
            }};
  }
};

// Built from a size_t, so products such as 15360 * kMiB are not computed in int, where they would
// overflow.
constexpr std::size_t kMiB = std::size_t{1} << 20;
// The extra 12345 bytes are less than one MiB and must vanish in the shift to 15360.
const DeviceInfo kTesla{"Tesla T4", 15360 * kMiB + 12345, 7, 5};
const DeviceInfo kSmall{"GeForce GT 1030", 2047 * kMiB, 6, 1};
const DeviceInfo kEmulation{"Device Emulation (CPU)", 4096 * kMiB, 9999, 9999};

// Captures standard output around the survey alone, so a test can demand that nothing was printed.
GPUCheckResult survey(const GpuRuntimeQueries& runtime, FakeDriver& driver, std::string& output) {
  testing::internal::CaptureStdout();
  GPUCheckResult result = marl::gpu_util::surveyDevices(runtime, driver.calls());
  output = testing::internal::GetCapturedStdout();
  return result;
}

}  // namespace

TEST(DeviceSurvey, NoUsableDeviceGivesAnEmptyResultWithoutTouchingTheDriver) {
  struct Case {
    const char* what;
    GpuRuntimeQueries runtime;
  };
  // The first case offers three devices and a usable entry, yet the failed status decides. In the
  // last, the emulation device in place 0 ends the survey although a real device follows it.
  const Case cases[] = {
      {"count query fails", fakeRuntime(marl::cuda::kErrorInsufficientDriver, 3, {{0, kTesla}})},
      {"no device", fakeRuntime(marl::cuda::kSuccess, 0, {})},
      {"device 0 is the emulation device", fakeRuntime(marl::cuda::kSuccess, 2, {{0, kEmulation}, {1, kTesla}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDriver driver;
    std::string output;
    const GPUCheckResult result = survey(c.runtime, driver, output);
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(result.devices.empty());
    EXPECT_EQ(output, "");
    // Not even the driver's init may have been called.
    EXPECT_TRUE(driver.log.empty());
  }
}

TEST(DeviceSurvey, RecordsEveryDeviceInOrderWithItsFreeMemory) {
  FakeDriver driver;
  // The 999 bytes above 15000 MiB are dropped, as in the total.
  driver.freeBytes = {{0, 15000 * kMiB + 999}, {1, 1000 * kMiB}};
  std::string output;
  const GPUCheckResult result =
      survey(fakeRuntime(marl::cuda::kSuccess, 2, {{0, kTesla}, {1, kSmall}}), driver, output);
  // Fatal checks, because the lines below index the vector.
  ASSERT_EQ(result.count, 2);
  ASSERT_EQ(result.devices.size(), 2u);
  EXPECT_STREQ(result.devices[0].name, "Tesla T4");
  EXPECT_EQ(result.devices[0].totalMemory, 15360);  // bytes >> 20
  EXPECT_EQ(result.devices[0].freeMemory, 15000);
  EXPECT_STREQ(result.devices[1].name, "GeForce GT 1030");
  EXPECT_EQ(result.devices[1].totalMemory, 2047);
  EXPECT_EQ(result.devices[1].freeMemory, 1000);
  EXPECT_EQ(output, "");
  // Each device in a context of its own, created with flags 0 and detached again.
  const std::vector<std::string> expected = {"init 0", "device 0", "create 0 100", "memory", "detach",
                                             "init 0", "device 1", "create 0 101", "memory", "detach"};
  // The exact sequence matters: the first context is detached before the second is created, and
  // init is repeated for each device.
  EXPECT_EQ(driver.log, expected);
}

TEST(DeviceSurvey, FailedMemoryQueryIsReportedAndTheDeviceStillRecorded) {
  FakeDriver driver;
  // Device 0 is left out, so its memory query returns the failure code while device 1 still
  // answers.
  driver.freeBytes = {{1, 512 * kMiB}};
  driver.failure = 201;  // the driver's "invalid context"
  std::string output;
  const GPUCheckResult result =
      survey(fakeRuntime(marl::cuda::kSuccess, 2, {{0, kTesla}, {1, kSmall}}), driver, output);
  // The status is printed in hexadecimal: 201 = 12 * 16 + 9, hence c9. It appears once, for device
  // 0 only.
  EXPECT_EQ(output, "cuMemGetInfo failed!(status=c9)");
  ASSERT_EQ(result.count, 2);
  // -1 marks free memory that could not be read; the total comes from the runtime query and is
  // still filled in.
  EXPECT_EQ(result.devices[0].freeMemory, -1);
  EXPECT_EQ(result.devices[0].totalMemory, 15360);
  EXPECT_EQ(result.devices[1].freeMemory, 512);
}

TEST(DeviceSurvey, LongNamesAreCutToTheRecordAndTerminated) {
  const DeviceInfo longName{std::string(300, 'x'), kMiB, 8, 0};
  FakeDriver driver;
  driver.freeBytes = {{0, kMiB}};
  std::string output;
  const GPUCheckResult result = survey(fakeRuntime(marl::cuda::kSuccess, 1, {{0, longName}}), driver, output);
  ASSERT_EQ(result.count, 1);
  // The 300 characters are cut to 255, which leaves a place for the terminator. Building a string
  // from the field reads up to that terminator, so its absence would show as a longer name.
  EXPECT_EQ(std::string(result.devices[0].name), std::string(255, 'x'));
}

TEST(EnvironmentReport, NoDeviceLineAlsoWhenTheCountFails) {
  struct Case {
    const char* what;
    GpuRuntimeQueries runtime;
    std::string printed;
  };
  // The heading depends on the count: one device gives "Using GPU!", two give "Using Multi-GPU!".
  // Sizes are whole MiB, so the first card shows 15360MB. A failed count prints the same line as
  // no device.
  const Case cases[] = {
      {"count query fails", fakeRuntime(marl::cuda::kErrorInsufficientDriver, 0, {}), kNoDevice},
      {"no device", fakeRuntime(marl::cuda::kSuccess, 0, {}), kNoDevice},
      {"one device", fakeRuntime(marl::cuda::kSuccess, 1, {{0, kSmall}}),
       "  Using GPU!\n  Device0:GeForce GT 1030 with 2047MB total memory.\n"},
      {"two devices", fakeRuntime(marl::cuda::kSuccess, 2, {{0, kTesla}, {1, kSmall}}),
       "  Using Multi-GPU!\n  Device0:Tesla T4 with 15360MB total memory.\n"
       "  Device1:GeForce GT 1030 with 2047MB total memory.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStdout();
    marl::gpu_util::reportEnvironment(c.runtime);  // returns: the process goes on
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
  }
}

TEST(DriverLibrary, WithoutADriverEveryCallSaysNotInitialised) {
  // Asks the loader itself whether a driver can be had; the statuses below hold only without one.
  if (void* installed = dlopen("libcuda.so.1", RTLD_LAZY)) {
    dlclose(installed);
    GTEST_SKIP() << "a CUDA driver is installed";
  }
  // The table has callable entries even without a driver, so callers test a status and need no
  // check for empty functions.
  const GpuDriverCalls& driver = marl::gpu_util::cudaDriverCalls();
  std::size_t freeBytes = 0, totalBytes = 0;
  int device = -1;
  void* context = nullptr;
  EXPECT_EQ(driver.init(0), marl::gpu_util::kDriverNotInitialized);
  EXPECT_EQ(driver.deviceGet(device, 0), marl::gpu_util::kDriverNotInitialized);
  EXPECT_EQ(driver.contextCreate(context, 0, 0), marl::gpu_util::kDriverNotInitialized);
  EXPECT_EQ(driver.memoryInfo(freeBytes, totalBytes), marl::gpu_util::kDriverNotInitialized);
  // Detaching reports the same status for a null context, the value left by the failed create.
  EXPECT_EQ(driver.contextDetach(nullptr), marl::gpu_util::kDriverNotInitialized);
}
