/*
 * Cuts a stream of bytes into lines and turns a finished line into text. Feed keeps the unfinished
 * line and whether the last byte was a CR between calls, so a read may break off anywhere; Finish
 * hands over the rest and resets both. Decoding works on a whole line because a multi-byte
 * character may be split between two reads.
 */
#include "console_lines.h"

#include "platform/text_encoding.h"

namespace marl {

void ConsoleLineSplitter::Feed(const char* bytes, size_t size, std::vector<std::string>& lines) {
  for (size_t i = 0; i < size; ++i) {
    const char c = bytes[i];
    // Taken before the flag is overwritten: in "a\r\nb" the CR delivers "a" and the LF is skipped,
    // while "a\n\n" still gives "a" and an empty line.
    const bool lfOfCrLf = afterCarriageReturn && c == '\n';
    afterCarriageReturn = c == '\r';
    if (lfOfCrLf) continue;
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(pending));
      pending.clear();
    } else {
      pending.push_back(c);
    }
  }
}

void ConsoleLineSplitter::Finish(std::vector<std::string>& lines) {
  if (!pending.empty()) lines.push_back(std::move(pending));
  pending.clear();
  afterCarriageReturn = false;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when invalid.
size_t validUtf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid; this test also keeps the reads below
  // within the text.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

wxString DecodeConsoleLine(const std::string& bytes) {
  std::string utf8;
  bool valid = true;
  for (size_t at = 0; at < bytes.size();) {
    const size_t length = validUtf8Length(bytes, at);
    if (length == 0) {
      valid = false;
      utf8 += "\xEF\xBF\xBD";  // U+FFFD
      // One byte only, so that a good character after the bad byte survives: E4 41 gives U+FFFD
      // and "A".
      ++at;
    } else {
      utf8.append(bytes, at, length);
      at += length;
    }
  }
  if (!valid) {
    std::string fromGbk;
    // Works from the original bytes, not from the patched copy, which stands when this fails too.
    if (convertStrict(bytes, "GBK", "UTF-8", fromGbk)) utf8.swap(fromGbk);
  }
  return wxString::FromUTF8(utf8.data(), utf8.size());
}

}  // namespace marl
