#pragma once
// Binary scratch files of the MINQUE preparation and their layout.
//
// Two record formats, little-endian 4-byte floats, no headers:
//   UQRow        n + 1 floats for one random level l: element 0 a placeholder
//                (0.0), elements 1..n the vector Q z_l of the sample.
//   QSampleBlock the n rows of Q (n + 1 floats each, element 0 = 0.0), then
//                the d rows of the generalized inverse of the d x d MINQUE
//                matrix (d + 1 floats each, element 0 = 0.0).
// A file holds the samples one after the other. ScratchLayout gives every
// sample its byte positions as running sums over the samples before it, each
// from its own record count, so samples of different sizes never overlap;
// with equal record counts the positions are the classic a (n + 1) 4 and
// b (d (d + 1) + n (n + 1)) 4. Writers and readers of a file must add the same
// samples in the same order.

#include <cstdint>
#include <string>
#include <vector>

#include "run_support/arrays.h"
#include "run_support/run_error.h"
#include "run_support/stdio_file.h"

namespace marl {

// Byte positions of one sample in a UQRow file and in a QSampleBlock file.
struct ScratchSlot {
  std::uint64_t rowByte = 0;    // the sample's first UQRow
  std::uint64_t blockByte = 0;  // its QSampleBlock
};

std::uint64_t uqRowBytes(int n);                // one UQRow
std::uint64_t sampleBlockBytes(int n, int d);   // one QSampleBlock
// Byte of the UQRow of level `level` (1-based) of the sample at `slot`.
std::uint64_t uqRowByte(const ScratchSlot& slot, int n, int level);

class ScratchLayout {
 public:
  // components: d, the MINQUE components of every sample of the files.
  explicit ScratchLayout(int components) : d_(components) {}
  // Places the next sample: n records, rowSlots UQRows reserved for it (in
  // the block jackknife J - 1 whether or not every column is kept).
  const ScratchSlot& add(int n, int rowSlots);
  const ScratchSlot& slot(int index) const { return slots_.at(static_cast<size_t>(index)); }  // 0-based
  int size() const { return static_cast<int>(slots_.size()); }
  // The bytes the samples placed so far fill in each file.
  const ScratchSlot& end() const { return next_; }

 private:
  int d_;
  ScratchSlot next_;
  std::vector<ScratchSlot> slots_;
};

// A scratch file opened in binary mode. A fault throws RunError with a
// message naming the file and the system's reason.
class ScratchFile : public StdioFile {
 public:
  enum class Mode {
    Create,  // empty file for update ("w+b")
    Update,  // existing file for update ("r+b")
    Read,    // existing file, read only ("rb")
  };

  ScratchFile() = default;
  // openFailure: the program's own message when the file cannot be opened
  // (empty: "Cannot open the scratch file <path>"), on the given stream.
  ScratchFile(std::string path, Mode mode, const std::string& openFailure = {},
              MessageStream openFailureStream = MessageStream::Error);
  ScratchFile(ScratchFile&& other) noexcept = default;
  ScratchFile& operator=(ScratchFile&& other) noexcept = default;
  ~ScratchFile() override = default;  // closes without checking; call close() where it matters

  // One row: elements 0..n of `row` (element 0 is written as 0.0).
  void writeRow(const FloatVector1& row, int n);
  void readRow(FloatVector1& row, int n);

 private:
  [[noreturn]] void fail(FileFault fault, int error) const override;
};

}  // namespace marl
