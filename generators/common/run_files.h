#pragma once
// Arguments, data file and output files of one generator run.

#include <cstdio>
#include <functional>
#include <string>

namespace marl::gen {

struct GeneratorArguments {
  std::string dataPath;  // argument 2
  int blockSwitch = 0;   // argument 3; only 1 asks for a block term
};

// Selects the language from argument 1 and reads arguments 2 and 3. Fewer than
// `required` arguments after the program name: "Input argument error on %s\n"
// with the program path on standard error, exit status 1.
GeneratorArguments readGeneratorArguments(int argc, char** argv, int required);

// A file the writer can write; the names the run's own open-failure message.
struct OutputFile {
  std::string path;
  std::FILE* file = nullptr;
};

// Opens the data file for reading. A missing file asks the create question on
// standard error; "y" creates it and fills it by `writeTemplate` (empty: the
// program cannot create one), anything else or end of input ends the run. A
// writer returns whether the run can read the new file back; if not, the run
// stops with a message that the template is to be completed first. A file
// whose dialogue fails is removed again. A data path without a stem and a
// four-character extension (or whose outputs would overwrite it) is refused
// with the ".MAT" open-failure message.
using TemplateWriter = std::function<bool(std::FILE* file)>;
std::FILE* openDataFile(const std::string& path, const TemplateWriter& writeTemplate);

// Opens the ".MAT" (text) and ".DAT" (binary) outputs beside the data file,
// registered for removal on failure.
OutputFile openModelFile(const std::string& dataPath);
OutputFile openTraitFile(const std::string& dataPath);

// Closes an output file; a failed write or close ends the run naming it.
void closeOutput(OutputFile& output);

}  // namespace marl::gen
