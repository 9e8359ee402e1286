#include "aas_model.h"

namespace marl {

Model* CreateModel(int methodId) {
  if (methodId >= 130 && methodId <= 147) return new AasModel(methodId - 129);
  return nullptr;
}

}  // namespace marl
