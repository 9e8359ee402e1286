// fatal_driver <program> <language> <message> [alloc]
// Selects the program's profile and language, then ends through
// quitWithMessage, or through a failing allocation when "alloc" is given.
#include <cstdlib>
#include <string>

#include "arrays.h"
#include "fatal.h"
#include "program_profiles.h"

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string program = argv[1];
  const marl::ProgramProfile* rows[] = {&marl::profiles::vcomp1C, &marl::profiles::vcomp1R, &marl::profiles::cropgen_ad,
                                        &marl::profiles::cropgen_admp, &marl::profiles::hetero0R, &marl::profiles::covcomp0C,
                                        &marl::profiles::trial_multi, &marl::profiles::trialgen_treat, &marl::profiles::trialgen_rtreat};
  for (const marl::ProgramProfile* row : rows)
    if (row->name == program) marl::selectProgram(*row);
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
