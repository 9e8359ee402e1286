#include "child_process.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/wfstream.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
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

ChildOutputReader::ChildOutputReader(int errorFd, int outputFd) : fds{errorFd, outputFd} {
  // Signals (the end of a child among them) stay with the GUI's thread: the
  // reader starts with all of them blocked.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  thread = std::thread([this] { Run(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ChildOutputReader::~ChildOutputReader() {
  abandoned = true;
  if (thread.joinable()) thread.join();
}

bool ChildOutputReader::ReadWaiting(int fd, bool error) {
  char buffer[65536];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (count <= 0) return false;
  std::vector<std::string> complete;
  splitters[error ? 0 : 1].Feed(buffer, static_cast<size_t>(count), complete);
  const std::lock_guard<std::mutex> lock(mutex);
  for (std::string& bytes : complete) lines.push_back({error, std::move(bytes)});
  return true;
}

void ChildOutputReader::Run() {
  bool open[2] = {fds[0] >= 0, fds[1] >= 0};
  // Looks often enough to end soon once asked to.
  constexpr int kLookMilliseconds = 50;
  while ((open[0] || open[1]) && !abandoned) {
    pollfd watched[2];
    for (int i = 0; i < 2; ++i) watched[i] = {open[i] ? fds[i] : -1, POLLIN, 0};
    // At the child's end only what is there already is read.
    const bool last = ending;
    const int ready = poll(watched, 2, last ? 0 : kLookMilliseconds);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (last) break;
      continue;
    }
    // Standard output first when both have bytes: a program writes its
    // output before its closing words and its errors on standard error (the
    // shared run support empties standard output before an error).
    for (const int i : {1, 0})
      if (open[i] && (watched[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
        open[i] = (watched[i].revents & POLLNVAL) == 0 && ReadWaiting(fds[i], i == 0);
  }
}

std::vector<ChildLine> ChildOutputReader::TakeLines(size_t limit) {
  std::vector<ChildLine> taken;
  size_t bytes = 0;
  const std::lock_guard<std::mutex> lock(mutex);
  while (!lines.empty() && bytes < limit) {
    bytes += lines.front().bytes.size() + 1;
    taken.push_back(std::move(lines.front()));
    lines.pop_front();
  }
  return taken;
}

std::vector<ChildLine> ChildOutputReader::Finish() {
  ending = true;
  if (thread.joinable()) thread.join();
  std::vector<ChildLine> rest = TakeLines(std::numeric_limits<size_t>::max());
  for (const int i : {1, 0}) {
    std::vector<std::string> last;
    splitters[i].Finish(last);
    for (std::string& bytes : last) rest.push_back({i == 0, std::move(bytes)});
  }
  return rest;
}

}  // namespace marl
