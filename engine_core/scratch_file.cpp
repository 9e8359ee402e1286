#include "scratch_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "fatal.h"

namespace marl {

std::uint64_t uqRowBytes(int n) { return (static_cast<std::uint64_t>(n) + 1) * sizeof(float); }

std::uint64_t sampleBlockBytes(int n, int d) {
  const std::uint64_t un = static_cast<std::uint64_t>(n);
  const std::uint64_t ud = static_cast<std::uint64_t>(d);
  return (ud * (ud + 1) + un * (un + 1)) * sizeof(float);
}

std::uint64_t uqRowByte(const ScratchSlot& slot, int n, int level) {
  return slot.rowByte + static_cast<std::uint64_t>(level - 1) * uqRowBytes(n);
}

const ScratchSlot& ScratchLayout::add(int n, int rowSlots) {
  slots_.push_back(next_);
  next_.rowByte += static_cast<std::uint64_t>(rowSlots) * uqRowBytes(n);
  next_.blockByte += sampleBlockBytes(n, d_);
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

ScratchFile::ScratchFile(std::string path, Mode mode, const std::string& openFailure) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), modeString(mode));
  if (!file_) {
    if (!openFailure.empty()) quitWithMessage(openFailure);
    fail("Cannot open");
  }
}

ScratchFile::ScratchFile(ScratchFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)), last_(other.last_) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    last_ = other.last_;
  }
  return *this;
}

ScratchFile::~ScratchFile() {
  if (file_) close();
}

void ScratchFile::fail(const char* what) const {
  std::string message = std::string(what) + " the scratch file " + path_;
  if (errno != 0) message += std::string(" (") + std::strerror(errno) + ")";
  quitWithMessage(message);
}

void ScratchFile::switchTo(LastOp op) {
  // stdio needs a positioning call between a write and a read (and back).
  if (last_ != LastOp::None && last_ != op) {
    errno = 0;
    if (std::fseek(file_, 0, SEEK_CUR) != 0) fail("Cannot position");
  }
  last_ = op;
}

void ScratchFile::seek(std::uint64_t byte) {
  errno = 0;
  if (byte > static_cast<std::uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(byte), SEEK_SET) != 0)
    fail("Cannot position");
  last_ = LastOp::None;
}

void ScratchFile::write(const float* values, std::size_t count) {
  switchTo(LastOp::Write);
  errno = 0;
  if (std::fwrite(values, sizeof(float), count, file_) != count) fail("Cannot write");
}

void ScratchFile::read(float* values, std::size_t count) {
  switchTo(LastOp::Read);
  errno = 0;
  if (std::fread(values, sizeof(float), count, file_) != count) {
    if (std::feof(file_)) {
      errno = 0;
      fail("Unexpected end of");
    }
    fail("Cannot read");
  }
}

void ScratchFile::writeRow(const FloatVector1& row, int n) {
  // Element 0 carries no value and is always stored as 0.0.
  const float placeholder = 0.0f;
  write(&placeholder, 1);
  if (n > 0) write(&row[1], static_cast<std::size_t>(n));
}

void ScratchFile::readRow(FloatVector1& row, int n) { read(&row[0], static_cast<std::size_t>(n) + 1); }

std::uint64_t ScratchFile::byteSize() {
  errno = 0;
  if (std::fflush(file_) != 0) fail("Cannot write");
  const off_t here = ftello(file_);
  if (here < 0 || fseeko(file_, 0, SEEK_END) != 0) fail("Cannot position");
  const off_t end = ftello(file_);
  if (end < 0 || fseeko(file_, here, SEEK_SET) != 0) fail("Cannot position");
  last_ = LastOp::None;
  return static_cast<std::uint64_t>(end);
}

void ScratchFile::close() {
  std::FILE* f = std::exchange(file_, nullptr);
  errno = 0;
  if (f && std::fclose(f) != 0) fail("Cannot write");
}

}  // namespace marl
