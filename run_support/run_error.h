#pragma once
// The one way out of a console program.
//
// Code at any depth throws: RunError with the complete text the user sees
// (line ends included), AllocationFailure (through quitWithMessage, fatal.h)
// for a failed allocation, or lets std::bad_alloc, std::system_error and any
// other std::exception pass. The program's body runs inside runProgram, the
// only place that catches them: it prints the failure, removes the run's
// temporaries (replaced_file.h) and gives the exit status. Nothing below it
// ends the process.

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace marl {

enum class MessageStream { Error, Output };

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& text, MessageStream stream = MessageStream::Error)
      : std::runtime_error(text), stream_(stream) {}
  MessageStream stream() const { return stream_; }

 private:
  MessageStream stream_;
};

// A failed allocation with the allocator's message; the way out prints the
// message and the program's trailer lines ("Too Big for Runing in DOS ...").
class AllocationFailure : public std::bad_alloc {
 public:
  explicit AllocationFailure(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Runs a program's body; its return value is the exit status. On the way in
// a file-size limit is made a write error (SIGXFSZ ignored). A failure prints
// its text (standard output flushed first): a RunError on its stream; a
// failed allocation its message (or the program's memory text) and the
// trailer lines; a resource the system refused (a thread) and any other
// exception a line that says so. Then the run's temporaries are removed and
// the status is 1.
int runProgram(const std::function<int()>& body);

// Whether a body runs inside runProgram (quitWithMessage outside it, as in a
// library, still ends the process itself).
bool insideRunProgram();

// Prints the failure in flight (call from a catch block) as runProgram does,
// without removing temporaries; returns the exit status.
int reportRunFailure();

}  // namespace marl
