#include "checked_file.h"

#include <cstdarg>
#include <utility>

#include "engine_error.h"

namespace marl {

CheckedFile::CheckedFile(const std::string& path, const char* mode, const std::string& failureText)
    : file_(std::fopen(path.c_str(), mode)), path_(path) {
  if (!file_) throw EngineError(failureText);
}

CheckedFile::CheckedFile(CheckedFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}

CheckedFile& CheckedFile::operator=(CheckedFile&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
    path_ = std::move(other.path_);
  }
  return *this;
}

CheckedFile::~CheckedFile() {
  if (file_) std::fclose(file_);
}

void CheckedFile::fail(const char* what) const {
  throw EngineError(formatText("Can't %s file %s. Quit Analysis! \n", what, path_.c_str()));
}

void CheckedFile::seek(long long byteOffset) {
  if (!file_ || byteOffset < 0 || std::fseek(file_, static_cast<long>(byteOffset), SEEK_SET) != 0) fail("position in");
}

void CheckedFile::seekEnd() {
  if (!file_ || std::fseek(file_, 0, SEEK_END) != 0) fail("position in");
}

long long CheckedFile::tell() {
  const long position = file_ ? std::ftell(file_) : -1;
  if (position < 0) fail("position in");
  return position;
}

long long CheckedFile::size() {
  const long long here = tell();
  seekEnd();
  const long long end = tell();
  seek(here);
  return end;
}

void CheckedFile::writeFloats(const float* values, std::size_t count) {
  if (!file_ || std::fwrite(values, sizeof(float), count, file_) != count) fail("write");
}

void CheckedFile::readFloats(float* values, std::size_t count) {
  if (!file_) fail("read");
  if (std::fread(values, sizeof(float), count, file_) != count) {
    if (std::ferror(file_)) fail("read");
    throw EngineError(formatText("File %s is cut short. Quit Analysis! \n", path_.c_str()));
  }
}

void CheckedFile::print(const char* format, ...) {
  if (!file_) fail("write");
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file_, format, args);
  va_end(args);
  if (written < 0) fail("write");
  flush();
}

void CheckedFile::write(const std::string& bytes) {
  if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail("write");
  flush();
}

void CheckedFile::flush() {
  if (!file_ || std::fflush(file_) != 0) fail("write");
}

void CheckedFile::close() {
  if (!file_) return;
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) fail("write");
}

std::string readWholeFile(std::FILE* file, const std::string& path) {
  std::string bytes;
  char buffer[65536];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  if (std::ferror(file)) throw EngineError(formatText("Can't read file %s. Quit Analysis! \n", path.c_str()));
  return bytes;
}

}  // namespace marl
