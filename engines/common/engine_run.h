#pragma once
// Start and end of an engine run of the agronomy, animal and seed chains:
// the input files beside the data file, and the closing lines.

#include <string>
#include <string_view>

#include "engines/common/checked_file.h"
#include "engines/common/model_file.h"

namespace marl {

// A scratch or estimate file of the run folder that cannot be opened.
inline constexpr const char* kMatrixFileFailure = "Can't Open Matrix File. Quit Analysis! \n";

// The open failure of the trait file.
inline constexpr const char* kTraitFileFailure = "Can't Open *.dat File. Quit Analysis! \n";

// How a program words a chain file that does not open (programs differ in
// the line end).
struct ChainOpenFailures {
  const char* data = "Can't Open This Data File. Quit Analysis! \n";
  const char* model = "Can't Open *.mat File. Quit Analysis! \n";
  const char* trait = kTraitFileFailure;
};

// The data file and its model and trait files ("x.pfd", "x.MAT", "x.DAT"),
// opened for reading in that order (the trait file only when `readTraits`:
// an engine that rewrites it opens it once the inputs are checked). A data
// path without a stem and a four-character extension, or a file that does
// not open, throws that file's open failure.
struct ChainFiles {
  CheckedFile data;
  CheckedFile model;
  CheckedFile trait;
};
// The open failures of the engines whose messages end without a line end.
inline constexpr ChainOpenFailures kUnendedOpenFailures{
    .data = "Can't Open This Data File. Quit Analysis! ",
    .model = "Can't Open *.mat File. Quit Analysis! ",
    .trait = "Can't Open *.dat File. Quit Analysis! ",
};
// ... and of those whose messages end with a line end, no blank before it.
inline constexpr ChainOpenFailures kEndedOpenFailures{
    .data = "Can't Open This Data File. Quit Analysis!\n",
    .model = "Can't Open *.mat File. Quit Analysis!\n",
    .trait = "Can't Open *.dat File. Quit Analysis!\n",
};

ChainFiles openChainFiles(const std::string& dataPath, bool readTraits, const ChainOpenFailures& failures = {});

// A text in English and Chinese (UTF-8 here; put out in the program's
// encoding).
struct BilingualText {
  const char* english = "";
  const char* chineseUtf8 = "";
  std::string text() const;  // by the current language
};

// A name read from a data or model file (a trait title, a term name, a
// file's path) as a report writes it: in the encoding of the program's
// Chinese texts in a Chinese run, UTF-8 in an English one, whatever encoding
// the file held it in (a character the report's encoding cannot hold is '?').
std::string reportName(std::string_view name);

// The jackknife line of a report head (English in both languages).
inline constexpr const char* kCellJackknifeLine = "\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n";
inline constexpr const char* kBlockJackknifeLine = "\n Jackknifing Over Block Conducted for Estimating S.E. \n";

// The name by which a report head names the program that ran ("VCOMP1C.EXE").
std::string reportProgramName(std::string_view program);

// "Analysis Is Completed" with the report's path, and (where the program
// prints it) the closing hint, on standard error.
void printAnalysisCompleted(const std::string& reportPath, bool closeHint);

// "Ul = ..., Uv = ..." on standard error: the record number and coefficient
// of the model's last incidence entry, as the seed engines confirm the model
// read.
void printLastIncidence(const ModelFile& model);

}  // namespace marl
