/*
 * Appends messages to a text file through a text stream on a file stream on a file, and counts as
 * open only while the text stream exists.
 */
#include "app_log.h"

#include <wx/app.h>

namespace marl {

wxString FormatLogLine(const wxDateTime& when, const wxString& message) {
  return when.Format("%Y-%m-%d") + "/" + when.Format("%H:%M:%S") + " " + message;
}

void LogFile::Open(const wxString& path) {
  try {
    logFile = std::make_unique<wxFile>();
    {
      wxLogNull quiet;  // the caller tells the user in its own words
      logFile->Open(path, wxFile::write_append);
    }
    if (!logFile->IsOpened()) throw LogException();
    logFileStream = std::make_unique<wxFileOutputStream>(*logFile);
    if (!logFileStream->IsOk()) throw LogException();
    // CR LF line ends whatever the platform's own are.
    logStream = std::make_unique<wxTextOutputStream>(*logFileStream, wxEOL_DOS, wxConvUTF8);
  } catch (const LogException&) {
    Close();
    throw;
  }
}

void LogFile::Close() {
  // Closed from the top down, since each stream writes to the object below it.
  logStream.reset();
  logFileStream.reset();
  if (logFile) logFile->Close();
  logFile.reset();
}

void LogFile::Write(const wxString& message) {
  if (!logStream) return;
  // The stream turns this line feed into CR LF.
  logStream->WriteString(FormatLogLine(clock(), message) + "\n");
  logFile->Flush();
}

void Log(const wxString& message) {
  // Without an application object, or with one that is no LogTarget, the cast gives null and the
  // message is dropped.
  if (auto* target = dynamic_cast<LogTarget*>(wxAppConsole::GetInstance())) target->Log(message);
}

}  // namespace marl
