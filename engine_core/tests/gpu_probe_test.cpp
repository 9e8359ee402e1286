/*
 * Checks how usable CUDA devices are counted and reported, first against fake runtimes and then on
 * the built programs. A fake runtime is a pair of callbacks, one for the device count and one for
 * the properties of a device, so the probe functions run without hardware and their standard
 * output is compared character by character. The last tests start core_probe as a process and read
 * the dynamic sections of the programs with readelf. They depend on the programs having been built
 * beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine_core/gpu_probe.h"
#include "tests/support/process_runner.h"
#include "tests/support/way_out.h"

using marl::GpuRuntimeQueries;
using marl::cuda::DeviceInfo;

namespace {

// Comparisons use the entire output, so the two leading spaces and the missing line break at the
// end are part of the expected text.
const std::string kNoDevice = "  There are no device supporting CUDA, program is running on CPU!";
// The shift is done in std::size_t because 4 << 30 does not fit in a 32-bit int.
constexpr std::size_t kFourGiB = std::size_t{4} << 30;

// A runtime that reports the given devices; devices without an entry cannot
// be queried.
GpuRuntimeQueries fakeRuntime(int countStatus, int count, std::map<int, DeviceInfo> devices) {
  // Both lambdas capture by value, so the returned queries own their status, count and device map
  // and stay valid after this call. The count is written even when the status reports a failure.
  return {[=](int& c) {
            c = count;
            return countStatus;
          },
          [=](int device, DeviceInfo& info) {
            // A device number missing from the map returns an error and leaves info as it was.
            // This lets a test report one device whose properties cannot be read.
            auto it = devices.find(device);
            if (it == devices.end()) return marl::cuda::kErrorInvalidValue;
            info = it->second;
            return marl::cuda::kSuccess;
          }};
}

const DeviceInfo kTesla{"Tesla T4", kFourGiB, 7, 5};
const DeviceInfo kSmall{"GeForce GT 1030", std::size_t{2047} << 20, 6, 1};
const DeviceInfo kEmulation{"Device Emulation (CPU)", kFourGiB, 9999, 9999};

// GoogleTest allows one stdout capture at a time, so the captured text must be fetched before
// another capture starts.
std::string startupOutput(const GpuRuntimeQueries& runtime) {
  testing::internal::CaptureStdout();
  marl::gpuStartupProtocol(runtime);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(GpuProbe, CountsAndStartupReport) {
  struct Case {
    const char* what;
    GpuRuntimeQueries runtime;
    int usable;
    std::string startup;
  };
  // Device 0 decides: if it is the emulation device or cannot be read, the result is 0 even with a
  // Tesla behind it. An emulation device in second place is still counted and listed. Memory is
  // printed in units of 2^20 bytes, so 4 GiB appears as 4096MB.
  const Case cases[] = {
      {"count query fails", fakeRuntime(marl::cuda::kErrorInsufficientDriver, 0, {}), 0, kNoDevice},
      {"no device", fakeRuntime(marl::cuda::kSuccess, 0, {}), 0, kNoDevice},
      {"one device", fakeRuntime(marl::cuda::kSuccess, 1, {{0, kTesla}}), 1,
       "  Using GPU!\n  Device0:Tesla T4 with 4096MB total memory.\n"},
      {"two devices", fakeRuntime(marl::cuda::kSuccess, 2, {{0, kTesla}, {1, kSmall}}), 2,
       "  Using Multi-GPU!\n  Device0:Tesla T4 with 4096MB total memory.\n"
       "  Device1:GeForce GT 1030 with 2047MB total memory.\n"},
      {"device 0 is the emulation device", fakeRuntime(marl::cuda::kSuccess, 2, {{0, kEmulation}, {1, kTesla}}), 0,
       kNoDevice},
      {"device 1 is the emulation device", fakeRuntime(marl::cuda::kSuccess, 2, {{0, kTesla}, {1, kEmulation}}), 2,
       "  Using Multi-GPU!\n  Device0:Tesla T4 with 4096MB total memory.\n"
       "  Device1:Device Emulation (CPU) with 4096MB total memory.\n"},
      {"device 0 properties cannot be read", fakeRuntime(marl::cuda::kSuccess, 1, {}), 0, kNoDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(marl::tslGPUnum(c.runtime), c.usable);
    EXPECT_EQ(startupOutput(c.runtime), c.startup);
  }
}

TEST(GpuProbe, CkenvPrintsNoDeviceLineWhenNoneUsable) {
  testing::internal::CaptureStdout();
  marl::tslCkenv(fakeRuntime(marl::cuda::kSuccess, 1, {{0, kEmulation}}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kNoDevice);
}

TEST(GpuProbeDeathTest, CkenvEndsSilentlyWhenCountFails) {
  // The child process must end with code 1, and the pattern "^$" demands an empty stderr. For the
  // same failing count query, tslGPUnum returns 0 instead of ending the program.
  EXPECT_EXIT(
      marl::test::runAsProgram([] { marl::tslCkenv(fakeRuntime(marl::cuda::kErrorInsufficientDriver, 0, {})); }),
      testing::ExitedWithCode(1), "^$");
}

TEST(CoreProbe, PrintsNoDeviceLineOnMachineWithoutDevice) {
  // Without an argument the count comes from the real machine, and the expected line holds just
  // where no device is usable.
  if (marl::tslGPUnum() > 0) GTEST_SKIP() << "a CUDA device is present";
  const auto result = marl::test::runProcess({marl::test::modelExecProgram("core_probe")});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kNoDevice);
  EXPECT_EQ(result.err, "");
}

namespace {

// Every program in the ModelExec folder.
std::vector<std::filesystem::path> builtPrograms() {
  namespace fs = std::filesystem;
  std::vector<fs::path> programs;
  // Folders usually carry the execute bit as well, so the regular-file check is needed to leave
  // them out. Subfolders are not searched.
  for (const fs::directory_entry& entry : fs::directory_iterator(MARL_MODELEXEC_DIR))
    if (entry.is_regular_file() && (entry.status().permissions() & fs::perms::owner_exec) != fs::perms::none)
      programs.push_back(entry.path());
  return programs;
}

// A readelf failure is recorded, but the text is still returned. Callers that look for the absence
// of a name would be satisfied by an empty text.
std::string dynamicSection(const std::filesystem::path& program) {
  const auto result = marl::test::runProcess({READELF, "-d", program.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  return result.out;
}

}  // namespace

TEST(CoreProbe, NoProgramLinksTheDriverLibrary) {
  // Every console program and the desktop program (when built) must start
  // on a machine without the CUDA driver. Runs after the full build.
  if (std::string(READELF).empty()) GTEST_SKIP() << "no readelf";
  namespace fs = std::filesystem;
  std::vector<fs::path> programs = builtPrograms();
  // Gives 1 or 0, since a path occurs once in a folder listing.
  auto built = [&](const char* name) {
    return std::count(programs.begin(), programs.end(), fs::path(MARL_MODELEXEC_DIR) / name);
  };
  ASSERT_GT(built("vcomp1C") + built("covcomp0C") + built("covcomp1C"), 0)
      << "no engine built in " << MARL_MODELEXEC_DIR;
  ASSERT_EQ(built("core_probe"), 1);
  // The folder path must not end in a slash: parent_path would then strip just the slash, and the
  // desktop program would be looked for inside ModelExec.
  const fs::path desktop = fs::path(MARL_MODELEXEC_DIR).parent_path() / "Marlstone";
  if (fs::exists(desktop)) programs.push_back(desktop);
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program.string());
    const std::string section = dynamicSection(program);
    // At least one needed library must be listed; otherwise empty or unexpected readelf output
    // would pass the libcuda.so check below.
    EXPECT_NE(section.find("(NEEDED)"), std::string::npos) << section;
    EXPECT_EQ(section.find("libcuda.so"), std::string::npos) << section;
  }
}

TEST(CoreProbe, GeneratorsAndTheDesktopLinkNoNumericLibrary) {
  // The generators and the GUI take the run support only: no LAPACK, BLAS
  // or CUDA library is loaded when they start.
  if (std::string(READELF).empty()) GTEST_SKIP() << "no readelf";
  namespace fs = std::filesystem;
  std::vector<fs::path> programs;
  for (const fs::path& program : builtPrograms()) {
    const std::string name = program.filename().string();
    // Calling rfind with position 0 tests for a prefix. None of the prefixes begins another, so a
    // program is added at most once.
    for (const char* prefix : {"cropgen_", "seedgen_", "herdgen_", "trialgen_", "qtl"})
      if (name.rfind(prefix, 0) == 0) programs.push_back(program);
  }
  ASSERT_GT(programs.size(), 0u) << "no generator built in " << MARL_MODELEXEC_DIR;
  const fs::path desktop = fs::path(MARL_MODELEXEC_DIR).parent_path() / "Marlstone";
  if (fs::exists(desktop)) programs.push_back(desktop);
  for (const fs::path& program : programs) {
    SCOPED_TRACE(program.string());
    const std::string section = dynamicSection(program);
    // These are substrings, so "blas" also covers names such as libopenblas. The search runs over
    // the whole section, run paths included.
    for (const char* library : {"lapack", "blas", "libcu", "libnv"})
      EXPECT_EQ(section.find(library), std::string::npos) << library << " in\n" << section;
  }
}
