/*
 * Turns stdio faults into RunError: the constructor checks the opening itself, and fail words the
 * faults reported through StdioFile.
 */
#include "engines/common/checked_file.h"

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

CheckedFile::CheckedFile(const std::string& path, const char* mode, const std::string& failureText,
                         MessageStream failureStream)
    : StdioFile(path, mode) {
  if (!isOpen()) throw RunError(failureText, failureStream);
}

void CheckedFile::fail(FileFault fault, int) const {
  if (fault == FileFault::CutShort) throw RunError(formatText("File %s is cut short. Quit Analysis! \n", path().c_str()));
  // In the order of FileFault.
  static constexpr const char* kWhat[] = {"open", "position in", "read", "write"};
  // CutShort has already thrown, so the value must be 0 to 3; a new fault needs its word at the
  // matching position.
  const char* what = kWhat[static_cast<int>(fault)];
  throw RunError(formatText("Can't %s file %s. Quit Analysis! \n", what, path().c_str()));
}

}  // namespace marl
