#pragma once
// Starting a console program as a child process and reading its output,
// the platform side of the program runner.

#include <wx/process.h>
#include <wx/stream.h>
#include <wx/string.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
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

// A line a child wrote on one of its output streams.
struct ChildLine {
  bool error = false;  // standard error; otherwise standard output
  std::string bytes;   // without its end
};

// Reads the two output streams of a child on a thread of its own as the
// bytes come, so that the child never waits for the GUI and the lines keep
// the order in which they were written even while the GUI is busy: of bytes
// that wait on both streams at once, those of standard output are read first.
class ChildOutputReader {
 public:
  // `errorFd`, `outputFd`: the reading ends of the child's pipes, which stay
  // open while the reader lives. The reader's thread takes no signal and
  // calls nothing of the toolkit: the GUI takes the lines when it looks.
  ChildOutputReader(int errorFd, int outputFd);
  ~ChildOutputReader();  // stops reading at once
  ChildOutputReader(const ChildOutputReader&) = delete;
  ChildOutputReader& operator=(const ChildOutputReader&) = delete;

  // The complete lines read so far, in order, at most about `limit` bytes of
  // them; more waits for the next call.
  std::vector<ChildLine> TakeLines(size_t limit);
  // The child has ended: reads what its streams still hold and returns every
  // line left, the last line of each stream without its end included
  // (standard output's first).
  std::vector<ChildLine> Finish();

 private:
  void Run();
  // Reads what `fd` holds now; false at its end or on an error.
  bool ReadWaiting(int fd, bool error);

  const int fds[2];  // standard error, standard output
  ConsoleLineSplitter splitters[2];
  std::mutex mutex;
  std::deque<ChildLine> lines;  // guarded by mutex
  std::atomic<bool> ending{false};     // read what is there, then stop
  std::atomic<bool> abandoned{false};  // stop now
  std::thread thread;
};

}  // namespace marl
