// The dialog base: the Run and Cancel row, the separator, the end codes, and
// the factory.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "create_dialog.h"
#include "window_test_support.h"

namespace marl {
namespace {

// Differs from wxID_OK and wxID_CANCEL, so a dialog that the guard timer had to end fails the
// comparison with either code.
constexpr int kNotEnded = 4242;

// Shows the dialog modally and runs `act` inside its modal loop; a dialog the
// action fails to close is ended with kNotEnded after a while.
int showModalAnd(wxDialog& dialog, std::function<void()> act) {
  // The timer is started before ShowModal because that call blocks; it then fires inside the modal
  // loop. It is a local, so it stops when the function returns and cannot fire on a dialog that is
  // gone.
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
    if (dialog.IsModal()) dialog.EndModal(kNotEnded);
  });
  guard.StartOnce(5000);
  // The queued call may still be pending when ShowModal returns, and it holds the dialog only by
  // reference. The flag is shared by value, so it outlives this function and tells a late call to
  // leave the dialog alone.
  auto showing = std::make_shared<bool>(true);
  wxTheApp->CallAfter([showing, &dialog, act] {
    if (*showing) test::pumpEvents(200);
    // Pumping events can itself end the dialog, so both conditions are tested again before acting.
    if (*showing && dialog.IsModal()) act();
  });
  const int result = dialog.ShowModal();
  *showing = false;
  return result;
}

std::unique_ptr<DataProfiler> profilerFor(int id) { return CreateDataProfiler(id); }

TEST(ParameterDialog, RunStandsLeftOfCancelAboveTheSeparator) {
  auto profiler = profilerFor(157);
  ParameterDialogPtr dialog = CreateParameterDialog(*profiler, 157, wxTheApp->GetTopWindow());
  ASSERT_NE(dialog, nullptr);
  dialog->Centre(wxBOTH);
  dialog->Show();
  test::pumpEvents(300);

  auto* run = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK));
  auto* cancel = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_CANCEL));
  ASSERT_NE(run, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(run->GetLabel(), "Run");
  EXPECT_EQ(cancel->GetLabel(), "Cancel");
  // The strict comparison demands a gap: Run's right edge must lie left of Cancel's left edge, not
  // merely touch it.
  EXPECT_LT(run->GetPosition().x + run->GetSize().x, cancel->GetPosition().x);
  EXPECT_EQ(run->GetPosition().y, cancel->GetPosition().y);
  // The pair keeps a 7-pixel border inside a row that keeps 12 from the edges.
  const wxSize client = dialog->GetClientSize();
  EXPECT_EQ(client.x - (cancel->GetPosition().x + cancel->GetSize().x), 12 + 7);
  EXPECT_EQ(client.y - (cancel->GetPosition().y + cancel->GetSize().y), 12 + 7);

  wxStaticLine* line = nullptr;
  // Looks only at the dialog's direct children and keeps the last static line found.
  for (wxWindow* child : dialog->GetChildren())
    if (auto* found = dynamic_cast<wxStaticLine*>(child)) line = found;
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->IsVertical());
  // Undoes the 7-pixel border to get the top of the button row. With Run at y 219 the row starts
  // at 212, so the separator must sit at y 200, and being 2 high it leaves 10 pixels above the
  // row.
  const int buttonRowTop = run->GetPosition().y - 7;
  EXPECT_EQ(line->GetPosition(), wxPoint(12, buttonRowTop - 12));
  // The width comes from the whole window size less 12 on either side, while the button margins
  // above are measured in the client area: a window 424 wide needs a line of 400.
  EXPECT_EQ(line->GetSize(), wxSize(dialog->GetSize().x - 24, 2));
  test::saveScreenshot(dialog.get(), "parameter_dialog_base");
  dialog->Hide();
}

TEST(ParameterDialog, EscapeAndTheCloseBoxCancelAndRunEndsWithOk) {
  auto profiler = profilerFor(131);
  struct Case {
    const char* what;
    std::function<void(wxDialog&)> act;
    int expected;
  };
  const Case cases[] = {
      {"Escape key",
       [](wxDialog& d) {
         // Simulated keys go to whichever window has the keyboard focus, not to a given object, so
         // the dialog is raised and focused before Escape is sent.
         d.Raise();
         d.SetFocus();
         wxUIActionSimulator keyboard;
         keyboard.MouseMove(d.GetScreenRect().GetPosition() + wxPoint(5, 5));
         keyboard.Char(WXK_ESCAPE);
       },
       wxID_CANCEL},
      {"close box", [](wxDialog& d) { d.Close(); }, wxID_CANCEL},
      {"Run button",
       [](wxDialog& d) {
         // The click is built by hand and given to the button's own handler. As a command event it
         // propagates up to the dialog, so the test needs neither the pointer nor the button's
         // position.
         wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
         click.SetEventObject(d.FindWindow(wxID_OK));
         d.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(click);
       },
       wxID_OK},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh dialog, so no end code or field state carries over; the profiler is
    // shared by all three.
    ParameterDialogPtr dialog = CreateParameterDialog(*profiler, 131, wxTheApp->GetTopWindow());
    dialog->Centre(wxBOTH);
    wxDialog& d = *dialog;
    EXPECT_EQ(showModalAnd(d, [&d, &c] { c.act(d); }), c.expected) << c.what;
  }
}

