/*
 * Computes where each sample's rows lie in the scratch files and moves single rows between them
 * and vectors. The layout keeps a running end position that each added sample takes as its start
 * and then advances, so the order of additions fixes every offset.
 */
#include "engine_core/scratch_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "run_support/run_error.h"

namespace marl {

// Widened before the arithmetic so that large sizes do not overflow int; n = 3 gives 16 bytes.
std::uint64_t uqRowBytes(int n) { return (static_cast<std::uint64_t>(n) + 1) * sizeof(float); }

std::uint64_t sampleBlockBytes(int n, int d) {
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  const std::uint64_t ud = static_cast<std::uint64_t>(d);
  // For n = 3 and d = 2 this is (6 + 12) * 4 = 72 bytes.
  return (ud * (ud + 1) + un * (un + 1)) * sizeof(float);
}

std::uint64_t uqRowByte(const ScratchSlot& slot, int n, int level) {
  // Levels start at 1, as level 0 would wrap the unsigned offset; with n = 3, level 3 begins 32
  // bytes after the slot's first row.
  return slot.rowByte + static_cast<std::uint64_t>(level - 1) * uqRowBytes(n);
}

const ScratchSlot& ScratchLayout::add(int n, int rowSlots) {
  slots_.push_back(next_);
  next_.rowByte += static_cast<std::uint64_t>(rowSlots) * uqRowBytes(n);
  next_.blockByte += sampleBlockBytes(n, d_);
  // A later add may reallocate slots_ and invalidate this reference.
  return slots_.back();
}

namespace {
const char* modeString(ScratchFile::Mode mode) {
  switch (mode) {
    case ScratchFile::Mode::Create: return "w+b";
    case ScratchFile::Mode::Update: return "r+b";
    case ScratchFile::Mode::Read: return "rb";
  }
  return "rb";
}
}  // namespace

ScratchFile::ScratchFile(std::string path, Mode mode, const std::string& openFailure, MessageStream openFailureStream)
    : StdioFile(std::move(path), modeString(mode)) {
  if (!isOpen()) {
    if (!openFailure.empty()) throw RunError(openFailure, openFailureStream);
    fail(FileFault::Open, errno);
  }
}

void ScratchFile::fail(FileFault fault, int error) const {
  // In the order of FileFault.
  static constexpr const char* kWhat[] = {"Cannot open", "Cannot position", "Cannot read", "Cannot write",
                                          "Unexpected end of"};
  // The enumerator's value is the index, so a new fault needs its text at the same position.
  const char* what = kWhat[static_cast<int>(fault)];
  std::string message = std::string(what) + " the scratch file " + path();
  if (error != 0) message += std::string(" (") + std::strerror(error) + ")";
  throw RunError(message + "\n");
}

void ScratchFile::writeRow(const FloatVector1& row, int n) {
  // Element 0 carries no value and is always stored as 0.0.
  const float placeholder = 0.0f;
  writeFloats(&placeholder, 1);
  if (n > 0) writeFloats(&row[1], static_cast<std::size_t>(n));
}

// Element 0 is overwritten too, so the vector must hold elements 0..n contiguously.
void ScratchFile::readRow(FloatVector1& row, int n) { readFloats(&row[0], static_cast<std::size_t>(n) + 1); }

}  // namespace marl
