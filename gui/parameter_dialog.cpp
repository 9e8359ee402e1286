#include "parameter_dialog.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/statline.h>

namespace marl {
namespace {

constexpr int kOuterBorder = 12;
constexpr int kButtonBorder = 7;
constexpr int kLineHeight = 2;
// How often a dialog placed elsewhere than centred is moved back.
constexpr int kMostMovesBack = 3;

}  // namespace

ParameterDialog::ParameterDialog(wxWindow* parent, const wxString& title, long style)
    : wxDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, style) {
  Bind(wxEVT_CHAR_HOOK, &ParameterDialog::OnCharHook, this);
  Bind(wxEVT_MOVE, &ParameterDialog::OnMove, this);
}

void ParameterDialog::DoCentre(int direction) {
  wxDialog::DoCentre(direction);
  centredAt = GetPosition();
}

void ParameterDialog::DoSetSize(int x, int y, int width, int height, int sizeFlags) {
  if (centredAt && !movingBack && ((x != wxDefaultCoord && x != centredAt->x) || (y != wxDefaultCoord && y != centredAt->y)))
    centredAt.reset();
  wxDialog::DoSetSize(x, y, width, height, sizeFlags);
}

void ParameterDialog::OnMove(wxMoveEvent& event) {
  event.Skip();
  // The move our own correction reports at once says nothing of where the
  // window manager puts the dialog.
  if (!centredAt || !IsShown() || movingBack) return;
  const wxPoint asked = *centredAt;
  const wxPoint at = GetPosition();
  // Until the window manager's frame is known the position may be that of
  // the client area, inside the frame.
  const wxSize frame = GetSize() - GetClientSize();
  const bool whereCentred =
      at.x >= asked.x && at.x <= asked.x + frame.x && at.y >= asked.y && at.y <= asked.y + frame.y;
  if (whereCentred || ++movesBack > kMostMovesBack) {
    centredAt.reset();  // placed: from now on the user moves it
    return;
  }
  movingBack = true;
  Move(asked);
  movingBack = false;
}

void ParameterDialog::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  event.Skip();
  if ((key != WXK_RETURN && key != WXK_NUMPAD_ENTER) || event.HasAnyModifiers()) return;
  for (const wxWindow* focus = FindFocus(); focus && focus != this; focus = focus->GetParent())
    if (dynamic_cast<const wxButton*>(focus) || dynamic_cast<const wxGrid*>(focus)) return;
  wxWindow* run = FindWindow(wxID_OK);
  if (!run || !run->IsEnabled()) return;
  event.Skip(false);
  // As a click: the dialog's own handling of its OK button ends it.
  wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
  click.SetEventObject(run);
  run->GetEventHandler()->ProcessEvent(click);
}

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
