#pragma once
// Runs code as a program's body runs: inside the one way out, whose exit
// status then ends the process. For death tests of code that ends a run.

#include <cstdlib>

#include "run_support/run_error.h"

namespace marl::test {

template <class Body>
[[noreturn]] void runAsProgram(Body body) {
  std::exit(runProgram([&] {
    body();
    return 0;
  }));
}

}  // namespace marl::test
