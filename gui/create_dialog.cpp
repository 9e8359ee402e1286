/*
 * Finds the method's kind by its identifier and builds the matching parameter dialog, checking on
 * the way that the profiler belongs to the same family.
 */
#include "create_dialog.h"

#include "aas_dialog.h"
#include "method_table.h"
#include "qtl_dialog.h"
#include "trial_dialog.h"
#include "trial_r_dialog.h"

namespace marl {

ParameterDialogPtr CreateParameterDialog(DataProfiler& profiler, int methodId, wxWindow* parent) {
  const MethodKindRange* range = FindMethodKind(methodId);
  if (!range) return nullptr;
  const int kind = range->KindNumber(methodId);
  switch (range->kind) {
    // The cast to a reference is there for its check alone: it throws on a profiler of another
    // family, and this dialog takes no data from it.
    case MethodKind::Aas:
      (void)dynamic_cast<AasDataProfiler&>(profiler);
      return ParameterDialogPtr(new AasDialog(kind, parent));
    // Here the dialog is handed the profiler itself as well.
    case MethodKind::RegTrial:
      return ParameterDialogPtr(new RegTrialDialog(dynamic_cast<RegTrialDataProfiler&>(profiler), kind, parent));
    case MethodKind::RegTrialR:
      (void)dynamic_cast<RegTrialR_DataProfiler&>(profiler);
      return ParameterDialogPtr(new RegTrialR_Dialog(kind, parent));
    case MethodKind::Qtl:
      (void)dynamic_cast<QTLDataProfiler&>(profiler);
      return ParameterDialogPtr(new QTLDialog(parent));
  }
  return nullptr;
}

}  // namespace marl
