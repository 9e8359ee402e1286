#include "text_encoding.h"

#include <iconv.h>

#include <cassert>
#include <cerrno>
#include <vector>

namespace marl {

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
    if (errno == E2BIG) continue;
    ok = false;  // EILSEQ or EINVAL: invalid, unmappable or incomplete input
    break;
  }
  iconv_close(cd);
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
    if (c < 0x80) out.push_back(static_cast<char>(c));
    else if ((c & 0xC0) != 0x80) out.push_back('?');
  }
  return out;
}

}  // namespace marl
