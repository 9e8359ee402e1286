/*
 * Runs models inside an event loop and reads back what they reported. runEventLoopUntil keeps
 * events flowing while RecordingObserver stores updates, which its queries search afterwards.
 * StubFolder installs copies of a stub program with scripts, and its Journal method turns the
 * folder's journal.txt into one Invocation per start.
 */
#include "runner_test_support.h"

#include <wx/evtloop.h>
#include <wx/timer.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/process_runner.h"

namespace marl::test {

// The unchecked cast requires that a RunnerTestApp was installed as the application instance.
RunnerTestApp& runnerApp() { return *static_cast<RunnerTestApp*>(wxApp::GetInstance()); }

bool runEventLoopUntil(const std::function<bool()>& done, int milliseconds) {
  if (done()) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  wxEventLoop loop;
  wxTimer check;
  // The condition is polled every 10 ms from within the loop, so it may be called many times.
  check.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (done() || std::chrono::steady_clock::now() > deadline) loop.Exit();
  });
  check.Start(10);
  loop.Run();
  // Asked once more, so a condition met right at the deadline still counts.
  return done();
}

std::vector<wxString> RecordingObserver::Lines() const {
  std::vector<wxString> lines;
  for (const Update& update : updates)
    if (update.state == ModelState::Running) lines.push_back(update.line);
  return lines;
}

ModelState RecordingObserver::EndState() const {
  // Searches backwards: Running, Finished, Destroyed gives Finished.
  for (auto it = updates.rbegin(); it != updates.rend(); ++it)
    if (it->state != ModelState::Destroyed) return it->state;
  return ModelState::New;
}

wxString RecordingObserver::ErrorMessage() const {
  for (const Update& update : updates)
    if (update.state == ModelState::Error) return update.message;
  return wxString();
}

StubFolder::StubFolder(std::string path) : path_(std::move(path)) { std::filesystem::create_directories(path_); }

void StubFolder::Install(const std::string& name, const std::vector<std::string>& script) const {
  namespace fs = std::filesystem;
  const fs::path program = fs::path(path_) / name;
  fs::copy_file(STUB_CONSOLE_PROGRAM, program, fs::copy_options::overwrite_existing);
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  writeFile(path_ + "/" + name + ".script", text);
}

std::vector<Invocation> StubFolder::Journal() const {
  std::vector<Invocation> invocations;
  std::istringstream journal(fileExists(path_ + "/journal.txt") ? readFile(path_ + "/journal.txt") : "");
  std::string line;
  while (std::getline(journal, line)) {
    // Splits at the first blank only, so "arg a b" keeps "a b" as its value.
    const size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // Opens a new record that the following lines fill; lines before the first one are skipped.
    if (key == "program") {
      invocations.emplace_back();
      invocations.back().program = value;
    }
    else if (invocations.empty()) continue;
    else if (key == "pid") invocations.back().pid = std::stol(value);
    else if (key == "cwd") invocations.back().cwd = value;
    else if (key == "arg") invocations.back().arguments.push_back(value);
    else if (key == "answer") invocations.back().answers.push_back(value);
    else if (key == "end") invocations.back().ended = true;
  }
  return invocations;
}

std::string escapeForJournal(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    // Escaping backslashes too keeps a typed backslash and n distinct from a real line end.
    if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c == '\\') text += "\\\\";
    else text += c;
  }
  return text;
}

}  // namespace marl::test
