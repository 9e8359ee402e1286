#include "code_pages.h"

#include <langinfo.h>
#include <locale.h>

#include <wx/filename.h>
#include <wx/intl.h>

#include <cstdio>
#include <memory>

#include "platform/text_encoding.h"

namespace marl {
namespace {

constexpr size_t kChunkBytes = 20;
// A chunk that fails to decode is read again one byte longer, at most this
// often: enough to complete a four-byte character cut by the chunk's end.
constexpr int kMaxChunkExtensions = 3;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Writes UTF-8 text in `codeset`; a character the code set cannot hold
// becomes '?', as the platform's conversion without a default character does.
std::string encodeReplacing(const std::string& utf8, const char* codeset) {
  std::string out;
  if (convertStrict(utf8, "UTF-8", codeset, out)) return out;
  out.clear();
  std::string one;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (convertStrict(std::string_view(utf8).substr(i, length), "UTF-8", codeset, one))
      out += one;
    else
      out += '?';
    i += length;
  }
  return out;
}

wxString readError(const wxString& path) {
  return path + _(": An error is encountered when reading the file.");
}

wxString writeError(const wxString& path) {
  return path + _(": An error is encountered when writing the file.");
}

// Reads up to `length` bytes into chunk; throws on a read error.
void readChunk(FILE* in, size_t length, std::string& chunk, const wxString& sourcePath) {
  chunk.resize(length);
  const size_t got = std::fread(chunk.data(), 1, length, in);
  if (std::ferror(in)) throw ConvException(readError(sourcePath));
  chunk.resize(got);
}

}  // namespace

CodePageTable CodePageTable::withLocaleCodeset(const std::string& codeset) {
  return CodePageTable{{CodePage{codeset, "CP_ACP"}, CodePage{codeset, "CP_OEMCP"}, CodePage{"GBK", "CP936"},
                        CodePage{"UTF-8", "CP_UTF8"}}};
}

CodePageTable CodePageTable::system() {
  std::string codeset = "ANSI_X3.4-1968";
  if (locale_t userLocale = newlocale(LC_CTYPE_MASK, "", locale_t(0))) {
    codeset = nl_langinfo_l(CODESET, userLocale);
    freelocale(userLocale);
  }
  return withLocaleCodeset(codeset);
}

bool ConvertFile(const CodePageTable& codePages, int source, int target, const wxString& sourcePath,
                 const wxString& targetPath) {
  FilePtr in(std::fopen(sourcePath.fn_str(), "rb"));
  if (!in)
    throw ConvException(
        wxString::Format(_("Cannot open \"%s\". Please ensure that the file exists and is readable."), sourcePath));
  FilePtr out(std::fopen(targetPath.fn_str(), "wb"));
  if (!out) {
    const wxFileName targetName(targetPath);
    throw ConvException(
        wxString::Format(_("Cannot open \"%s\". Please ensure that the directory \"%s\" exists and is writable."),
                         targetName.GetFullName(), targetName.GetPath(wxPATH_GET_VOLUME)));
  }
  // A code page outside the table does not fit, like an invalid sequence.
  if (source < 0 || source >= kCodePageCount || target < 0 || target >= kCodePageCount) return false;
  const char* from = codePages.pages[source].codeset.c_str();
  const char* to = codePages.pages[target].codeset.c_str();

  std::string chunk, decoded;
  while (!std::feof(in.get())) {
    size_t length = kChunkBytes;
    readChunk(in.get(), length, chunk, sourcePath);
    if (chunk.empty()) break;
    // The chunk may end inside a multibyte character: read it again from its
    // start, one byte longer, until it decodes or can grow no more.
    for (int extensions = 0; !convertStrict(chunk, from, "UTF-8", decoded); ++extensions) {
      if (std::feof(in.get()) || extensions == kMaxChunkExtensions) return false;
      if (std::fseek(in.get(), -static_cast<long>(chunk.size()), SEEK_CUR) != 0)
        throw ConvException(readError(sourcePath));
      readChunk(in.get(), ++length, chunk, sourcePath);
    }
    const std::string encoded = encodeReplacing(decoded, to);
    if (std::fwrite(encoded.data(), 1, encoded.size(), out.get()) != encoded.size())
      throw ConvException(writeError(targetPath));
  }
  // Buffered bytes reach the file only now: a failed close is a failed write.
  if (std::fclose(out.release()) != 0) throw ConvException(writeError(targetPath));
  return true;
}

}  // namespace marl
