// fatal_driver <program> <language> <message> [alloc | range | tmatrix N | bad_alloc]
// Selects the program's profile and language, then, inside the way out every
// program runs in, ends through quitWithMessage, through a failing allocation
// ("alloc"), through the N-th allocation of a 2 x 2 x 2 tmatrix failing
// ("tmatrix N"), or through a std::bad_alloc of the standard library.
#include <cstdlib>
#include <new>
#include <string>

#include "arrays.h"
#include "fatal.h"
#include "program_profiles.h"
#include "run_error.h"

namespace {

int body(int argc, char** argv) {
  const std::string program = argv[1];
  const marl::ProgramProfile* rows[] = {&marl::profiles::vcomp1C, &marl::profiles::vcomp1R, &marl::profiles::cropgen_ad,
                                        &marl::profiles::cropgen_admp, &marl::profiles::hetero0R, &marl::profiles::covcomp0C,
                                        &marl::profiles::trial_multi, &marl::profiles::trialgen_treat, &marl::profiles::trialgen_rtreat,
                                        &marl::profiles::trialgen_test, &marl::profiles::trialgen_rtest};
  for (const marl::ProgramProfile* row : rows)
    if (row->name == program) marl::selectProgram(*row);
  marl::setChinese(marl::isChineseArgument(argv[2]));
  if (argc > 4 && std::string(argv[4]) == "alloc") {
    marl::setAllocFunction([](std::size_t, std::size_t) -> void* { return nullptr; });
    marl::dvector(1, 10);
    return 0;
  }
  if (argc > 5 && std::string(argv[4]) == "tmatrix") {
    static int failingCall = std::atoi(argv[5]);
    marl::setAllocFunction([](std::size_t count, std::size_t size) -> void* {
      return --failingCall == 0 ? nullptr : std::calloc(count, size);
    });
    marl::tmatrix(1, 2, 1, 2, 1, 2);
    return 0;
  }
  if (argc > 4 && std::string(argv[4]) == "range") {
    marl::dvector(5, 2);
    return 0;
  }
  if (argc > 4 && std::string(argv[4]) == "bad_alloc") throw std::bad_alloc();
  marl::quitWithMessage(argv[3]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  return marl::runProgram([&] { return body(argc, argv); });
}
