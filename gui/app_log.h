#pragma once
// The program's log "log.txt": one time-stamped line per message, UTF-8,
// CR LF, appended and flushed line by line.

#include <wx/datetime.h>
#include <wx/file.h>
#include <wx/string.h>
#include <wx/txtstrm.h>
#include <wx/wfstream.h>

#include <functional>
#include <memory>

namespace marl {

// The log file cannot be opened; start-up goes on without a log.
class LogException {};

// "%Y-%m-%d/%H:%M:%S message" in local time, without the line end.
wxString FormatLogLine(const wxDateTime& when, const wxString& message);

struct LogFile {
  std::unique_ptr<wxFile> logFile;
  std::unique_ptr<wxFileOutputStream> logFileStream;
  std::unique_ptr<wxTextOutputStream> logStream;
  // Where the time stamp comes from; tests fix it.
  std::function<wxDateTime()> clock = [] { return wxDateTime::Now(); };

  // Opens `path` for appending (created when missing); throws LogException
  // with everything closed again when the file or its stream is not usable.
  void Open(const wxString& path);
  void Close();
  bool IsOpen() const { return logStream != nullptr; }
  // Does nothing while the log is closed.
  void Write(const wxString& message);
};

// Implemented by the application object; Log() reaches it through the
// toolkit's application instance.
class LogTarget {
 public:
  virtual void Log(const wxString& message) = 0;

 protected:
  ~LogTarget() = default;
};

// Writes a line to the application's log, if it has one.
void Log(const wxString& message);

}  // namespace marl
