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
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Whole-file helpers.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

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

// Path of a console program in the build's ModelExec folder.
std::string modelExecProgram(const std::string& name);

}  // namespace marl::test
