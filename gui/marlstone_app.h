#pragma once
// The application object: configuration, language, log and the main frame.

#include <wx/app.h>
#include <wx/config.h>

#include <memory>

#include "app_log.h"
#include "language.h"

namespace marl {

class Marlstone : public wxApp, public LogTarget {
 public:
  bool OnInit() override;
  int OnExit() override;

  void SetLanguage(long id);
  long GetLanguage() const { return language.Current(); }
  void Log(const wxString& message) override { log.Write(message); }

 private:
  std::unique_ptr<wxConfigBase> config;
  LogFile log;
  UserInterfaceLanguage language;
};

// The application object, or none when another one runs (tools, tests).
Marlstone* TheMarlstone();

// The folder of the running executable, without a trailing separator.
wxString ExecutableFolder();

// The box of a start-up without a log, captioned "Message" (translated).
void ShowLogUnavailableBox();

}  // namespace marl
