// Runs one device-path check or inverse as a separate process, so that tests
// can see its standard output, standard error and exit status.
//   gpu_driver cula-status STATUS INFO    checkCulaStatus after a recorded failure
//   gpu_driver cuda-safe-call STATUS N    cudaSafeCall(STATUS, N)
//   gpu_driver failed-call-safe N         cudaSafeCall on the device-count query's status
//   gpu_driver failed-call-check N        the device-count query, then cutilCheckMsg
//   gpu_driver cula-shutdown              culaShutdown twice without culaInitialize
//   gpu_driver sup-inv host|cuda [K]      tslSupInv on three records, one level (host: failing operation K)
//   gpu_driver reg-sup-inv host|cuda [K]  tslRegSupInv on two records, one level in each block
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine_core/device_ops_host.h"
#include "engine_core/gpu_checks.h"
#include "engine_core/gpu_inverse.h"
#include "platform/cuda_runtime_layer.h"
#include "platform/cula.h"
#include "run_support/run_error.h"
#include "tests/support/gpu_test_design.h"

namespace {

std::unique_ptr<marl::DeviceOps> backend(const std::string& name, int failAt) {
  if (name != "host") return marl::makeCudaDeviceOps();
  auto host = std::make_unique<marl::HostDeviceOps>();
  host->failAt(failAt);
  return host;
}

// As an engine runs it: inside the one way out.
int run(int argc, char** argv) {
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
  } else if (command == "sup-inv") {
    auto ops = backend(argc > 2 ? argv[2] : "", intArg(3));
    const auto levels = marl::test::makeLevelLists(marl::test::threeRecordExample());
    auto result = marl::floatMatrix(1, 3, 1, 3);
    marl::tslSupInv(*ops, levels.counts, levels.records, levels.coefs, result, 3, levels.L);
  } else if (command == "reg-sup-inv") {
    auto ops = backend(argc > 2 ? argv[2] : "", intArg(3));
    const auto block = marl::test::makeLevelLists({{{1, 1.0f}}});
    auto result = marl::floatMatrix(1, 2, 1, 2);
    marl::tslRegSupInv(*ops, block.counts, block.records, block.counts, block.records, result, 2, 1, 1);
  } else {
    std::fprintf(stderr, "unknown command\n");
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return marl::runProgram([&] { return run(argc, argv); });
}
