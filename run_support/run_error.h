#pragma once
// The one road by which a console program ends on an error.
//
// Code at any depth throws RunError with the complete text the user sees
// (line ends included); the program's body runs inside runProgram, which
// prints the text on the stream the program uses for it and gives exit
// status 1. Objects on the way out are destroyed, so temporary outputs are
// removed and earlier files stay as they were. Only a failed allocation ends
// the process at once, through quitWithMessage (fatal.h).

#include <functional>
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

// Runs a program's body; its return value is the exit status. A RunError
// prints its text (standard output flushed first) and gives 1; so does a
// programming error (std::logic_error), with "internal error: " in front.
int runProgram(const std::function<int()>& body);

}  // namespace marl
