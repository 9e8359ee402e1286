#pragma once
// The toolkit's base library started once for a headless test program, with
// an application object that keeps the log lines instead of writing a file.

#include <wx/app.h>

#include <vector>

#include "app_log.h"

namespace marl::test {

class RecordingApp : public wxAppConsole, public LogTarget {
 public:
  void Log(const wxString& message) override { lines.push_back(message); }
  std::vector<wxString> lines;
};

// The running RecordingApp.
RecordingApp& recordingApp();

}  // namespace marl::test
