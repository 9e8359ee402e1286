#pragma once
// Running a generator as a process on a data text, for the generator tests.

#include <string>
#include <vector>

#include "tests/support/process_runner.h"

namespace marl::gen::test {

inline const std::string kFixtures = std::string(MARL_SOURCE_DIR) + "/generators/tests/fixtures/";

inline const std::string kOpened = "\n File has been oppened ! \n";
inline const std::string kCreateQuestion = "\n File can't be oppened! \n Creat a new one? Y/N  ";
inline const std::string kCompletion = "\n Analysis Is Completed.\n \n Please Press Alt+F4 to Close This Screen.\n";

std::string fixture(const std::string& name);

// Columns of a data text: the titles of its first line.
int titleCount(const std::string& dataText);

// The trait file a data text should give: per trait a 0 placeholder, then the
// values of the records in file order as 4-byte floats.
std::string expectedTraitBytes(const std::string& dataText, int designColumns);

struct GeneratorRun {
  marl::test::ProcessResult result;
  std::string model;   // data.MAT, empty when missing
  std::string traits;  // data.DAT
};

// Writes the data text (unless empty) to <dir>/data.pfd and runs the program
// on it: program language data.pfd options...
GeneratorRun runGenerator(const std::string& program, const marl::test::TempDir& dir, const std::string& dataText,
                          const std::vector<std::string>& options, const std::string& input = "",
                          const std::string& language = "E");

// Whether text ends with suffix.
bool endsWith(const std::string& text, const std::string& suffix);

// A message with the test folder's path shown as "DIR".
inline std::string inDir(std::string text, const marl::test::TempDir& dir) {
  for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "DIR");
  return text;
}

}  // namespace marl::gen::test
