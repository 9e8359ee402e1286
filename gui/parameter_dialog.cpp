#include "parameter_dialog.h"

#include <wx/button.h>
#include <wx/statline.h>

#include <functional>

namespace marl {
namespace {

constexpr int kOuterBorder = 12;
constexpr int kButtonBorder = 7;
constexpr int kLineHeight = 2;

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

ParameterDialog::ParameterDialog(wxWindow* parent, const wxString& title, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {}

void ParameterDialog::CreateButtons(wxBoxSizer* topSizer, bool lineFlag) {
  topSizer->Add(kOuterBorder, kOuterBorder);
  auto* buttonSizer = new wxBoxSizer(wxHORIZONTAL);
  topSizer->Add(buttonSizer, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, kOuterBorder);
  auto* run = new wxButton(this, wxID_OK, _("Run"));
  auto* cancel = new wxButton(this, wxID_CANCEL, _("Cancel"));
  // Right alignment inside a horizontal row is the row's own business: the
  // pair stands at the right edge through the row's flags above.
  buttonSizer->Add(run, 0, wxALL, kButtonBorder);
  buttonSizer->Add(cancel, 0, wxALL, kButtonBorder);
  topSizer->Fit(this);
  Layout();
  if (lineFlag) {
    // Not managed by a sizer: it lies over the spacer above the buttons.
    auto* line = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    const int top = buttonSizer->GetPosition().y - kOuterBorder;
    line->SetSize(kOuterBorder, top, GetSize().GetWidth() - 2 * kOuterBorder, kLineHeight);
  }
}

ParameterDialogPtr CreateParameterDialog(DataProfiler& profiler, int methodId, wxWindow* parent) {
  if (methodId >= 129 && methodId <= 148) {
    (void)dynamic_cast<AasDataProfiler&>(profiler);
    return standIn(parent, [] { return std::make_unique<AasParameters>(); });
  }
  if (methodId >= 149 && methodId <= 152) {
    auto& trialProfiler = dynamic_cast<RegTrialDataProfiler&>(profiler);
    const int varietyCount = trialProfiler.varieties.empty() ? 0 : *trialProfiler.varieties.rbegin();
    return standIn(parent, [kind = methodId - 149, varietyCount] {
      auto record = std::make_unique<RegTrialParameters>();
      record->kind = kind;
      record->varietyCount = varietyCount;
      return record;
    });
  }
  if (methodId >= 153 && methodId <= 156) {
    (void)dynamic_cast<RegTrialR_DataProfiler&>(profiler);
    return standIn(parent, [kind = methodId - 153] {
      auto record = std::make_unique<RegTrialR_Parameters>();
      record->kind = kind;
      return record;
    });
  }
  if (methodId == 157) {
    (void)dynamic_cast<QTLDataProfiler&>(profiler);
    return standIn(parent, [] { return std::make_unique<QTLParameters>(); });
  }
  return nullptr;
}

}  // namespace marl
