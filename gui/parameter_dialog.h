#pragma once
// The base of the method dialogs: the Run and Cancel row.

#include <wx/dialog.h>
#include <wx/sizer.h>

#include <memory>
#include <optional>

#include "parameters.h"

namespace marl {

class ParameterDialog : public wxDialog {
 public:
  ParameterDialog(wxWindow* parent, const wxString& title, long style = wxDEFAULT_DIALOG_STYLE);

  // A new record holding the current values of the dialog's controls.
  virtual std::unique_ptr<Parameters> GetParameters() = 0;

 protected:
  // Appends "Run" and "Cancel" at the bottom right of topSizer, fits the
  // dialog and, when asked, draws a separator line above the buttons. The
  // last step of every subclass constructor.
  void CreateButtons(wxBoxSizer* topSizer, bool lineFlag);

 protected:
  void DoCentre(int direction) override;
  // A position the program asks for ends the guard below.
  void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;

 private:
  // A centred dialog is shown where it was centred: the window manager
  // sometimes places a dialog of the same kind as one shown before at the
  // screen's corner instead; such a placement is taken back until the
  // dialog stands where it was centred.
  void OnMove(wxMoveEvent& event);

  std::optional<wxPoint> centredAt;  // until the dialog is shown there
  int movesBack = 0;
  bool movingBack = false;
  // Enter presses Run, whichever control has the focus, except a button
  // (Enter presses that one) and a grid (Enter ends the cell's edit there).
  void OnCharHook(wxKeyEvent& event);
};

// Destroys a dialog the toolkit's way once its owner lets it go.
struct DestroyDialog {
  void operator()(wxDialog* dialog) const { dialog->Destroy(); }
};
using ParameterDialogPtr = std::unique_ptr<ParameterDialog, DestroyDialog>;

}  // namespace marl
