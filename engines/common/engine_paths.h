#pragma once
// Arguments and file names shared by the engines of the agronomy, animal and
// seed chains.

#include <string>

namespace marl {

// True when `path` has a non-empty file stem followed by a four-character
// extension ("x.pfd"), the form whose last four characters the engines
// replace to name their outputs.
bool hasStemAndExtension(const std::string& path);

// `path` with its last four characters replaced by `extension` (".MAT").
std::string replaceExtension(const std::string& path, const char* extension);

// A whole number argument; false when the text is not one.
bool parseIntegerArgument(const char* text, int& value);

}  // namespace marl
