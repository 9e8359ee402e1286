#pragma once
// The window that shows the summary of a finished run.

#include <wx/frame.h>

namespace marl {

// Opens a new report window over `parent` showing the UTF-8 summary at
// `summaryPath`, titled "Report - <local time>". The window belongs to the
// toolkit: the user closes it, or it goes with its parent.
wxFrame* OpenReportWindow(wxWindow* parent, const wxString& summaryPath);

}  // namespace marl
