#pragma once
#include <string>
#include <string_view>

namespace marl {

enum class TextEncoding { Utf8, Gbk };

// Converts UTF-8 text to the given encoding. Sources hold every text in UTF-8;
// programs that speak GBK convert at the moment they write. Characters that the
// target cannot hold are a programming error and abort in debug builds; in
// release builds they are written as '?'.
std::string encodeText(std::string_view utf8, TextEncoding to);

// Strict conversion between two iconv code sets. Returns false (and leaves out
// unchanged) when the input is not valid in `from` or cannot be written in `to`.
bool convertStrict(std::string_view in, const char* from, const char* to, std::string& out);

}  // namespace marl
