#include "create_dialog.h"

#include <functional>

#include "aas_dialog.h"
#include "method_table.h"
#include "qtl_dialog.h"
#include "trial_r_dialog.h"

namespace marl {
namespace {

// Serves a method family until its own dialog exists: the Run and Cancel row
// only, and the family's record with the defaults of an untouched dialog.
class StandInDialog : public ParameterDialog {
 public:
  StandInDialog(wxWindow* parent, std::function<std::unique_ptr<Parameters>()> makeRecord)
      : ParameterDialog(parent, wxString()), makeRecord(std::move(makeRecord)) {
    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(topSizer);
    CreateButtons(topSizer, true);
  }
  std::unique_ptr<Parameters> GetParameters() override { return makeRecord(); }

 private:
  std::function<std::unique_ptr<Parameters>()> makeRecord;
};

ParameterDialogPtr standIn(wxWindow* parent, std::function<std::unique_ptr<Parameters>()> makeRecord) {
  return ParameterDialogPtr(new StandInDialog(parent, std::move(makeRecord)));
}

}  // namespace

ParameterDialogPtr CreateParameterDialog(DataProfiler& profiler, int methodId, wxWindow* parent) {
  const MethodKindRange* range = FindMethodKind(methodId);
  if (!range) return nullptr;
  const int kind = range->KindNumber(methodId);
  switch (range->kind) {
    case MethodKind::Aas:
      (void)dynamic_cast<AasDataProfiler&>(profiler);
      return ParameterDialogPtr(new AasDialog(kind, parent));
    case MethodKind::RegTrial: {
      auto& trialProfiler = dynamic_cast<RegTrialDataProfiler&>(profiler);
      const int varietyCount = trialProfiler.varieties.empty() ? 0 : *trialProfiler.varieties.rbegin();
      return standIn(parent, [kind, varietyCount] {
        auto record = std::make_unique<RegTrialParameters>();
        record->kind = kind;
        record->varietyCount = varietyCount;
        return record;
      });
    }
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
