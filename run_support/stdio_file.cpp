/*
 * Wraps a stdio stream so that a failed operation goes through failNow to the subclass's fail(),
 * with the errno of the call. last_ remembers whether the stream last read or wrote; switchTo uses
 * it to reposition between the two, and seek and seekEnd reset it because they reposition
 * themselves. The object owns its stream: a move hands it over, and close() or the destructor ends
 * it.
 */
#include "run_support/stdio_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <utility>

namespace marl {

StdioFile::StdioFile(std::string path, const char* mode) : path_(std::move(path)) {
  // Cleared so that the errno a subclass finds beside a null file_ comes from this fopen. The
  // subclass's fail() cannot be reached while the base is being constructed, so the fault is left
  // for it to notice.
  errno = 0;
  file_ = std::fopen(path_.c_str(), mode);
}

StdioFile::StdioFile(StdioFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)), last_(other.last_) {}

StdioFile& StdioFile::operator=(StdioFile&& other) noexcept {
  if (this != &other) {
    // The stream held so far is closed unchecked; call close() first where its last writes matter.
    if (file_) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
    last_ = other.last_;
  }
  return *this;
}

StdioFile::~StdioFile() {
  if (file_) std::fclose(file_);
}

void StdioFile::failNow(FileFault fault) const {
  fail(fault, fault == FileFault::CutShort ? 0 : errno);
  std::abort();  // fail() never returns; the compiler cannot see that through the virtual call
}

void StdioFile::switchTo(LastOp op) {
  // stdio needs a positioning call between a write and a read (and back).
  if (last_ != LastOp::None && last_ != op) {
    errno = 0;
    if (std::fseek(file_, 0, SEEK_CUR) != 0) failNow(FileFault::Position);
  }
  last_ = op;
}

void StdioFile::seek(std::uint64_t byte) {
  errno = 0;
  // The range is tested before the cast, since a larger value would turn negative as an off_t.
  if (!file_ || byte > static_cast<std::uint64_t>(INT64_MAX) || fseeko(file_, static_cast<off_t>(byte), SEEK_SET) != 0)
    failNow(FileFault::Position);
  last_ = LastOp::None;
}

void StdioFile::seekEnd() {
  errno = 0;
  if (!file_ || fseeko(file_, 0, SEEK_END) != 0) failNow(FileFault::Position);
  last_ = LastOp::None;
}

std::uint64_t StdioFile::tell() {
  errno = 0;
  const off_t position = file_ ? ftello(file_) : -1;
  if (position < 0) failNow(FileFault::Position);
  return static_cast<std::uint64_t>(position);
}

std::uint64_t StdioFile::size() {
  // The flush comes first, so size() on a closed file is reported as a write fault, not a position
  // fault.
  flush();
  const std::uint64_t here = tell();
  seekEnd();
  const std::uint64_t end = tell();
  seek(here);
  return end;
}

void StdioFile::writeFloats(const float* values, std::size_t count) {
  if (!file_) failNow(FileFault::Write);
  if (count == 0) return;  // no values (a data file without traits): values may be null
  switchTo(LastOp::Write);
  errno = 0;
  if (std::fwrite(values, sizeof(float), count, file_) != count) failNow(FileFault::Write);
}

void StdioFile::readFloats(float* values, std::size_t count) {
  if (!file_) failNow(FileFault::Read);
  switchTo(LastOp::Read);
  errno = 0;
  // A short count without a stream error means the file ended early, which is reported as CutShort
  // with error 0.
  if (std::fread(values, sizeof(float), count, file_) != count)
    failNow(std::ferror(file_) ? FileFault::Read : FileFault::CutShort);
}

std::string StdioFile::readRest() {
  if (!file_) failNow(FileFault::Read);
  switchTo(LastOp::Read);
  errno = 0;
  std::string text;
  if (!readRestOfFile(file_, text)) failNow(FileFault::Read);
  return text;
}

void StdioFile::print(const char* format, ...) {
  if (!file_) failNow(FileFault::Write);
  switchTo(LastOp::Write);
  errno = 0;
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  if (written < 0) failNow(FileFault::Write);
  flush();
}

void StdioFile::write(const std::string& bytes) {
  if (!file_) failNow(FileFault::Write);
  switchTo(LastOp::Write);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failNow(FileFault::Write);
  flush();
}

void StdioFile::flush() {
  errno = 0;
  if (!file_ || std::fflush(file_) != 0) failNow(FileFault::Write);
}

void StdioFile::close() {
  if (!file_) return;
  // file_ is emptied before the close: fclose gives up the stream even when it fails, and the
  // destructor must not close it again if fail() throws.
  std::FILE* file = std::exchange(file_, nullptr);
  errno = 0;
  if (std::fclose(file) != 0) failNow(FileFault::Write);
}

bool readRestOfFile(std::FILE* file, std::string& text) {
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  // fread returns 0 both at the end and on an error, and ferror tells them apart. Text read before
  // an error stays in `text`.
  return !std::ferror(file);
}

}  // namespace marl
