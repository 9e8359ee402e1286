#pragma once
// Helpers of the runner tests: the application with its log in memory, an
// observer that keeps what a model reports, a "ModelExec" folder of stub
// programs with their journal, and running the event loop until a run ends.

#include <wx/app.h>

#include <functional>
#include <string>
#include <vector>

#include "app_log.h"
#include "model.h"

namespace marl::test {

class RunnerTestApp : public wxApp, public LogTarget {
 public:
  bool OnInit() override { return true; }
  void Log(const wxString& message) override { logLines.push_back(message); }
  std::vector<wxString> logLines;
};
RunnerTestApp& runnerApp();

// Runs the event loop until `done` holds or `milliseconds` have passed;
// returns whether it holds.
bool runEventLoopUntil(const std::function<bool()>& done, int milliseconds);

// One notification as the observer saw it.
struct Update {
  ModelState state;
  wxString line;     // running
  wxString message;  // error
};

class RecordingObserver : public ModelObserver {
 public:
  void OnModelUpdate(Model& model) override {
    updates.push_back({model.GetState(), model.GetLine(), model.GetMessage()});
  }
  bool Destroyed() const { return !updates.empty() && updates.back().state == ModelState::Destroyed; }
  // The lines reported while running, in order.
  std::vector<wxString> Lines() const;
  // The state before the model was destroyed.
  ModelState EndState() const;
  wxString ErrorMessage() const;

  std::vector<Update> updates;
};

// How one stub program was started, from the journal.
struct Invocation {
  std::string program;
  long pid = 0;
  std::string cwd;
  std::vector<std::string> arguments;
  std::vector<std::string> answers;  // what each question got
  bool ended = false;                // the script ran to its end
};

// Bytes as the stub journals what it read (line ends and backslashes escaped).
std::string escapeForJournal(const std::string& bytes);

// A "ModelExec" folder for the stub program.
class StubFolder {
 public:
  explicit StubFolder(std::string path);
  const std::string& path() const { return path_; }
  // Installs the stub as program `name` with the script's lines.
  void Install(const std::string& name, const std::vector<std::string>& script = {}) const;
  std::vector<Invocation> Journal() const;

 private:
  std::string path_;
};

}  // namespace marl::test
