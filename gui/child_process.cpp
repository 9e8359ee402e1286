#include "child_process.h"

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <limits>

namespace marl {

wxString FindProgramFile(const wxString& folder, const wxString& name) {
  wxString exact = folder;
  if (!exact.empty() && !wxIsPathSeparator(exact.Last())) exact += wxFILE_SEP_PATH;
  const wxString prefix = exact;
  exact += name;
  if (wxFileExists(exact) || name.empty()) return exact;
  wxDir dir(folder.empty() ? wxString(".") : folder);
  wxString entry;
  for (bool more = dir.IsOpened() && dir.GetFirst(&entry, wxEmptyString, wxDIR_FILES); more; more = dir.GetNext(&entry))
    if (entry.CmpNoCase(name) == 0) return prefix + entry;
  return exact;
}

bool IsExecutableFile(const wxString& path) {
  const wxCharBuffer bytes = path.fn_str();
  struct stat status;
  return stat(bytes.data(), &status) == 0 && S_ISREG(status.st_mode) && access(bytes.data(), X_OK) == 0;
}

long StartChildProcess(const wxString& program, const std::vector<wxString>& arguments,
                       const wxString& workingDirectory, wxProcess& process, bool keepInput) {
  // A child that ends before it read what was written to it must not end the
  // program with it.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<wxCharBuffer> bytes;
  bytes.push_back(program.fn_str());
  for (const wxString& argument : arguments) bytes.push_back(argument.fn_str());
  std::vector<const char*> argv;
  for (const wxCharBuffer& argument : bytes) argv.push_back(argument.data());
  argv.push_back(nullptr);

  wxExecuteEnv environment;
  environment.cwd = workingDirectory;
  process.Redirect();
  wxLogNull quiet;  // a failed start is reported by the caller
  const long pid = wxExecute(argv.data(), wxEXEC_ASYNC, &process, &environment);
  if (pid != 0 && !keepInput) process.CloseOutput();
  return pid;
}

ChildInputQueue::ChildInputQueue(wxProcess* process, std::string bytes)
    : process(process), pending(std::move(bytes)), closed(false) {
  if (auto* file = dynamic_cast<wxFileOutputStream*>(process->GetOutputStream())) {
    const int fd = file->GetFile()->fd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
}

bool ChildInputQueue::Flush() {
  if (closed) return true;
  auto* file = dynamic_cast<wxFileOutputStream*>(process->GetOutputStream());
  bool stopped = file == nullptr;
  while (!stopped && written < pending.size()) {
    const ssize_t count = write(file->GetFile()->fd(), pending.data() + written, pending.size() - written);
    if (count > 0) written += static_cast<size_t>(count);
    else if (count < 0 && errno == EINTR) continue;
    else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;  // the pipe is full: next poll
    else stopped = true;  // the child closed its input (EPIPE): nothing more to give it
  }
  process->CloseOutput();
  closed = true;
  return true;
}

std::vector<std::string> ChildOutputStream::ReadAvailable(wxInputStream* stream, size_t limit) {
  std::vector<std::string> lines;
  char buffer[4096];
  size_t total = 0;
  while (stream && total < limit && stream->CanRead()) {
    stream->Read(buffer, sizeof buffer);
    const size_t count = stream->LastRead();
    if (count == 0) break;
    splitter.Feed(buffer, count, lines);
    total += count;
  }
  return lines;
}

std::vector<std::string> ChildOutputStream::ReadToEnd(wxInputStream* stream) {
  std::vector<std::string> lines = ReadAvailable(stream, std::numeric_limits<size_t>::max());
  splitter.Finish(lines);
  return lines;
}

ChildStreamWatch::ChildStreamWatch(wxInputStream* stream, std::function<void()> onWaiting)
    : onWaiting(std::move(onWaiting)) {
  auto* file = dynamic_cast<wxFileInputStream*>(stream);
  if (!file || !file->GetFile() || !file->GetFile()->IsOpened()) return;
  source.reset(wxEventLoopBase::AddSourceForFD(file->GetFile()->fd(), this, wxEVENT_SOURCE_INPUT));
}

ChildStreamWatch::~ChildStreamWatch() { source.reset(); }

void ChildStreamWatch::OnReadWaiting() {
  if (source) onWaiting();
}

void ChildStreamWatch::OnExceptionWaiting() { Stop(); }

}  // namespace marl
