#pragma once
// Starting a console program as a child process and reading its output,
// the platform side of the program runner.

#include <wx/evtloopsrc.h>
#include <wx/process.h>
#include <wx/stream.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console_lines.h"

namespace marl {

// True for a regular file that may be executed; anything else (missing, a
// folder, a file without execute permission) cannot be started.
bool IsExecutableFile(const wxString& path);

// The path of program `name` in `folder`, its file name matched without
// regard to case when no file has the name exactly (a chain may start "QTL"
// whose file is "qtl"); `folder`/`name` when none matches.
wxString FindProgramFile(const wxString& folder, const wxString& name);

// Starts `program` with `arguments` as its argument vector (no shell, so no
// character of an argument has a meaning of its own) in `workingDirectory`,
// with the three standard streams redirected to `process`. The child's
// standard input is closed at once unless `keepInput`: a program that asks a
// question meets the end of input instead of waiting for an answer that
// never comes. Returns the process id, 0 when the start failed.
long StartChildProcess(const wxString& program, const std::vector<wxString>& arguments,
                       const wxString& workingDirectory, wxProcess& process, bool keepInput = false);

// Bytes for a child's standard input, written without ever waiting: each
// Flush writes what the pipe takes now, and the input is closed once all is
// written (or the child stopped reading), so the program sees its end.
class ChildInputQueue {
 public:
  ChildInputQueue() = default;
  ChildInputQueue(wxProcess* process, std::string bytes);
  // True when everything is written and the input closed.
  bool Flush();

 private:
  wxProcess* process = nullptr;
  std::string pending;
  size_t written = 0;
  bool closed = true;
};

// One redirected output stream of a child and the lines read from it.
struct ChildOutputStream {
  ConsoleLineSplitter splitter;

  // Reads what `stream` holds now, at most `limit` bytes (so that a program
  // that prints without pause cannot hold up the caller), and returns the
  // lines completed. Never waits for bytes that have not arrived.
  std::vector<std::string> ReadAvailable(wxInputStream* stream, size_t limit);
  // Reads everything left and ends the stream, a last line without its end
  // included.
  std::vector<std::string> ReadToEnd(wxInputStream* stream);
};

// Tells, on the GUI thread and as soon as the event loop sees it, that a
// child's output stream has bytes (or its end) waiting, so that the lines of
// its two streams are shown in the order in which they came. Without the
// toolkit's support for watching the stream it tells nothing.
class ChildStreamWatch : private wxEventLoopSourceHandler {
 public:
  ChildStreamWatch(wxInputStream* stream, std::function<void()> onWaiting);
  ~ChildStreamWatch() override;
  ChildStreamWatch(const ChildStreamWatch&) = delete;
  ChildStreamWatch& operator=(const ChildStreamWatch&) = delete;

  bool Watching() const { return source != nullptr; }
  // No more telling (at the stream's end: a closed pipe stays readable).
  void Stop() { source.reset(); }

 private:
  void OnReadWaiting() override;
  void OnWriteWaiting() override {}
  void OnExceptionWaiting() override;

  std::function<void()> onWaiting;
  std::unique_ptr<wxEventLoopSource> source;
};

}  // namespace marl
