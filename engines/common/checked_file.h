#pragma once
// A stdio file whose every operation is checked.
//
// Engines leave files for each other; a short read or a failed write must not
// pass as good data. Every failure throws EngineError with a message naming
// the file.

#include <cstdio>
#include <string>

namespace marl {

class CheckedFile {
 public:
  CheckedFile() = default;
  // Opens `path` with the stdio `mode`; failure throws `failureText` as is.
  CheckedFile(const std::string& path, const char* mode, const std::string& failureText);
  CheckedFile(CheckedFile&& other) noexcept;
  CheckedFile& operator=(CheckedFile&& other) noexcept;
  CheckedFile(const CheckedFile&) = delete;
  CheckedFile& operator=(const CheckedFile&) = delete;
  ~CheckedFile();  // closes without checking; call close() where it matters

  bool isOpen() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }
  const std::string& path() const { return path_; }

  void seek(long long byteOffset);
  void seekEnd();
  long long tell();
  long long size();
  void writeFloats(const float* values, std::size_t count);
  // Reads exactly `count` floats; a short file is an error.
  void readFloats(float* values, std::size_t count);
  // Formatted text; flushed at once so a report is never left half in a buffer.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void write(const std::string& bytes);
  void flush();
  void close();

 private:
  [[noreturn]] void fail(const char* what) const;
  std::FILE* file_ = nullptr;
  std::string path_;
};

// Reads the whole file at `path` as bytes; failure throws `failureText`.
std::string readWholeFile(std::FILE* file, const std::string& path);

}  // namespace marl
