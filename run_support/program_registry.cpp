/*
 * Turns the list in programs.def into a constant table and answers lookups by linear search, by
 * name or by method label and role. Results point into the table, so they stay valid for the whole
 * process, and a failed search gives a null pointer.
 */
#include "run_support/program_registry.h"

namespace marl {
namespace {

// Each entry of the list expands to one initializer: #name turns the identifier into its text, and
// the library argument is dropped.
constexpr RegisteredProgram kPrograms[] = {
#define MARL_PROGRAM(name, source, library, family, form, role, jackknife, methods)                              \
  {#name, source, ProgramFamily::family, ChainForm::form, ChainRole::role, JackknifeKind::jackknife, methods},
#include "run_support/programs.def"
#undef MARL_PROGRAM
};

}  // namespace

bool RegisteredProgram::startedBy(std::string_view methodLabel) const {
  for (std::string_view rest = methods; !rest.empty();) {
    // Labels are compared whole: "A|BC" yields "A", then "BC", so "B" does not match. Without a
    // bar, find gives npos and substr takes all that remains.
    const std::size_t bar = rest.find('|');
    if (rest.substr(0, bar) == methodLabel) return true;
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return false;
}

std::span<const RegisteredProgram> registeredPrograms() { return kPrograms; }

const RegisteredProgram* findRegisteredProgram(std::string_view name) {
  for (const RegisteredProgram& program : kPrograms)
    if (program.name == name) return &program;
  return nullptr;
}

// The first match in table order wins. JackknifeKind::None as the argument means no filter, so it
// also accepts Cell and Block programs.
const RegisteredProgram* chainProgram(std::string_view methodLabel, ChainRole role, JackknifeKind jackknife) {
  for (const RegisteredProgram& program : kPrograms)
    if (program.role == role && program.startedBy(methodLabel) &&
        (jackknife == JackknifeKind::None || program.jackknife == jackknife))
      return &program;
  return nullptr;
}

std::string_view familyName(ProgramFamily family) {
  switch (family) {
    case ProgramFamily::CropGenerators: return "agronomy generators";
    case ProgramFamily::AnimalGenerators: return "animal generators";
    case ProgramFamily::SeedGenerators: return "seed generators";
    case ProgramFamily::TrialGenerators: return "regional-trial generators";
    case ProgramFamily::QtlGenerator: return "QTL generator";
    case ProgramFamily::Minque1: return "MINQUE(1)";
    case ProgramFamily::Minque01: return "MINQUE(0/1)";
    case ProgramFamily::Qtl: return "QTL";
    case ProgramFamily::TrialRandom: return "regional trial, random model";
    case ProgramFamily::TrialFixed: return "regional trial";
  }
  // Reached only by a value outside the enumerators.
  return "";
}

}  // namespace marl
