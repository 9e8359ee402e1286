#pragma once
// CUDA device probe shared by every engine.

namespace marl {

// Number of usable CUDA devices (0 when none can be used).
int tslGPUnum();

}  // namespace marl
