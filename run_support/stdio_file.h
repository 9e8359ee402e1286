#pragma once
// A stdio file whose every operation is checked.
//
// Engines leave files for each other; a short read or a failed write must not
// pass as good data. Every open, seek, read, write, flush and close is checked;
// how a fault ends the program and what it says is the subclass's: ScratchFile
// (the MINQUE scratch files) ends the process, CheckedFile (the engines'
// estimate files and reports) throws the engines' error. Reads and writes may
// be mixed: the switch between them repositions as stdio requires.

#include <cstdint>
#include <cstdio>
#include <string>

namespace marl {

enum class FileFault {
  Open,
  Position,
  Read,
  Write,
  CutShort,  // the file ends before what was to be read
};

class StdioFile {
 public:
  const std::string& path() const { return path_; }
  bool isOpen() const { return file_ != nullptr; }
  std::FILE* get() const { return file_; }

  // Byte positions; a position past the range of the platform is a fault.
  void seek(std::uint64_t byte);
  void rewind() { seek(0); }
  void seekEnd();
  std::uint64_t tell();
  // Size in bytes (flushes pending writes); the position stays.
  std::uint64_t size();

  void writeFloats(const float* values, std::size_t count);
  // Reads exactly `count` floats; a short file is a fault.
  void readFloats(float* values, std::size_t count);
  // The rest of the file from the current position.
  std::string readRest();
  // Formatted text and bytes, flushed at once so a report is never left half
  // in a buffer.
  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void write(const std::string& bytes);
  void flush();
  // Closes; a failure is a write fault. Closing a closed file does nothing.
  void close();

 protected:
  StdioFile() = default;
  // Opens `path` with the stdio `mode`; the subclass checks isOpen() (errno
  // still tells why it failed).
  StdioFile(std::string path, const char* mode);
  StdioFile(StdioFile&& other) noexcept;
  StdioFile& operator=(StdioFile&& other) noexcept;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;
  virtual ~StdioFile();  // closes without checking

  // Ends the program for a fault; `error` is errno of the failed call (0:
  // none, as for a file cut short).
  [[noreturn]] virtual void fail(FileFault fault, int error) const = 0;

 private:
  enum class LastOp { None, Read, Write };
  [[noreturn]] void failNow(FileFault fault) const;
  void switchTo(LastOp op);

  std::FILE* file_ = nullptr;
  std::string path_;
  LastOp last_ = LastOp::None;
};

// Reads the rest of an open file into `text`; false when the read fails.
bool readRestOfFile(std::FILE* file, std::string& text);

}  // namespace marl
