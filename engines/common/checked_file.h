#pragma once
// The engines' checked stdio file (estimate files, reports, model and data
// files): a fault throws RunError with a message naming the file.

#include <string>

#include "run_support/run_error.h"
#include "run_support/stdio_file.h"

namespace marl {

class CheckedFile : public StdioFile {
 public:
  CheckedFile() = default;
  // Opens `path` with the stdio `mode`; failure throws `failureText` as is,
  // for `failureStream`.
  CheckedFile(const std::string& path, const char* mode, const std::string& failureText,
              MessageStream failureStream = MessageStream::Error);
  CheckedFile(CheckedFile&& other) noexcept = default;
  CheckedFile& operator=(CheckedFile&& other) noexcept = default;
  ~CheckedFile() override = default;  // closes without checking; call close() where it matters

 private:
  [[noreturn]] void fail(FileFault fault, int error) const override;
};

}  // namespace marl
