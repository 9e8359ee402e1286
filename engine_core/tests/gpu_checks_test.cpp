/*
 * Checks how CUDA, cuBLAS and CULA failures are worded, which stream they go to and how the
 * process then ends, and which statuses the CULA layer returns for bad calls. A check expected to
 * end the process runs outside it: runDriver starts the driver and captures both streams and the
 * exit code, while EXPECT_EXIT uses a child of the test itself. Calls that return a status are
 * made directly, and culaGetErrorInfo is read straight after the call it describes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "engine_core/gpu_checks.h"
#include "engine_core/gpu_probe.h"
#include "platform/cuda_runtime_layer.h"
#include "platform/cula.h"
#include "tests/support/process_runner.h"
#include "tests/support/way_out.h"

using marl::test::runProcess;

namespace {

// The program path goes in first, so args[0] reaches the driver as argv[1], the command name.
// GPU_DRIVER must expand to a string holding that path.
marl::test::ProcessResult runDriver(const std::vector<std::string>& args) {
  std::vector<std::string> argv{GPU_DRIVER};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv);
}

std::string module() { return marl::shermanModulePath(); }

// What the runtime of this build says when a call fails on this machine.
std::string failedCallText() {
  return marl::cuda::runtimeBuilt() ? "CUDA driver version is insufficient for CUDA runtime version"
                                    : "no CUDA-capable device is detected";
}

}  // namespace

TEST(CheckCulaStatus, PrintsEachBranchOnStandardOutputAndExitsOne) {
  // The driver records status and info before it calls checkCulaStatus, which is how -3 gets into
  // "Invalid value for parameter -3". The last two rows expect the library's own status text,
  // without the info.
  struct Case {
    int status;
    int info;
    std::string out;
    int exitCode;
  };
  const Case cases[] = {
      {culaNoError, 0, "", 0},
      {culaArgumentError, -3, "Invalid value for parameter -3\n", 1},
      {culaDataError, 5, "Data error (5)\n", 1},
      {culaBlasError, 13, "Blas error (13)\n", 1},
      {culaRuntimeError, 35, "Runtime error (35)\n", 1},
      {culaInsufficientRuntime, 0, std::string(culaGetStatusString(culaInsufficientRuntime)) + "\n", 1},
      {culaNoHardware, 0, std::string(culaGetStatusString(culaNoHardware)) + "\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const auto result = runDriver({"cula-status", std::to_string(c.status), std::to_string(c.info)});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CudaSafeCall, ReportsOnStandardErrorAndExitsMinusOne) {
  EXPECT_TRUE(module().ends_with("/shermanCUDA.cu")) << module();
  auto ok = runDriver({"cuda-safe-call", "0", "241"});
  EXPECT_EQ(ok.exitCode, 0);
  EXPECT_EQ(ok.out + ok.err, "");

  auto failed = runDriver({"cuda-safe-call", std::to_string(marl::cuda::kErrorMemoryAllocation), "241"});
  // An exit status keeps the low 8 bits, so exit(-1) is seen as 255.
  EXPECT_EQ(failed.exitCode, 255);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, module() + "(241) : cudaSafeCall() Runtime API error : out of memory.\n");
}

TEST(CudaChecks, RealFailingCallGivesTheRuntimeText) {
  if (marl::tslGPUnum() > 0) GTEST_SKIP() << "a CUDA device is present";
  auto safe = runDriver({"failed-call-safe", "234"});
  EXPECT_EQ(safe.exitCode, 255);
  EXPECT_EQ(safe.err, module() + "(234) : cudaSafeCall() Runtime API error : " + failedCallText() + ".\n");

  // The driver drops the status of the device-count query, so the check can learn of the failure
  // just from the error the runtime keeps pending. That is why the outcome depends on
  // runtimeBuilt().
  auto check = runDriver({"failed-call-check", "245"});
  if (marl::cuda::runtimeBuilt()) {
    EXPECT_EQ(check.exitCode, 255);
    EXPECT_EQ(check.err, module() + "(245) : cutilCheckMsg() CUTIL CUDA error : x : " + failedCallText() + ".\n");
  } else {  // no runtime, so nothing is ever pending
    EXPECT_EQ(check.exitCode, 0);
    EXPECT_EQ(check.err, "");
  }
}

TEST(CutilCheckMsg, ReportsAPendingErrorAndCublasStatus) {
  EXPECT_EXIT(marl::test::runAsProgram([] {
                marl::cutilCheckMsg(marl::cuda::kErrorLaunchFailure, "matrixAddI_GPU() execution failed", 250);
              }),
              testing::ExitedWithCode(255),
              "^.*shermanCUDA\\.cu\\(250\\) : cutilCheckMsg\\(\\) CUTIL CUDA error : matrixAddI_GPU\\(\\) execution "
              "failed : unspecified launch failure\\.\n$");
  EXPECT_EXIT(marl::test::runAsProgram(
                  [] { marl::cublasCheck(marl::cuda::kBlasExecutionFailed, "cublasSgemm() execution failed", 245); }),
              testing::ExitedWithCode(255),
              "^.*shermanCUDA\\.cu\\(245\\) : cutilCheckMsg\\(\\) CUTIL CUDA error : cublasSgemm\\(\\) execution "
              "failed : the function failed to launch on the GPU\\.\n$");
  // Success has to return: these two calls run in the test process itself, where an exit would
  // stop the whole test program.
  marl::cutilCheckMsg(marl::cuda::kSuccess, "x", 1);
  marl::cublasCheck(marl::cuda::kBlasSuccess, "x", 1);
}

TEST(CulaLayer, ShutdownIsSafeWithoutInitialisation) {
  const auto result = runDriver({"cula-shutdown"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out + result.err, "");
}

TEST(CulaLayer, InitialiseReportsMissingHardwareOrDriver) {
  if (marl::tslGPUnum() > 0) GTEST_SKIP() << "a CUDA device is present";
  const culaStatus status = culaInitialize();
  if (marl::cuda::runtimeBuilt()) {
    EXPECT_EQ(status, culaInsufficientRuntime);
    EXPECT_EQ(culaGetErrorInfo(), marl::cuda::kErrorInsufficientDriver);
  } else {
    EXPECT_EQ(status, culaNoHardware);
  }
  culaShutdown();
  // The 1 x 1 system has valid arguments, so the lack of an initialised library is what gets
  // reported.
  float a = 1, b = 1;
  int ipiv = 0;
  EXPECT_EQ(culaDeviceSgesv(1, 1, &a, 1, &ipiv, &b, 1), culaNotInitialized);
}

// No culaInitialize precedes these calls, so the argument checks must come before the one that
// gives culaNotInitialized. The info is minus the 1-based position of the bad argument: ldb is the
// seventh argument of culaDeviceSgesv, hence -7.
TEST(CulaLayer, ChecksArgumentsAsLapackDoes) {
  float a[4] = {}, b[4] = {}, s[2] = {};
  int ipiv[2] = {};
  struct Case {
    const char* what;
    std::function<culaStatus()> call;
    int info;
  };
  // The other arguments of a row must stay valid, or an earlier position would be reported. In the
  // ldu row, for example, ldvt = 1 is acceptable because 'N' asks for no right vectors.
  const Case cases[] = {
      {"sgesv n < 0", [&] { return culaDeviceSgesv(-1, 1, a, 2, ipiv, b, 2); }, -1},
      {"sgesv nrhs < 0", [&] { return culaDeviceSgesv(2, -1, a, 2, ipiv, b, 2); }, -2},
      {"sgesv lda < n", [&] { return culaDeviceSgesv(2, 1, a, 1, ipiv, b, 2); }, -4},
      {"sgesv ldb < n", [&] { return culaDeviceSgesv(2, 1, a, 2, ipiv, b, 1); }, -7},
      {"sgetrf m < 0", [&] { return culaDeviceSgetrf(-1, 2, a, 2, ipiv); }, -1},
      {"sgetrf n < 0", [&] { return culaDeviceSgetrf(2, -1, a, 2, ipiv); }, -2},
      {"sgetrf lda < m", [&] { return culaDeviceSgetrf(2, 2, a, 1, ipiv); }, -4},
      {"slaswp n < 0", [&] { return culaDeviceSlaswp(-1, a, 2, 1, 2, ipiv, 1); }, -1},
      {"slaswp lda < k2", [&] { return culaDeviceSlaswp(2, a, 1, 1, 2, ipiv, 1); }, -3},
      {"slaswp k1 < 1", [&] { return culaDeviceSlaswp(2, a, 2, 0, 2, ipiv, 1); }, -4},
      {"slaswp k2 < k1 - 1", [&] { return culaDeviceSlaswp(2, a, 2, 2, 0, ipiv, 1); }, -5},
      {"slaswp incx not 1", [&] { return culaDeviceSlaswp(2, a, 2, 1, 2, ipiv, 2); }, -7},
      {"sgesvd bad jobu", [&] { return culaDeviceSgesvd('X', 'N', 2, 2, a, 2, s, b, 2, b, 2); }, -1},
      {"sgesvd both overwrite", [&] { return culaDeviceSgesvd('O', 'O', 2, 2, a, 2, s, b, 2, b, 2); }, -2},
      {"sgesvd lda < m", [&] { return culaDeviceSgesvd('A', 'A', 2, 2, a, 1, s, b, 2, b, 2); }, -6},
      {"sgesvd ldu < m", [&] { return culaDeviceSgesvd('A', 'N', 2, 2, a, 2, s, b, 1, b, 1); }, -9},
      {"sgesvd ldvt < n", [&] { return culaDeviceSgesvd('N', 'A', 2, 2, a, 2, s, b, 1, b, 1); }, -11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), culaArgumentError);
    EXPECT_EQ(culaGetErrorInfo(), c.info);
  }
}

TEST(CulaLayer, StatusTextsAreDistinct) {
  std::set<std::string> texts;
  // Relies on the status values being consecutive. Two statuses with the same text would collapse
  // into one set entry and lower the count.
  for (int s = culaNoError; s <= culaRuntimeError; ++s) texts.insert(culaGetStatusString(static_cast<culaStatus>(s)));
  EXPECT_EQ(texts.size(), 11u);
}
