#pragma once
// Building blocks of the method dialogs: rows of controls in the dialogs'
// borders and spacing, and a control read and written as the update rules
// see it (aas_dialog_rules.h: AasControl).

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <initializer_list>

#include "aas_dialog_rules.h"

namespace marl {

inline constexpr int kRowBorder = 12;
inline constexpr int kItemBorder = 7;
inline constexpr int kGap = 15;
inline constexpr int kSeedGap = 20;
inline constexpr long kSpinStyle = wxSP_ARROW_KEYS | wxSP_WRAP;
inline const int kCentred = wxALL | wxALIGN_CENTER_VERTICAL;

// One horizontal row of a dialog.
class Row {
 public:
  Row(wxWindow* parent, wxBoxSizer* topSizer, int rowFlags) : parent(parent), sizer(new wxBoxSizer(wxHORIZONTAL)) {
    topSizer->Add(sizer, 0, rowFlags, kRowBorder);
  }
  template <class Control>
  Control* Add(Control* control, int flags = kCentred) {
    sizer->Add(control, 0, flags, kItemBorder);
    return control;
  }
  void Label(const wxString& text, long alignment, int flags = kCentred) {
    Add(new wxStaticText(parent, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, alignment), flags);
  }
  void Gap(int size = kGap) { sizer->Add(size, size); }

 private:
  wxWindow* parent;
  wxBoxSizer* sizer;
};

// `selection` wxNOT_FOUND leaves every entry unselected.
wxChoice* newChoice(wxWindow* parent, int id, std::initializer_list<wxString> entries, int selection);
wxCheckBox* newCheck(wxWindow* parent, int id, const wxString& text, bool checked);
// A size asked for is widened where the toolkit needs more room: GTK draws
// its two step buttons beside the text, and a narrower spin control cuts them.
wxSpinCtrl* newSpin(wxWindow* parent, int id, const wxString& text, int minimum, int maximum, int initial,
                    const wxSize& size = wxDefaultSize);

// A check box as 0 or 1, a choice as its selection, a spin control as its
// value; a missing window is a control that is not present.
AasControl readControl(const wxWindow* window);
// The value first, so that a check box is unchecked before it is disabled.
void writeControl(wxWindow* window, const AasControl& control);

}  // namespace marl
