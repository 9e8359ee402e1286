#pragma once
// A model runs one method: it builds the method's argument string from the
// parameter record, starts the console programs of its chain one at a time
// from the "ModelExec" folder, reports every line they print, and writes the
// run summary after the last one. It deletes itself when the run ends.

#include <wx/event.h>
#include <wx/process.h>
#include <wx/timer.h>
#include <wx/txtstrm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "parameters.h"
#include "run_support/chain_arguments.h"

namespace marl {

enum class ModelState : int {
  Finished = 0,   // the run summary has been written
  Error = 1,      // a program could not start or ended with a non-zero code
  Running = 2,
  New = 3,
  Destroyed = 4,  // the model's destructor has begun
};

class Model;

class ModelObserver {
 public:
  virtual ~ModelObserver() = default;
  virtual void OnModelUpdate(Model& model) = 0;
};

// The argument string of a run. Every program of the chain gets the tokens as
// its argument vector; the string form, with paths in double quotes, is what
// the log shows.
class ProgramArguments {
 public:
  ProgramArguments() = default;
  // The tokens of a chain's arguments (UTF-8).
  explicit ProgramArguments(const std::vector<ChainToken>& chainTokens) {
    for (const ChainToken& token : chainTokens)
      tokens.push_back({wxString::FromUTF8(token.value), token.isPath});
  }

  std::vector<wxString> Values() const;
  // Tokens separated by one blank, paths in double quotes, nothing escaped.
  wxString ToString() const;

 private:
  struct Token {
    wxString value;
    bool quoted;
  };
  std::vector<Token> tokens;
};

// Token 1 of every chain: "E" for English reports, "C" for Chinese.
inline std::string ChainLanguage(const Parameters& record) { return record.language != 0 ? "E" : "C"; }

// What a chain does once the program started with `step` has ended well.
struct ChainAction {
  enum class Kind { Run, Summary, Nothing };
  Kind kind = Kind::Nothing;
  wxString program;  // Run: the program to start
  int nextStep = 0;  // Run: the step given to it

  static ChainAction Run(const wxString& program, int nextStep) { return {Kind::Run, program, nextStep}; }
  static ChainAction Summary() { return {Kind::Summary, wxString(), 0}; }
};

class Model : public wxEvtHandler {
 public:
  Model();
  // Notifies the observers (state 4), kills a program that still runs.
  ~Model() override;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Takes the completed record, copies its work folder and builds the
  // arguments.
  virtual void SetParameters(std::unique_ptr<Parameters> record);
  // Starts the chain. On a failed start the observers hear of the error and
  // the model is gone when this returns.
  virtual void Start() = 0;

  void AddObserver(ModelObserver* observer);

  ModelState GetState() const { return state; }
  // The output line being reported (running state).
  const wxString& GetLine() const { return line; }
  // What went wrong (error state).
  const wxString& GetMessage() const { return message; }

  // Time between two looks at the running program's output.
  static constexpr int kPollMilliseconds = 300;

 protected:
  virtual void BuildArguments() = 0;
  // The program started with `step` ended with exit code 0.
  virtual void OnStepDone(int step) = 0;
  // Room for a method's own lines in the run summary.
  virtual void WriteReportExtra(wxTextOutputStream& stream) = 0;

  void MarkRunning() { state = ModelState::Running; }
  // Starts program `name` of the "ModelExec" folder; `step` is the step that
  // follows when it ends. On false the error has been reported and the model
  // deleted: the caller must not touch it any more.
  bool Execute(const wxString& name, int step);
  // As Execute, and writes `input` to the program's standard input, in
  // pieces at each poll so that the GUI never waits for the program, then
  // closes it.
  bool ExecuteWithInput(const wxString& name, int step, std::string input);
  // The last step of every chain: writes the run summary, reports the end and
  // deletes the model.
  void WriteReportHeader();
  // Starts the action's program or writes the summary.
  void Follow(const ChainAction& action);

  ProgramArguments arguments;
  std::unique_ptr<Parameters> parameters;

 private:
  void OnTimer(wxTimerEvent& event);
  void OnProcessEnd(wxProcessEvent& event);
  void FinishProgram(int step, int exitCode);
  // Writes what the program's input still waits for and reports the lines
  // read so far (a part of them when very many wait).
  void PollOutput();
  // Reads both output streams of the program just started as they come, so
  // that each line is reported in the order the program wrote it.
  void ReadOutput();
  // Reports the lines; the last non-empty one of each stream is kept.
  void Report(const std::vector<ChildLine>& lines);
  // The failure text of a program that ended with `exitCode`: the code and
  // the last thing the program said (on standard error, else on output).
  wxString ExitMessage(int exitCode) const;
  void Notify();
  // Error state with `text`, notified; then the model deletes itself.
  void Fail(const wxString& text);

  wxString message;
  wxString workFolder;
  wxString programName;
  std::vector<ModelObserver*> observers;
  wxString line;
  ModelState state = ModelState::New;
  long processId = 0;
  wxProcess* process = nullptr;
  bool processEnded = false;  // its end is known but not yet handled
  std::optional<std::string> inputForStart;  // for the program being started
  ChildInputQueue input;
  std::unique_ptr<ChildOutputReader> output;
  // The last non-empty line of each stream of the running program.
  wxString lastErrorLine;
  wxString lastOutputLine;
  wxTimer pollTimer;
};

// The model of a Method menu identifier, or none. The caller owns it until
// the model deletes itself at the end of its run.
Model* CreateModel(int methodId);

}  // namespace marl
