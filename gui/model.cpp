/*
 * Runs console programs one after another, driven by events instead of waiting. Execute starts a
 * program, a timer feeds its input and collects its output, and the end event leads to
 * FinishProgram, which passes the step to OnStepDone or fails the run. Observers are called
 * directly at each line and at the end, and read the text from the model during that call. Both
 * success and failure end in "delete this", so no member may be touched afterwards. SetParameters
 * must come before the first Execute, which uses the arguments and work folder it sets.
 */
#include "model.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/wfstream.h>

#include <algorithm>

#include "app_log.h"
#include "data_file_name.h"

namespace marl {

namespace {

// Bytes of a running program's lines reported at once: a program that prints
// without pause does not keep the window from the user.
constexpr size_t kPollReadLimit = 256 * 1024;

// The longest message a failure box quotes from a program; a longer one is
// cut there (the progress pane holds it whole).
constexpr size_t kQuotedMessageLimit = 1000;

}  // namespace

std::vector<wxString> ProgramArguments::Values() const {
  std::vector<wxString> values;
  for (const Token& token : tokens) values.push_back(token.value);
  return values;
}

// For the log only: the tokens E and /a b, the second a path, become E "/a b".
wxString ProgramArguments::ToString() const {
  wxString text;
  for (const Token& token : tokens) {
    if (!text.empty()) text += ' ';
    text += token.quoted ? "\"" + token.value + "\"" : token.value;
  }
  return text;
}

Model::Model() : pollTimer(this) {
  Bind(wxEVT_TIMER, &Model::OnTimer, this);
  Bind(wxEVT_END_PROCESS, &Model::OnProcessEnd, this);
}

// Observers are told first so that they can drop their pointer. The derived part is already gone
// by then, so they may use only what this base class holds.
Model::~Model() {
  state = ModelState::Destroyed;
  Notify();
  pollTimer.Stop();
  output.reset();
  // A process is left here only when the model is deleted during a run, since FinishProgram clears
  // it. If its end event has already come, nobody else will delete the object.
  if (process) {
    if (processEnded) {
      delete process;
    } else {
      // The toolkit deletes a detached process object once the child is gone.
      wxProcess::Kill(processId, wxSIGKILL, wxKILL_NOCHILDREN);
      process->Detach();
    }
  }
}

void Model::SetParameters(std::unique_ptr<Parameters> record) {
  parameters = std::move(record);
  workFolder = parameters ? parameters->workFolder : wxString();
  BuildArguments();
}

void Model::AddObserver(ModelObserver* observer) {
  if (std::find(observers.begin(), observers.end(), observer) == observers.end()) observers.push_back(observer);
}

void Model::Notify() {
  // The loop runs over a copy, so an observer added during a callback cannot invalidate it and is
  // first told at the next notification.
  const std::vector<ModelObserver*> toldNow = observers;
  for (ModelObserver* observer : toldNow) observer->OnModelUpdate(*this);
}

void Model::Fail(const wxString& text) {
  message = text;
  state = ModelState::Error;
  Notify();
  delete this;
}

bool Model::Execute(const wxString& name, int step) {
  const wxString path = FindProgramFile(workFolder, name);
  if (IsExecutableFile(path)) {
    // The step travels as the process object's identifier and comes back as the end event's GetId.
    process = new wxProcess(this, step);
    programName = name;
    pollTimer.Start(kPollMilliseconds);
    Log("Execute: " + name + " " + arguments.ToString());
    processId = StartChildProcess(path, arguments.Values(), workFolder, *process, inputForStart.has_value());
    if (processId != 0) ReadOutput();
    if (processId != 0 && inputForStart) {
      input = ChildInputQueue(process, std::move(*inputForStart));
      input.Flush();
    }
  }
  // Moving the string out leaves the optional engaged; without this reset the next program would
  // also be started with an input pipe.
  inputForStart.reset();
  // A missing program file skips the block above, so processId is still 0 and the run fails below
  // just as after a failed start.
  if (processId != 0) return true;
  pollTimer.Stop();
  delete process;
  process = nullptr;
  Fail(_("Can not execute") + " " + path);
  return false;
}

bool Model::ExecuteWithInput(const wxString& name, int step, std::string bytes) {
  // Even an empty string counts as input, because Execute tests whether a value is present and not
  // its length.
  inputForStart = std::move(bytes);
  return Execute(name, step);
}

void Model::OnTimer(wxTimerEvent&) { PollOutput(); }

void Model::OnProcessEnd(wxProcessEvent& event) {
  // The toolkit may report the end while the program is still being started;
  // the step is taken once control is back in the event loop.
  processEnded = true;
  const int step = event.GetId();
  const int exitCode = event.GetExitCode();
  CallAfter([this, step, exitCode] { FinishProgram(step, exitCode); });
}

void Model::ReadOutput() {
  lastErrorLine.clear();
  lastOutputLine.clear();
  // Gives -1 for a stream that is absent or not backed by a file.
  auto fdOf = [](wxInputStream* stream) {
    auto* file = dynamic_cast<wxFileInputStream*>(stream);
    return file && file->GetFile() ? file->GetFile()->fd() : -1;
  };
  output = std::make_unique<ChildOutputReader>(fdOf(process->GetErrorStream()), fdOf(process->GetInputStream()));
}

wxString Model::ExitMessage(int exitCode) const {
  wxString text = wxString::Format(_("%s exited with code %d."), programName, exitCode);
  // Standard error wins even if standard output spoke later. A line of 1200 characters is quoted
  // as its first 1000 and three dots.
  wxString said = lastErrorLine.empty() ? lastOutputLine : lastErrorLine;
  if (said.length() > kQuotedMessageLimit) said = said.Left(kQuotedMessageLimit) + "...";
  if (!said.empty()) text += "\n" + said;
  return text;
}

void Model::FinishProgram(int step, int exitCode) {
  pollTimer.Stop();
  // The remaining output is reported before the process and its streams go, so the last lines
  // reach the observers and ExitMessage.
  if (output) Report(output->Finish());
  output.reset();
  input = {};
  delete process;
  process = nullptr;
  // The state is back to idle before OnStepDone, which may start the next program: Execute takes a
  // processId other than 0 as a successful start.
  processId = 0;
  processEnded = false;
  if (exitCode == 0)
    OnStepDone(step);
  else
    Fail(ExitMessage(exitCode));
}

void Model::PollOutput() {
  if (!process) return;
  input.Flush();
  if (output) Report(output->TakeLines(kPollReadLimit));
}

void Model::Report(const std::vector<ChildLine>& lines) {
  for (const ChildLine& said : lines) {
    line = DecodeConsoleLine(said.bytes);
    const wxString words = wxString(line).Strip(wxString::both);
    // Blank lines are still reported, but do not replace the last words kept for a failure
    // message.
    if (!words.empty()) (said.error ? lastErrorLine : lastOutputLine) = words;
    Notify();
  }
  line.clear();
}

// Nothing may follow the switch, since both Execute and WriteReportHeader can delete the model.
void Model::Follow(const ChainAction& action) {
  switch (action.kind) {
    case ChainAction::Kind::Run:
      Execute(action.program, action.nextStep);
      break;
    case ChainAction::Kind::Summary:
      WriteReportHeader();
      break;
    case ChainAction::Kind::Nothing:
      break;
  }
}

void Model::WriteReportHeader() {
  wxASSERT_MSG(parameters && parameters->dataFileName, "a run needs its record and data file");
  const DataFileName& data = *parameters->dataFileName;
  const wxString path = data.GetUtf8ReportPath();
  bool written;
  {
    wxLogNull quiet;  // the failure is reported below, in the run's own words
    wxFileOutputStream file(path);
    if (!file.IsOk()) {
      const wxFileName name(path);
      Fail(wxString::Format(_("Cannot open \"%s\". Please ensure that the directory \"%s\" exists and is writable."),
                            name.GetFullName(), name.GetPath(wxPATH_GET_VOLUME)));
      return;
    }
    wxTextOutputStream text(file, wxEOL_DOS, wxConvUTF8);
    const unsigned records = parameters->recordCount;
    const unsigned discarded = parameters->discardedCount;
    // One record with none discarded reads in English "There is 1 record in the data file, 0 of
    // which are discarded."
    text << _("This file is generated as: ") << data.GetReportPath() << "\n\n"
         << wxString::Format(wxPLURAL("There is %u record in the data file, ",
                                      "There are %u records in the data file, ", records),
                             records)
         << wxString::Format(wxPLURAL("%u of which is discarded.", "%u of which are discarded.", discarded),
                             discarded)
         << "\n\n";
    WriteReportExtra(text);
    text.Flush();
    // The file is closed before the observers hear of the end, because the main frame converts and
    // opens the report during that call.
    written = file.IsOk() && file.Close();
  }
  if (!written) {
    Fail(path + _(": An error is encountered when writing the file."));
    return;
  }
  state = ModelState::Finished;
  Notify();
  delete this;
}

}  // namespace marl
