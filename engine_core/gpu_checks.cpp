/*
 * Turns a failed status into one message and a ReportedFailure that carries the exit status; a
 * success returns without output. The CUDA and cuBLAS checks end in endWithCudaError(), while the
 * CULA check shuts its library down and has its own way out.
 */
#include "engine_core/gpu_checks.h"

#include <cstdio>

#include "platform/cuda_runtime_layer.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

// The message is out; the run ends with exit status -1.
[[noreturn]] void endWithCudaError() {
  std::fflush(stderr);
  throw ReportedFailure(-1);
}

[[noreturn]] void reportCutilError(const char* text, int number, const char* errorText) {
  // Standard output is flushed first so that earlier results appear before the message when both
  // streams share a destination.
  std::fflush(stdout);
  std::fprintf(stderr, "%s(%i) : cutilCheckMsg() CUTIL CUDA error : %s : %s.\n", shermanModulePath(), number, text,
               errorText);
  endWithCudaError();
}

}  // namespace

const char* shermanModulePath() { return MARL_SHERMAN_CUDA_PATH; }

const char* gpuBlas3ModulePath() { return MARL_GPU_BLAS3_PATH; }

void cudaSafeCall(int status, int number) { cudaSafeCall(shermanModulePath(), status, number); }

void cudaSafeCall(const char* modulePath, int status, int number) {
  if (status == cuda::kSuccess) return;
  std::fflush(stdout);
  std::fprintf(stderr, "%s(%i) : cudaSafeCall() Runtime API error : %s.\n", modulePath, number,
               cuda::errorText(status));
  endWithCudaError();
}

void cutilCheckMsg(const char* text, int number) { cutilCheckMsg(cuda::takeLastError(), text, number); }

void cutilCheckMsg(int pendingError, const char* text, int number) {
  if (pendingError != cuda::kSuccess) reportCutilError(text, number, cuda::errorText(pendingError));
}

void cublasCheck(int blasStatus, const char* text, int number) {
  // cuBLAS statuses have their own success value and texts, so they cannot go through
  // cudaSafeCall().
  if (blasStatus != cuda::kBlasSuccess) reportCutilError(text, number, cuda::blasStatusText(blasStatus));
}

void checkCulaStatus(culaStatus status) {
  switch (status) {
    case culaNoError: return;
    // culaGetErrorInfo() is read while CULA is still open; the shutdown follows after the switch.
    case culaArgumentError: std::printf("Invalid value for parameter %d\n", culaGetErrorInfo()); break;
    case culaDataError: std::printf("Data error (%d)\n", culaGetErrorInfo()); break;
    case culaBlasError: std::printf("Blas error (%d)\n", culaGetErrorInfo()); break;
    case culaRuntimeError: std::printf("Runtime error (%d)\n", culaGetErrorInfo()); break;
    // Other statuses, such as culaNotInitialized, print CULA's text and no number.
    default: std::printf("%s\n", culaGetStatusString(status)); break;
  }
  culaShutdown();
  std::fflush(stdout);
  throw ReportedFailure(1);
}

}  // namespace marl
