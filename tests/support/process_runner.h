#pragma once
// Runs a program as a child process for the tests: argument vector, optional
// working directory and standard input text (closed afterwards), captured
// standard output and standard error bytes, exit status.

#include <string>
#include <vector>

namespace marl::test {

struct ProcessResult {
  int exitCode = -1;      // 0..255 for a normal exit
  int signal = 0;         // non-zero when killed by a signal
  std::string out;        // standard output bytes
  std::string err;        // standard error bytes
  long peakResidentKb = 0;  // the child's largest resident set
};

struct ProcessOptions {
  std::string workingDirectory;  // empty: the test's own
  std::string input;             // written to standard input, which is then closed
  int timeoutSeconds = 60;       // killed after this; exitCode -1, signal SIGKILL
  // Killed (SIGKILL) as soon as its standard error holds this text; empty:
  // never. For tests of a run cut off at a known point.
  std::string killWhenErrorHolds;
  // Variables set in the child's environment ("NAME=value").
  std::vector<std::string> environment;
  // Largest file the child may write (RLIMIT_FSIZE); a write past it fails
  // with EFBIG, as on a full disk. 0: no limit.
  long fileSizeLimit = 0;
  // Whether the child starts with SIGXFSZ ignored; false: with the default
  // action, as from a shell, where a write past the limit ends a process
  // that does not ignore the signal itself.
  bool fileSizeSignalIgnored = true;
  // Largest address space of the child in bytes (RLIMIT_AS): an allocation
  // past it fails. 0: no limit. Not for sanitizer builds, which reserve more.
  long addressSpaceLimit = 0;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Sets a variable of the test's own environment (which the children
// inherit) for the life of the object, then restores it.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

// A child the test talks to while it runs, to hold it at a known point and
// kill it there: standard input stays open until finish(); `input` and
// `timeoutSeconds` of the options are not used.
class RunningProcess {
 public:
  explicit RunningProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ~RunningProcess();  // kills a child still running
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Writes to the child's standard input; false when it cannot take it.
  bool send(const std::string& text);
  // Reads the child's output until `text` is in standard output or standard
  // error; false when the child closed both first or after `seconds`.
  bool awaitOutput(const std::string& text, int seconds = 10);
  // SIGKILL and wait; true when the child was still running.
  bool kill();
  // Sends a signal (SIGSTOP, SIGCONT ...).
  void signal(int number) const;
  int pid() const { return pid_; }
  // Closes standard input, reads all output and waits for the end.
  ProcessResult finish(int seconds = 60);

  const std::string& out() const { return result_.out; }
  const std::string& err() const { return result_.err; }

 private:
  bool readSome(int milliseconds);
  int pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
  ProcessResult result_;
};

// Whole-file helpers.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);
// The temporaries of output `name` in `folder` that runs left or are writing
// (".<name>.<pid>.part").
std::vector<std::string> temporariesOf(const std::string& folder, const std::string& name);
inline bool hasTemporary(const std::string& folder, const std::string& name) { return !temporariesOf(folder, name).empty(); }
// Every temporary of the folder (a name ending ".part").
std::vector<std::string> temporariesIn(const std::string& folder);

// A fresh empty directory under the system temp folder, removed by the destructor.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Path of a console program in the build's ModelExec folder (or the folder
// the environment variable MARL_TEST_PROGRAMS names: the programs of another
// build, to see which faults a test finds there).
std::string modelExecProgram(const std::string& name);

}  // namespace marl::test
