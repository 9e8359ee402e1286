#include "parameter_dialog.h"

#include <wx/button.h>
#include <wx/statline.h>

namespace marl {
namespace {

constexpr int kOuterBorder = 12;
constexpr int kButtonBorder = 7;
constexpr int kLineHeight = 2;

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

}  // namespace marl
