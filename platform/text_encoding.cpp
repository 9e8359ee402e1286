/*
 * Converts text and names between UTF-8 and GBK. convertStrict does the work through iconv and
 * accepts only a complete conversion; the other functions try it on the whole text first and go
 * piece by piece only when it fails. convertName first brings a name of unknown encoding to UTF-8,
 * then to the wanted encoding.
 */
#include "platform/text_encoding.h"

#include <iconv.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace marl {

namespace {

// The length of the well-formed UTF-8 sequence at text[i], 0 when none
// starts there (a stray continuation byte, an overlong form, a surrogate).
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0, least = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E4 B8 AD gives 0x4, then 0x138, then 0x4E2D.
    code = (code << 6) | (next & 0x3Fu);
  }
  // E0 80 80 decodes to 0, below the least value 0x800 for three bytes, and is refused as
  // overlong.
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool isUtf8(std::string_view text) {
  for (std::size_t i = 0, length; i < text.size(); i += length)
    if ((length = utf8SequenceLength(text, i)) == 0) return false;
  return true;
}

// Text that is not UTF-8 as UTF-8: GBK where it reads as GBK, a sequence
// at a time; what reads as neither is '?'.
std::string gbkNameToUtf8(std::string_view text) {
  std::string whole;
  if (convertStrict(text, "GBK", "UTF-8", whole)) return whole;
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::string one;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      // A pair is tried as GBK before the bytes are tried as UTF-8, so a pair valid in both is
      // read as GBK.
      ++i;
    } else if (i + 1 < text.size() && convertStrict(text.substr(i, 2), "GBK", "UTF-8", one)) {
      out += one;
      i += 2;
    } else if (const std::size_t length = utf8SequenceLength(text, i)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out.push_back('?');
      ++i;
    }
  }
  return out;
}

// UTF-8 as GBK, a character the code page lacks as '?'.
std::string utf8NameToGbk(std::string_view utf8) {
  std::string whole;
  if (convertStrict(utf8, "UTF-8", "GBK", whole)) return whole;
  std::string out;
  for (std::size_t i = 0, length; i < utf8.size(); i += length) {
    // Never 0 here: convertName passes either checked UTF-8 or the output of gbkNameToUtf8. A 0
    // would keep the loop from advancing.
    length = utf8SequenceLength(utf8, i);
    std::string one;
    if (convertStrict(utf8.substr(i, length), "UTF-8", "GBK", one))
      out += one;
    else
      out.push_back('?');
  }
  return out;
}

}  // namespace

bool convertStrict(std::string_view in, const char* from, const char* to, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  std::vector<char> buf(4096);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  bool ok = true;
  while (true) {
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    // Empty input goes straight to the flush form of the call and gives an empty result.
    size_t rc = srcLeft ? iconv(cd, &src, &srcLeft, &dst, &dstLeft)
                        : iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    result.append(buf.data(), buf.size() - dstLeft);
    if (rc != static_cast<size_t>(-1)) {
      if (srcLeft == 0) {
        // Flush any shift state once the input is consumed.
        char* d2 = buf.data();
        size_t l2 = buf.size();
        iconv(cd, nullptr, nullptr, &d2, &l2);
        result.append(buf.data(), buf.size() - l2);
        break;
      }
      continue;
    }
    // The buffer was full. Its contents are already appended and src has moved on, so the next
    // round continues with an empty buffer.
    if (errno == E2BIG) continue;
    ok = false;  // EILSEQ or EINVAL: invalid, unmappable or incomplete input
    break;
  }
  iconv_close(cd);
  // out changes only on success; after a failure the caller's string is as before.
  if (ok) out.swap(result);
  return ok;
}

std::string encodeText(std::string_view utf8, TextEncoding to) {
  if (to == TextEncoding::Utf8) return std::string(utf8);
  std::string out;
  if (convertStrict(utf8, "UTF-8", "GBK", out)) return out;
  assert(!"text not representable in GBK");
  out.clear();
  for (unsigned char c : utf8) {
    // Continuation bytes are skipped, so a three-byte character becomes one '?', not three.
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if ((c & 0xC0) != 0x80) out.push_back('?');
  }
  return out;
}

std::string convertName(std::string_view name, TextEncoding to) {
  bool ascii = true;
  for (const char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  // ASCII bytes are the same in both encodings, so no conversion is needed.
  if (ascii) return std::string(name);
  // UTF-8 is tested first because its multi-byte sequences can often be read as GBK too, while GBK
  // text seldom forms valid UTF-8.
  const std::string utf8 = isUtf8(name) ? std::string(name) : gbkNameToUtf8(name);
  return to == TextEncoding::Utf8 ? utf8 : utf8NameToGbk(utf8);
}

}  // namespace marl
