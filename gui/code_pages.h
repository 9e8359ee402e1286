#pragma once
// The four code pages a data file may be stored in, and the chunked
// file-to-file converter between them.

#include <wx/string.h>

#include <array>
#include <string>

#include "message_error.h"

namespace marl {

// One code page: the iconv code set that stands for it here and the name the
// log gives it.
struct CodePage {
  std::string codeset;
  const char* logName;
};

// Index order is the detection order: ANSI, OEM, 936, UTF-8.
constexpr int kCodePageCount = 4;
constexpr int kUtf8CodePage = 3;

struct CodePageTable {
  std::array<CodePage, kCodePageCount> pages;

  // ANSI and OEM both stand for the code set of the user's locale (there is no
  // separate OEM code page here); then GBK and UTF-8.
  static CodePageTable system();
  static CodePageTable withLocaleCodeset(const std::string& codeset);
};

// A failed conversion: the message is shown to the user or logged.
class ConvException : public MessageError {
  using MessageError::MessageError;
};

// Converts sourcePath from code page `source` to code page `target` into
// targetPath, 20 source bytes at a time. Returns false when the source is not
// valid in its code page; throws ConvException when a file cannot be opened,
// read or written. Characters the target cannot hold are written as '?'.
bool ConvertFile(const CodePageTable& codePages, int source, int target, const wxString& sourcePath,
                 const wxString& targetPath);

}  // namespace marl
