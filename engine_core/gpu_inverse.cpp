#include "gpu_inverse.h"

#include "fatal.h"

namespace marl {

// Placeholders until the device inverses are built: tslGPUnum() reports no
// device, so the engines never get here.
void tslSupInv(const IntVector1&, const IntMatrix1&, const FloatMatrix1&, FloatMatrix1&, int, int) {
  quitWithMessage("no CUDA device support in this build");
}
void tslRegSupInv(const IntVector1&, const IntMatrix1&, const IntVector1&, const IntMatrix1&, FloatMatrix1&, int, int,
                  int) {
  quitWithMessage("no CUDA device support in this build");
}

}  // namespace marl
