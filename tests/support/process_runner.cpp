/*
 * Forks and execs a program with its three standard streams on pipes, and gathers its output and
 * end status into a ProcessResult. Both ways of running start in spawn and end in reap: runProcess
 * drives one poll loop to the end, while RunningProcess keeps the pid and pipe ends as members so
 * a test can act between reads. In those members -1 marks a pid already reaped or a descriptor
 * already closed. The rest are helpers for files, temporary folders and environment variables.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef MARL_MODELEXEC_DIR
#define MARL_MODELEXEC_DIR "."
#endif

namespace marl::test {

namespace {

struct Child {
  pid_t pid;
  int in, out, err;  // the parent's ends of the child's standard streams
};

// argv must not be empty, and argv[0] is a path, since execv does not search PATH. Failures after
// the fork cannot throw to the caller; they show as exit code 126 (folder or limit) or 127
// (execv). The caller owns the returned pid and the three descriptors.
Child spawn(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int inPipe[2], outPipe[2], errPipe[2];
  // Close-on-exec: a child started while another runs must not hold that
  // one's standard input open.
  if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  // With the signal ignored, a write to a child that has closed its input returns an error instead
  // of ending the test.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // dup2 clears close-on-exec on the copy, so 0, 1 and 2 stay open through execv.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
    // putenv keeps the pointer itself; the strings live in options until execv copies them.
    for (const std::string& variable : options.environment) putenv(const_cast<char*>(variable.c_str()));
    auto limit = [](int resource, long bytes) {
      const rlimit value{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
      if (bytes > 0 && setrlimit(resource, &value) != 0) _exit(126);
    };
    // Ignored across exec: a write past the size limit fails instead of ending the child.
    if (options.fileSizeLimit > 0) signal(SIGXFSZ, options.fileSizeSignalIgnored ? SIG_IGN : SIG_DFL);
    limit(RLIMIT_FSIZE, options.fileSizeLimit);
    limit(RLIMIT_AS, options.addressSpaceLimit);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(inPipe[0]);
  // If the parent kept the write ends of the output pipes, its reads would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  return {pid, inPipe[1], outPipe[0], errPipe[0]};
}

// Waits for the child's end: its status and its largest resident set.
void reap(pid_t pid, ProcessResult& result) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.peakResidentKb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const Child child = spawn(argv, options);
  const pid_t pid = child.pid;
  ProcessResult result;
  size_t written = 0;
  int inFd = child.in;
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // A blocking write of a large input could deadlock with a child that is itself blocked on a
    // full output pipe.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  bool outOpen = true, errOpen = true;
  char buf[65536];
  while (outOpen || errOpen) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {child.out, POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {child.err, POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    // The 100 ms cap brings the loop back to the deadline check even when the child is silent.
    int rc = poll(fds, n, 100);
    if (rc < 0 && errno != EINTR) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // written carries partial writes over: of 100000 bytes, if the pipe takes 65536, the next
      // pass offers the remaining 34464. A failed write closes the input, and reading the output
      // goes on.
      ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 || written == options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    auto drain = [&](int idx, int fd, std::string& to, bool& open) {
      // End of output can arrive as POLLHUP without POLLIN; the read then returns 0 and the stream
      // leaves the loop.
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t r = read(fd, buf, sizeof buf);
      if (r > 0) to.append(buf, static_cast<size_t>(r));
      else open = false;
    };
    drain(outIdx, child.out, result.out, outOpen);
    drain(errIdx, child.err, result.err, errOpen);
    // Searches all the text so far, so a marker split over two reads is still found.
    if (!options.killWhenErrorHolds.empty() && result.err.find(options.killWhenErrorHolds) != std::string::npos) {
      kill(pid, SIGKILL);
      break;
    }
  }
  if (inFd >= 0) close(inFd);
  close(child.out);
  close(child.err);
  reap(pid, result);
  return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  const Child child = spawn(argv, options);
  pid_ = child.pid;
  in_ = child.in;
  out_ = child.out;
  err_ = child.err;
}

RunningProcess::~RunningProcess() {
  if (pid_ > 0) kill();
  for (int fd : {in_, out_, err_})
    if (fd >= 0) close(fd);
}

bool RunningProcess::send(const std::string& text) {
  return in_ >= 0 && write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// False means both streams had already ended on entry; a timeout with nothing to read returns
// true, so callers keep their own deadline. An ended stream becomes -1, which poll skips.
bool RunningProcess::readSome(int milliseconds) {
  if (out_ < 0 && err_ < 0) return false;
  pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
  if (poll(fds, 2, milliseconds) <= 0) return true;
  char buffer[65536];
  for (int k = 0; k < 2; ++k) {
    if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    int& fd = k == 0 ? out_ : err_;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      (k == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(got));
    } else {
      close(fd);
      fd = -1;
    }
  }
  return true;
}

// Looks at everything captured since the start, so text that has already arrived returns at once
// without a read.
bool RunningProcess::awaitOutput(const std::string& text, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (result_.out.find(text) == std::string::npos && result_.err.find(text) == std::string::npos)
    if (std::chrono::steady_clock::now() > deadline || !readSome(100)) return false;
  return true;
}

bool RunningProcess::kill() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGKILL);
  // Until this wait the pid stays reserved, even for a child that has already exited; such a child
  // reports its own status and the result is false.
  reap(pid_, result_);
  pid_ = -1;
  return result_.signal == SIGKILL;
}

void RunningProcess::signal(int number) const {
  if (pid_ > 0) ::kill(pid_, number);
}

ProcessResult RunningProcess::finish(int seconds) {
  // Input ends first, since a child that reads to end of file would otherwise not finish.
  if (in_ >= 0) close(in_);
  in_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (readSome(100))
    if (std::chrono::steady_clock::now() > deadline) {
      kill();
      return result_;
    }
  reap(pid_, result_);
  pid_ = -1;
  return result_;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets failbit on s only, so the result is an empty string and not an error.
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "marl-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string modelExecProgram(const std::string& name) {
  // MARL_TEST_PROGRAMS points the process tests at the programs of another build.
  const char* other = std::getenv("MARL_TEST_PROGRAMS");
  return std::string(other && *other ? other : MARL_MODELEXEC_DIR) + "/" + name;
}

std::vector<std::string> temporariesOf(const std::string& folder, const std::string& name) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    // The dot after the name keeps output "a" from matching ".ab.7.part". A folder that cannot be
    // opened gives an empty list.
    if (file.starts_with("." + name + ".") && file.ends_with(".part")) found.push_back(file);
  }
  return found;
}

std::vector<std::string> temporariesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string file = entry.path().filename().string();
    if (file.ends_with(".part")) found.push_back(file);
  }
  std::sort(found.begin(), found.end());
  return found;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
  // had_ tells a variable set to an empty value from an unset one. The old value is copied before
  // setenv, which may invalidate the pointer.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  setenv(name, value, 1);
}

ScopedEnvironment::~ScopedEnvironment() {
  if (had_)
    setenv(name_.c_str(), old_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace marl::test
