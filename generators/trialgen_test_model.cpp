// trialgen_test: the variety trial (Test) model generator, variety fixed.
#include "generators/common/design_templates.h"
#include "generators/common/trial_generator.h"
#include "run_support/fatal.h"

namespace {

using namespace marl::gen;

constexpr marl::ProgramProfile kProfile{.fatal = &marl::kUnixTrailer, .fatalEncoding = marl::TextEncoding::Gbk,
                                       .textEncoding = marl::TextEncoding::Gbk};

// The Gbk settings reach the generator only through the profile pointer; members not named here
// keep the defaults of TrialProgram.
const TrialProgram kTest{
    .profile = &kProfile,
    .design = TrialDesign::Test,
    .dialect = TrialDialect::Fixed,
    .modelCode = 1,
    .writeTemplate = writeTrialTemplate,
};

}  // namespace

namespace marl::programs {
// Construction waits for the first call, and the returned reference names that one object on each
// later call.
const ConsoleProgram& trialgen_test() {
  static const gen::TrialGenerator program(kTest);
  return program;
}
}  // namespace marl::programs
