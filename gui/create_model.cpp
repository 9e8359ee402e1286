#include "aas_model.h"
#include "method_table.h"

namespace marl {

Model* CreateModel(int methodId) {
  const MethodKindRange* range = FindModelKind(methodId);
  if (!range) return nullptr;
  switch (range->kind) {
    case MethodKind::Aas: return new AasModel(range->KindNumber(methodId));
    // The regional-trial and QTL models are still to come.
    case MethodKind::RegTrial:
    case MethodKind::RegTrialR:
    case MethodKind::Qtl: return nullptr;
  }
  return nullptr;
}

}  // namespace marl
