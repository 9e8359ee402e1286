#include "gpu_probe.h"

namespace marl {

// No device support is built yet: every inverse runs on the CPU.
int tslGPUnum() { return 0; }

}  // namespace marl
