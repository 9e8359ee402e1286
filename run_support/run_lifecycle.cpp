#include "run_support/run_lifecycle.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

void ProgramRun::start(int, char**) {}

std::string ProgramRun::commitFailure(const std::string& path) const {
  return formatText("Can't write %s (%s). Quit Analysis! \n", path.c_str(), std::strerror(errno));
}

namespace {

// The outputs take their names once all of them are written and closed.
void commit(ProgramRun& run) {
  for (ReplacedFile* output : run.outputs())
    if (!output->commit()) throw RunError(run.commitFailure(output->path()));
}

int runSteps(ProgramRun& run, int argc, char** argv) {
  run.start(argc, argv);
  run.readArguments(argc, argv);
  run.readInputs();
  run.openOutputs();
  run.openReport();
  run.work();
  run.closeFiles();
  commit(run);
  run.complete();
  run.cleanUp();
  return 0;
}

// A failed allocation of the standard library, in flight: with the run's own
// message (and the trailer lines), else as it is.
[[noreturn]] void rethrowForMemory(const ProgramRun& run) {
  const std::string text = run.memoryFailure();
  if (text.empty()) throw;
  throw AllocationFailure(text);
}

}  // namespace

int runLifecycle(const RegisteredProgram& entry, const ProgramProfile& profile, ProgramRun& run, int argc,
                 char** argv) {
  selectProgram(entry, profile);
  return runProgram([&] {
    try {
      return runSteps(run, argc, argv);
    } catch (const AllocationFailure&) {
      throw;  // an allocator's own message
    } catch (const std::bad_alloc&) {
      rethrowForMemory(run);
    } catch (const std::length_error&) {
      rethrowForMemory(run);
    }
  });
}

}  // namespace marl