// Enter presses Run wherever the focus is outside a grid: a focused check box
// keeps its state, and a number typed into a spin field is the one run.
TEST(ParameterDialog, EnterPressesRun) {
  struct Case {
    int id;
    bool checkFirst;  // focus the first check box; otherwise the first spin field
  };
  for (const Case c : {Case{131, true}, Case{131, false}, Case{157, true}, Case{155, true}, Case{155, false},
                       Case{150, true}}) {
    SCOPED_TRACE(testing::Message() << c.id << (c.checkFirst ? " check box" : " spin field"));
    auto profiler = profilerFor(c.id);
    ParameterDialogPtr dialog = CreateParameterDialog(*profiler, c.id, wxTheApp->GetTopWindow());
    dialog->Centre(wxBOTH);
    wxCheckBox* check = nullptr;
    wxSpinCtrl* spin = nullptr;
    // Searches depth first, because the controls may be nested in panels or pages. Only enabled
    // ones count, since a disabled control cannot take the focus, and the first match of each type
    // is kept.
    std::function<void(wxWindow*)> find = [&](wxWindow* window) {
      for (wxWindow* child : window->GetChildren()) {
        if (auto* box = dynamic_cast<wxCheckBox*>(child); box && !check && box->IsEnabled()) check = box;
        if (auto* field = dynamic_cast<wxSpinCtrl*>(child); field && !spin && field->IsEnabled()) spin = field;
        find(child);
      }
    };
    find(dialog.get());
    ASSERT_TRUE(c.checkFirst ? check != nullptr : spin != nullptr);
    // In the spin field cases a dialog may have no check box, so the pointer is tested before it
    // is read.
    const bool checkedBefore = check ? check->GetValue() : false;
    wxDialog& d = *dialog;
    const int result = showModalAnd(d, [&] {
      d.Raise();
      wxUIActionSimulator keyboard;
      keyboard.MouseMove(d.GetScreenRect().GetPosition() + wxPoint(5, 5));
      if (c.checkFirst) {
        check->SetFocus();
      } else {
        spin->SetFocus();
        // Selects the whole text, so the typed digit replaces it: a field showing 1 becomes 4, not
        // 14 or 41.
        spin->SetSelection(-1, -1);
        test::pumpEvents(100);
        keyboard.Text("4");
      }
      // Lets the focus change and the typed text be handled before Enter arrives.
      test::pumpEvents(100);
      keyboard.Char(WXK_RETURN);
    });
    EXPECT_EQ(result, wxID_OK);
    // Ending the modal loop does not destroy the dialog, which the pointer still owns, so its
    // fields can be read afterwards.
    std::unique_ptr<Parameters> record = dialog->GetParameters();
    if (c.checkFirst) {
      EXPECT_EQ(check->GetValue(), checkedBefore);
    } else if (auto* aas = dynamic_cast<AasParameters*>(record.get())) {
      EXPECT_EQ(aas->jackknifeNumber, 4);
    } else if (auto* random = dynamic_cast<RegTrialR_Parameters*>(record.get())) {
      EXPECT_EQ(random->jackknifeNumber, 4);
    }
  }
}

TEST(ParameterDialog, FactoryGivesTheFamilysRecord) {
  struct Case {
    int id;
    // A type_info cannot be copied but lives as long as the program, so the table holds its
    // address.
    const std::type_info* record;
    int kind;  // -1 where the family has no kind
  };
  for (const Case& c : {Case{130, &typeid(AasParameters), -1}, Case{147, &typeid(AasParameters), -1},
                        Case{150, &typeid(RegTrialParameters), 1}, Case{151, &typeid(RegTrialParameters), 2},
                        Case{154, &typeid(RegTrialR_Parameters), 1}, Case{155, &typeid(RegTrialR_Parameters), 2},
                        Case{157, &typeid(QTLParameters), -1}}) {
    auto profiler = profilerFor(c.id);
    ParameterDialogPtr dialog = CreateParameterDialog(*profiler, c.id, wxTheApp->GetTopWindow());
    ASSERT_NE(dialog, nullptr) << c.id;
    // Only the regional-trial notebook can be resized.
    EXPECT_EQ(dialog->HasFlag(wxRESIZE_BORDER), c.id == 150 || c.id == 151) << c.id;
    std::unique_ptr<Parameters> record = dialog->GetParameters();
    const Parameters& r = *record;
    // Applied to a reference to a polymorphic type, typeid gives the dynamic type. The match is
    // exact: a class derived from the expected record would fail.
    EXPECT_EQ(typeid(r), *c.record) << c.id;
    EXPECT_EQ(record->language, 1);
    if (auto* trial = dynamic_cast<RegTrialParameters*>(record.get())) {
      // Within a family the kind tells the two items apart: 150 gives 1 and 151 gives 2, as 154
      // and 155 do for the other trial record.
      EXPECT_EQ(trial->kind, c.kind);
    }
    if (auto* random = dynamic_cast<RegTrialR_Parameters*>(record.get())) {
      EXPECT_EQ(random->kind, c.kind);
    }
  }
  auto aas = profilerFor(131);
  // An id without a dialog gives null, whereas a known id with another family's profiler throws,
  // so callers must pass the profiler made for that id.
  EXPECT_EQ(CreateParameterDialog(*aas, 158, wxTheApp->GetTopWindow()), nullptr);
  EXPECT_THROW(CreateParameterDialog(*aas, 157, wxTheApp->GetTopWindow()), std::bad_cast);
}

}  // namespace
}  // namespace marl
