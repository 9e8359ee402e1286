#pragma once
// Input errors of the engines.
//
// The shared engine code reports bad or missing input by throwing
// EngineError with the complete text the user sees (line ends included);
// runEngine prints it on standard error and turns it into exit status 1.

#include <functional>
#include <stdexcept>
#include <string>

#include "text_format.h"

namespace marl {

class EngineError : public std::runtime_error {
 public:
  explicit EngineError(const std::string& text) : std::runtime_error(text) {}
};

// Runs an engine's body: its return value is the exit status; an EngineError
// prints its text on standard error (standard output flushed first) and gives 1.
int runEngine(const std::function<int()>& body);

}  // namespace marl
