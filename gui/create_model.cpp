/*
 * Creates the model of a method identifier with a plain new and keeps no pointer to it, or returns
 * null when FindModelKind has no range for the identifier.
 */
#include "aas_model.h"
#include "method_table.h"
#include "qtl_model.h"
#include "trial_model.h"
#include "trial_r_model.h"

namespace marl {

Model* CreateModel(int methodId) {
  const MethodKindRange* range = FindModelKind(methodId);
  if (!range) return nullptr;
  switch (range->kind) {
    case MethodKind::Aas: return new AasModel(range->KindNumber(methodId));
    case MethodKind::RegTrialR: return new RegTrialR_Model();
    case MethodKind::Qtl: return new QTLModel();
    case MethodKind::RegTrial: return new RegTrialModel();
  }
  return nullptr;
}

}  // namespace marl
