/*
 * Creates the dialogs' controls with their initial values and carries their state to and from
 * AasControl, so that the update rules can work on plain values. Reading and writing find the kind
 * of control by dynamic cast and use the same encoding, so a state that was read can be written
 * back unchanged.
 */
#include "dialog_controls.h"

#include <algorithm>

namespace marl {

wxChoice* newChoice(wxWindow* parent, int id, std::initializer_list<wxString> entries, int selection) {
  auto* choice = new wxChoice(parent, id, wxDefaultPosition, wxDefaultSize, wxArrayString(entries.size(), entries.begin()));
  choice->SetSelection(selection);
  return choice;
}

wxCheckBox* newCheck(wxWindow* parent, int id, const wxString& text, bool checked) {
  auto* box = new wxCheckBox(parent, id, text);
  box->SetValue(checked);
  return box;
}

wxSpinCtrl* newSpin(wxWindow* parent, int id, const wxString& text, int minimum, int maximum, int initial,
                    const wxSize& size) {
  auto* spin = new wxSpinCtrl(parent, id, text, wxDefaultPosition, wxDefaultSize, kSpinStyle, minimum, maximum, initial);
  if (size != wxDefaultSize) {
    const wxSize least = spin->GetBestSize();
    // Width and height are raised separately, which also fills in a dimension left at -1: (120,
    // -1) with a best size of (90, 30) gives (120, 30).
    spin->SetInitialSize(wxSize(std::max(size.x, least.x), std::max(size.y, least.y)));
  }
  return spin;
}

AasControl readControl(const wxWindow* window) {
  if (!window) return {false, true, 0};
  // IsThisEnabled asks for the control's own state; IsEnabled would also report it disabled while
  // its parent is. A window of another type keeps the value 0.
  AasControl control{true, window->IsThisEnabled(), 0};
  if (auto* box = dynamic_cast<const wxCheckBox*>(window)) control.value = box->GetValue() ? 1 : 0;
  else if (auto* choice = dynamic_cast<const wxChoice*>(window)) control.value = choice->GetSelection();
  else if (auto* spin = dynamic_cast<const wxSpinCtrl*>(window)) control.value = spin->GetValue();
  return control;
}

void writeControl(wxWindow* window, const AasControl& control) {
  if (!window) return;
  if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
    // Set only on a difference, here and below, so that a control already showing the value is not
    // disturbed.
    if (box->GetValue() != (control.value != 0)) box->SetValue(control.value != 0);
  } else if (auto* choice = dynamic_cast<wxChoice*>(window)) {
    if (choice->GetSelection() != control.value) choice->SetSelection(control.value);
  } else if (auto* spin = dynamic_cast<wxSpinCtrl*>(window)) {
    if (spin->GetValue() != control.value) spin->SetValue(control.value);
  }
  window->Enable(control.enabled);
}

}  // namespace marl
