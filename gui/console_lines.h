#pragma once
// What a console program prints, cut into lines as the bytes arrive.

#include <wx/string.h>

#include <string>
#include <vector>

namespace marl {

// Splits one output stream into lines. A line ends at LF, CR or CR LF, also
// when the end falls between two reads; the end is not part of the line.
class ConsoleLineSplitter {
 public:
  // Appends the lines completed by `bytes` to `lines`.
  void Feed(const char* bytes, size_t size, std::vector<std::string>& lines);
  // The stream has ended: a last line without its end is delivered too.
  void Finish(std::vector<std::string>& lines);

 private:
  std::string pending;
  bool afterCarriageReturn = false;  // an LF right now belongs to that CR
};

// A line as text: UTF-8 when it is valid UTF-8, else GBK (several programs
// print GBK), else UTF-8 with a replacement character for every bad byte.
wxString DecodeConsoleLine(const std::string& bytes);

}  // namespace marl
