// Shows what an engine says about the GPU on this machine at start-up.
#include "engine_core/gpu_probe.h"

int main() {
  marl::gpuStartupProtocol();
  return 0;
}
