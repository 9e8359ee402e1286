// Runs one device-path check or inverse as a separate process, so that tests
// can see its standard output, standard error and exit status.
//   gpu_driver cula-status STATUS INFO    checkCulaStatus after a recorded failure
//   gpu_driver cuda-safe-call STATUS N    cudaSafeCall(STATUS, N)
//   gpu_driver failed-call-safe N         cudaSafeCall on the device-count query's status
//   gpu_driver failed-call-check N        the device-count query, then cutilCheckMsg
//   gpu_driver cula-shutdown              culaShutdown twice without culaInitialize
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cula.h"
#include "cuda_runtime_layer.h"
#include "gpu_checks.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  auto intArg = [&](int i) { return i < argc ? std::atoi(argv[i]) : 0; };
  if (command == "cula-status") {
    const auto status = static_cast<culaStatus>(intArg(2));
    culaRecordFailure(status, intArg(3));
    marl::checkCulaStatus(status);
  } else if (command == "cuda-safe-call") {
    marl::cudaSafeCall(intArg(2), intArg(3));
  } else if (command == "failed-call-safe") {
    int count = 0;
    marl::cudaSafeCall(marl::cuda::deviceCount(count), intArg(2));
  } else if (command == "failed-call-check") {
    int count = 0;
    marl::cuda::deviceCount(count);
    marl::cutilCheckMsg("x", intArg(2));
  } else if (command == "cula-shutdown") {
    culaShutdown();
    culaShutdown();
  } else {
    std::fprintf(stderr, "unknown command\n");
    return 2;
  }
  return 0;
}
