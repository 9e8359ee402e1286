#pragma once
// Arguments, data file and output files of one generator run.
//
// Every file the user keeps (".MAT", ".DAT" and a data file made by the
// create dialogue) is written under its temporary name beside it and takes
// its real name only once it is complete (ReplacedFile): a run that fails or
// is killed leaves the earlier files as they were.

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run_support/data_file_reader.h"
#include "run_support/replaced_file.h"
#include "run_support/run_lifecycle.h"

namespace marl::gen {

struct GeneratorArguments {
  std::string dataPath;  // argument 2
  int blockSwitch = 0;   // argument 3; only 1 asks for a block term
};

// Selects the language from argument 1 and reads arguments 2 and 3. Fewer than
// `required` arguments after the program name: `countError` on standard
// error, "{program}" replaced by the program path, exit status 1.
GeneratorArguments readGeneratorArguments(int argc, char** argv, int required, std::string_view countError);

// An output open under its temporary name. Left uncommitted, it is closed and
// its temporary removed.
struct OutputFile {
  OutputFile() = default;
  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  ~OutputFile();

  const std::string& path() const { return target.path(); }
  ReplacedFile target;
  std::FILE* file = nullptr;  // the temporary; null once closed
};

// How a program words the messages about its files; the defaults are the
// wording of most generators.
struct RunFileTexts {
  const char* opened = "\n File has been oppened ! \n";  // nullptr: nothing is said
  FaultText modelOpenFailure{"Can't Open Mat File. Quit Analysis! ", "无法打开MAT文件. 退出分析! "};
  FaultText traitOpenFailure{"Can't Open File DAT For. Quit Analysis! ", "无法打开DAT文件. 退出分析! "};
  // Set: a missing data file ends the run with this text, and no create
  // question is asked.
  std::optional<FaultText> missingDataFile;
  // False: the answer to the create question is read unasked (qtl).
  bool createQuestion = true;
};
inline const RunFileTexts kRunFileTexts{};

// Opens the data file for reading. A missing file asks the create question on
// standard error; "y" creates it and fills it by `writeTemplate` (empty: the
// program cannot create one), anything else or end of input ends the run. A
// writer returns whether the run can read the new file back; if not, the run
// stops with a message that the template is to be completed first. The new
// file takes its name only when the template is complete, and never replaces
// a file. A data path without a stem and a four-character extension is
// refused with the ".MAT" open-failure message.
using TemplateWriter = std::function<bool(std::FILE* file)>;
std::FILE* openDataFile(const std::string& path, const TemplateWriter& writeTemplate,
                        const RunFileTexts& texts = kRunFileTexts);

// Opens the ".MAT" (text) and ".DAT" (binary) outputs beside the data file
// under their temporary names; a stale temporary of a killed run is removed.
// An output that is the data file itself ends the run naming both.
OutputFile openModelFile(const std::string& dataPath, const RunFileTexts& texts = kRunFileTexts);
OutputFile openTraitFile(const std::string& dataPath, const RunFileTexts& texts = kRunFileTexts);
// The QTL table (".QTL", text) fails with the model file's message.
OutputFile openQtlTableFile(const std::string& dataPath, const RunFileTexts& texts = kRunFileTexts);

// Closes an output's temporary; a failed write or close ends the run naming it.
void closeOutput(OutputFile& output);
// Writes the whole text of a text output, then closes it as closeOutput does.
void writeText(OutputFile& output, const std::string& text);

// The steps every generator shares on the run lifecycle (run_lifecycle.h):
// the data file opened (or made by the create dialogue), the model file and
// the trait file (for QTL data the QTL table, then the model file) opened
// under their temporary names, the trait file (or table) taking its name
// before the model file, which completes the pair, and the generators'
// messages for a failed rename and a failed allocation. A kind of generator
// reads its arguments (setting dataPath), does its work and says it
// completed.
class GeneratorRun : public ProgramRun {
 public:
  void readInputs() override;
  void openOutputs() override;
  std::vector<ReplacedFile*> outputs() override;
  std::string commitFailure(const std::string& path) const override;
  std::string memoryFailure() const override;

 protected:
  std::string dataPath;
  RunFileTexts texts;
  TemplateWriter writeTemplate;  // the create dialogue's template; empty: answered "no"
  bool writesQtlTable = false;   // the QTL table in place of the trait file
  std::FILE* dataFile = nullptr;
  OutputFile modelFile;
  OutputFile valuesFile;  // the trait file, or the QTL table
};

}  // namespace marl::gen
