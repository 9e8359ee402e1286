// Runs one inverse of the library on its test design as a separate process,
// so that tests can see its output and exit status.
//   gpu_util_driver host ROUTINE K      on the host backend, its K-th operation failing (0: none)
//   gpu_util_driver count ROUTINE       prints how many operations ROUTINE makes on the host backend
//   gpu_util_driver export ROUTINE LIB  through the export of the library LIB, loaded with dlopen
// ROUTINE: sup-inv, reg-sup-inv, big-q, big-q-2b.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine_core/device_ops_host.h"
#include "gpu_util/tests/library_designs.h"
#include "run_support/run_error.h"

int main(int argc, char** argv) {
  if (argc < 4 && !(argc == 3 && std::string(argv[1]) == "count")) {
    std::fprintf(stderr, "usage: gpu_util_driver host|count|export ROUTINE [K|LIB]\n");
    return 2;
  }
  const std::string mode = argv[1], routine = argv[2];
  if (mode == "export") {
    marl::test::runDesign(marl::test::exportsOf(argv[3]), routine);
    return 0;
  }
  // On the host backend the routines run as inside an engine: through the one way out.
  return marl::runProgram([&] {
    marl::HostDeviceOps ops;
    if (mode == "host") ops.failAt(std::atoi(argv[3]));
    marl::test::runDesign(marl::test::onBackend(ops), routine);
    if (mode == "count") std::printf("%d\n", ops.operations());
    return 0;
  });
}
