/*
 * Runs a generator on one data text in a test folder and returns its console result with the bytes
 * of the model and trait files. Expected trait bytes are computed here from the same text, while
 * expected models come from fixtures. Outputs are read by fixed names, so a file already in the
 * folder is returned too if the run does not replace it.
 */
#include "generators/tests/generator_test_support.h"

#include <cstdlib>
#include <sstream>

namespace marl::gen::test {

using marl::test::fileExists;
using marl::test::readFile;

std::string fixture(const std::string& name) { return readFile(kFixtures + name); }

int titleCount(const std::string& dataText) {
  std::istringstream titles(dataText.substr(0, dataText.find('\n')));
  int columns = 0;
  for (std::string t; titles >> t;) ++columns;
  return columns;
}

std::string expectedTraitBytes(const std::string& dataText, int designColumns) {
  const int columns = titleCount(dataText);
  // The text needs a line break after its titles; without one, find gives npos and substr throws.
  std::istringstream in(dataText.substr(dataText.find('\n')));
  std::vector<std::string> tokens;
  for (std::string t; in >> t;) tokens.push_back(t);
  const int traits = columns - designColumns;
  // Whole division: the values of an incomplete last record are left out.
  const size_t records = tokens.size() / columns;
  std::string bytes;
  auto put = [&](float v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); };
  for (int t = 0; t < traits; ++t) {
    put(0.0f);
    // With 6 columns, 5 of them design columns, the first trait of the second record is token 1 x
    // 6 + 5 = 11.
    for (size_t r = 0; r < records; ++r) put(std::strtof(tokens[r * columns + designColumns + t].c_str(), nullptr));
  }
  return bytes;
}

GeneratorRun runGenerator(const std::string& program, const marl::test::TempDir& dir, const std::string& dataText,
                          const std::vector<std::string>& options, const std::string& input,
                          const std::string& language) {
  const std::string data = dir.file("data.pfd");
  // With an empty text nothing is written, so in a new folder the program meets a missing data
  // file.
  if (!dataText.empty()) marl::test::writeFile(data, dataText);
  std::vector<std::string> argv{marl::test::modelExecProgram(program), language, data};
  argv.insert(argv.end(), options.begin(), options.end());
  marl::test::ProcessOptions processOptions;
  processOptions.workingDirectory = dir.path();
  processOptions.input = input;
  processOptions.timeoutSeconds = 30;
  GeneratorRun run;
  run.result = marl::test::runProcess(argv, processOptions);
  // Read whatever the exit code, so a failed run can return an earlier model.
  if (fileExists(dir.file("data.MAT"))) run.model = readFile(dir.file("data.MAT"));
  if (fileExists(dir.file("data.DAT"))) run.traits = readFile(dir.file("data.DAT"));
  return run;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), std::string::npos, suffix) == 0;
}

}  // namespace marl::gen::test
