// fatal_driver <program> <language> <message> [alloc]
// Selects the program's profile and language, then ends through
// quitWithMessage, or through a failing allocation when "alloc" is given.
#include <cstdlib>
#include <string>

#include "arrays.h"
#include "fatal.h"
#include "program_profile.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  marl::selectProgram(argv[1]);
  marl::setChinese(marl::isChineseArgument(argv[2]));
  if (argc > 4 && std::string(argv[4]) == "alloc") {
    marl::setAllocFunction([](std::size_t, std::size_t) -> void* { return nullptr; });
    marl::dvector(1, 10);
    return 0;
  }
  if (argc > 4 && std::string(argv[4]) == "range") {
    marl::dvector(5, 2);
    return 0;
  }
  marl::quitWithMessage(argv[3]);
}
