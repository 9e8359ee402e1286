// Shows what an engine says about the GPU on this machine at start-up. A
// device check that fails has printed its message; the way out gives its
// status.
#include "engine_core/gpu_probe.h"
#include "run_support/run_error.h"

int main() {
  return marl::runProgram([] {
    marl::gpuStartupProtocol();
    return 0;
  });
}
