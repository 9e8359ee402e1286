#pragma once
// The one way out of a console program.
//
// Code at any depth throws: RunError with the complete text the user sees
// (line ends included), AllocationFailure for a failed allocation,
// ReportedFailure for a failure whose message is already out (a device
// check's), or lets std::bad_alloc, std::system_error and any other
// std::exception pass. The program's body runs inside runProgram (the run
// lifecycle, run_lifecycle.h), the only place that catches them: it prints
// the failure, removes the run's temporaries (replaced_file.h) and gives the
// exit status. Nothing below it ends the process; the GPU utility library's
// exported functions, which other programs call, end theirs as the library
// promises, through reportRunFailure.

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

// A failure whose message was printed where it happened (the device checks
// print theirs on the streams and in the forms they are known by); the way
// out adds nothing and ends with its exit status (-1 for a CUDA failure).
class ReportedFailure : public std::runtime_error {
 public:
  explicit ReportedFailure(int status) : std::runtime_error("reported failure"), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Runs a program's body; its return value is the exit status. On the way in
// a file-size limit is made a write error (SIGXFSZ ignored). A failure prints
// its text (standard output flushed first): a RunError on its stream; a
// failed allocation its message (or the program's memory text) and the
// trailer lines; a resource the system refused (a thread) and any other
// exception a line that says so. Then the run's temporaries are removed and
// the status is 1.
int runProgram(const std::function<int()>& body);

// Prints the failure in flight (call from a catch block) as runProgram does,
// without removing temporaries; returns the exit status (1, or a
// ReportedFailure's own).
int reportRunFailure();

}  // namespace marl
