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

// Bytes read from one stream of a running program per poll: a program that
// prints without pause then waits for the pipe instead of the user waiting
// for the window.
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

Model::~Model() {
  state = ModelState::Destroyed;
  Notify();
  pollTimer.Stop();
  errorWatch.reset();
  outputWatch.reset();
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
    process = new wxProcess(this, step);
    programName = name;
    pollTimer.Start(kPollMilliseconds);
    Log("Execute: " + name + " " + arguments.ToString());
    processId = StartChildProcess(path, arguments.Values(), workFolder, *process, inputForStart.has_value());
    if (processId != 0) WatchOutput();
    if (processId != 0 && inputForStart) {
      input = ChildInputQueue(process, std::move(*inputForStart));
      input.Flush();
    }
  }
  inputForStart.reset();
  if (processId != 0) return true;
  pollTimer.Stop();
  delete process;
  process = nullptr;
  Fail(_("Can not execute") + " " + path);
  return false;
}

bool Model::ExecuteWithInput(const wxString& name, int step, std::string bytes) {
  inputForStart = std::move(bytes);
  return Execute(name, step);
}

void Model::OnTimer(wxTimerEvent&) { PollOutput(false); }

void Model::OnProcessEnd(wxProcessEvent& event) {
  // The toolkit may report the end while the program is still being started;
  // the step is taken once control is back in the event loop.
  processEnded = true;
  const int step = event.GetId();
  const int exitCode = event.GetExitCode();
  CallAfter([this, step, exitCode] { FinishProgram(step, exitCode); });
}

void Model::WatchOutput() {
  lastErrorLine.clear();
  lastOutputLine.clear();
  // Standard error first: of lines that wait on both streams at once, its
  // lines come first, as at a poll.
  errorWatch = std::make_unique<ChildStreamWatch>(process->GetErrorStream(), [this] {
    ReadWaiting(errorOutput, process->GetErrorStream(), *errorWatch, lastErrorLine);
  });
  outputWatch = std::make_unique<ChildStreamWatch>(process->GetInputStream(), [this] {
    ReadWaiting(standardOutput, process->GetInputStream(), *outputWatch, lastOutputLine);
  });
}

void Model::ReadWaiting(ChildOutputStream& output, wxInputStream* stream, ChildStreamWatch& watch,
                        wxString& lastLine) {
  // A closed pipe stays readable: once its end is seen, or the program's,
  // the program's end reads what is left.
  if (!process || processEnded) {
    watch.Stop();
    return;
  }
  Report(output.ReadAvailable(stream, kPollReadLimit), lastLine);
  line.clear();
  if (stream->GetLastError() != wxSTREAM_NO_ERROR) watch.Stop();
}

wxString Model::ExitMessage(int exitCode) const {
  wxString text = wxString::Format(_("%s exited with code %d."), programName, exitCode);
  wxString said = lastErrorLine.empty() ? lastOutputLine : lastErrorLine;
  if (said.length() > kQuotedMessageLimit) said = said.Left(kQuotedMessageLimit) + "...";
  if (!said.empty()) text += "\n" + said;
  return text;
}

void Model::FinishProgram(int step, int exitCode) {
  pollTimer.Stop();
  errorWatch.reset();
  outputWatch.reset();
  PollOutput(true);
  input = {};
  delete process;
  process = nullptr;
  processId = 0;
  processEnded = false;
  errorOutput = {};
  standardOutput = {};
  if (exitCode == 0)
    OnStepDone(step);
  else
    Fail(ExitMessage(exitCode));
}

void Model::PollOutput(bool programEnded) {
  if (!process) return;
  if (programEnded) {
    Report(errorOutput.ReadToEnd(process->GetErrorStream()), lastErrorLine);
    Report(standardOutput.ReadToEnd(process->GetInputStream()), lastOutputLine);
  } else {
    input.Flush();
    Report(errorOutput.ReadAvailable(process->GetErrorStream(), kPollReadLimit), lastErrorLine);
    Report(standardOutput.ReadAvailable(process->GetInputStream(), kPollReadLimit), lastOutputLine);
  }
  line.clear();
}

void Model::Report(const std::vector<std::string>& lines, wxString& lastLine) {
  for (const std::string& bytes : lines) {
    line = DecodeConsoleLine(bytes);
    const wxString said = wxString(line).Strip(wxString::both);
    if (!said.empty()) lastLine = said;
    Notify();
  }
}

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
    text << _("This file is generated as: ") << data.GetReportPath() << "\n\n"
         << wxString::Format(wxPLURAL("There is %u record in the data file, ",
                                      "There are %u records in the data file, ", records),
                             records)
         << wxString::Format(wxPLURAL("%u of which is discarded.", "%u of which are discarded.", discarded),
                             discarded)
         << "\n\n";
    WriteReportExtra(text);
    text.Flush();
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
