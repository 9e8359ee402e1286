#pragma once
// Names of a run's files. Every program names its outputs by replacing the
// last four characters of the data path (".pfd" -> ".MAT", ".DAT", ".VAR" ...),
// so a data path must end in a stem and a four-character extension.

#include <string>

namespace marl {

// True when `path` has a non-empty file stem followed by a four-character
// extension ("x.pfd"): a dot and three characters that are neither a dot nor
// a slash.
bool hasStemAndExtension(const std::string& path);

// `path` with its last four characters replaced by `extension` (".MAT").
std::string replaceExtension(const std::string& path, const char* extension);

}  // namespace marl

#include <vector>

namespace marl {

// Whether two paths name the same file: the same device and inode when both
// exist, else the same canonical path.
bool sameFile(const std::string& a, const std::string& b);

// Before anything is written: ends the run (RunError, exit status 1) with a
// message naming both files when an output would replace an input or two
// outputs are one file. `outputs` holds every file the run creates or
// rewrites, its scratch files included.
void requireOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

}  // namespace marl
