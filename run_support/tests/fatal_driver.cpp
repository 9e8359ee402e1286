// fatal_driver <program> <language> <message> [alloc | range | matrix N | bad_alloc]
// Selects the program's profile and language, then, inside the way out every
// program runs in, ends through an allocation failure with the message,
// through a failing allocation ("alloc"), through the N-th allocation of a
// 2 x 2 matrix failing ("matrix N"), or through a std::bad_alloc of the
// standard library.
#include <cstdlib>
#include <new>
#include <string>

#include "run_support/arrays.h"
#include "run_support/fatal.h"
#include "run_support/run_error.h"
#include "tests/support/program_table.h"

namespace {

int body(int argc, char** argv) {
  marl::test::selectProgramNamed(argv[1]);
  marl::setChinese(marl::isChineseArgument(argv[2]));
  if (argc > 4 && std::string(argv[4]) == "alloc") {
    marl::setAllocFunction([](std::size_t, std::size_t) -> void* { return nullptr; });
    marl::floatVector(1, 10);
    return 0;
  }
  if (argc > 5 && std::string(argv[4]) == "matrix") {
    static int failingCall = std::atoi(argv[5]);
    marl::setAllocFunction([](std::size_t count, std::size_t size) -> void* {
      return --failingCall == 0 ? nullptr : std::calloc(count, size);
    });
    marl::floatMatrix(1, 2, 1, 2);
    return 0;
  }
  if (argc > 4 && std::string(argv[4]) == "range") {
    marl::floatVector(5, 2);
    return 0;
  }
  if (argc > 4 && std::string(argv[4]) == "bad_alloc") throw std::bad_alloc();
  throw marl::AllocationFailure(argv[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  return marl::runProgram([&] { return body(argc, argv); });
}
