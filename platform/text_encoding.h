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

// A name read from a user's file (a trait title, a term name) in the given
// encoding. The name may come as UTF-8 (the GUI's profiled copy, the
// random-model trial generators) or as GBK (code-page-936 data, the
// fixed-model trial generators): it is read as UTF-8 when it is valid UTF-8,
// else as GBK, sequence by sequence; a byte that starts neither, or a
// character the target cannot hold, becomes '?'.
std::string convertName(std::string_view name, TextEncoding to);

// Strict conversion between two iconv code sets. Returns false (and leaves out
// unchanged) when the input is not valid in `from` or cannot be written in `to`.
bool convertStrict(std::string_view in, const char* from, const char* to, std::string& out);

}  // namespace marl
