#pragma once
// Start and end of an engine run of the agronomy, animal and seed chains:
// the input files beside the data file, and the closing lines.

#include <string>

#include "checked_file.h"

namespace marl {

// A scratch or estimate file of the run folder that cannot be opened.
inline constexpr const char* kMatrixFileFailure = "Can't Open Matrix File. Quit Analysis! \n";

// The data file and its model and trait files ("x.pfd", "x.MAT", "x.DAT"),
// opened in that order. A data path without a stem and a four-character
// extension, or a file that does not open, throws that file's open failure.
struct ChainFiles {
  CheckedFile data;
  CheckedFile model;
  CheckedFile trait;
};
ChainFiles openChainFiles(const std::string& dataPath, const char* traitMode);

// A text in English and Chinese (UTF-8 here; put out in the program's
// encoding).
struct BilingualText {
  const char* english = "";
  const char* chineseUtf8 = "";
  std::string text() const;  // by the current language
};

// "Analysis Is Completed" with the report's path, and the closing hint, on
// standard error.
void printAnalysisCompleted(const std::string& reportPath);

}  // namespace marl
