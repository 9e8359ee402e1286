/*
 * Opens a generator's data file and outputs, and turns failures to open or write them into errors
 * that end the run. A missing data file can be made from a template after a question to the user.
 * Output names are derived from the data path, so that path must be set before the input and
 * output steps run. An output's stream is owned by its OutputFile, while the data stream is handed
 * on as a plain pointer.
 */
#include "generators/common/run_files.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "generators/common/generator_text.h"
#include "generators/common/stdin_answers.h"
#include "run_support/chain_arguments.h"
#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/run_paths.h"
#include "run_support/text_format.h"

namespace marl::gen {
namespace {

// Anything under the name, a dangling link included.
bool pathTaken(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0;
}

// A folder under an output's name could never be replaced by the output.
bool isFolder(const std::string& path) {
  struct stat s;
  return lstat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// An output that cannot be written or take its name.
std::string writeFailure(const std::string& path) {
  return formatText(localized("Can't write %s. Quit Analysis! ", "无法写入 %s. 退出分析! ").c_str(), path.c_str()) + "\n";
}

[[noreturn]] void failWrite(const std::string& path) { throw RunError(writeFailure(path)); }

// A text without a Chinese form is used in English for both languages. The text itself is the
// format and gets no values, so it must not ask for one.
[[noreturn]] void failWith(const FaultText& text) { fail(text.english, text.chinese ? text.chinese : text.english); }

OutputFile openOutput(const std::string& dataPath, const char* extension, const char* mode, const FaultText& failure) {
  const std::string path = replaceExtension(dataPath, extension);
  requireOutputsApart({dataPath}, {path});
  if (isFolder(path)) failWith(failure);
  OutputFile output;
  // The temporary's name comes from the target, so the target is set before the file is opened.
  output.target = ReplacedFile(path);
  output.file = std::fopen(output.target.temporaryPath().c_str(), mode);
  if (!output.file) failWith(failure);
  return output;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

// The source's stream becomes null, so only the new object closes it.
OutputFile::OutputFile(OutputFile&& other) noexcept
    : target(std::move(other.target)), file(std::exchange(other.file, nullptr)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  // Without this test a self-assignment would close the stream and then keep the closed pointer.
  if (this != &other) {
    if (file) std::fclose(file);
    target = std::move(other.target);
    file = std::exchange(other.file, nullptr);
  }
  return *this;
}

// This body runs before the members are destroyed, so the stream is closed before the target is
// cleaned up.
OutputFile::~OutputFile() {
  if (file) std::fclose(file);
}

GeneratorArguments readGeneratorArguments(int argc, char** argv, int required, std::string_view countError) {
  const AasChainArguments chain =
      parseAasChainArguments(argc, argv, required, fillText(countError, {{"program", argv[0]}}));
  setChinese(chain.chinese());
  return {chain.dataPath, chain.blockEffect};
}

std::FILE* openDataFile(const std::string& path, const TemplateWriter& writeTemplate, const RunFileTexts& texts) {
  if (!hasStemAndExtension(path)) failWith(texts.modelOpenFailure);

  std::FILE* data = std::fopen(path.c_str(), "r");
  if (data) {
    if (texts.opened) std::fputs(texts.opened, stderr);
    return data;
  }
  if (texts.missingDataFile) failWith(*texts.missingDataFile);
  if (texts.createQuestion)
    printFlushed(stderr, localized("\n File can't be oppened! \n Creat a new one? Y/N  ",
                                   "\n 数据文件不存在! \n  是否要新建数据文件? 是Y/否N  "));
  // The answer is read first, so it is consumed even when there is no template writer.
  if (!answerYes() || !writeTemplate)
    fail("\nExit this program and input correct file name again.\n", "\n退出本程序, 请重新输入正确的文件名.\n");
  // Never replaces a file that exists but could not be read.
  auto failCreate = [&] { fail("Can't create the data file %s.", "无法新建数据文件 %s.", path.c_str()); };
  if (pathTaken(path)) failCreate();
  ReplacedFile created(path);
  // Mode w+ lets one stream write the template and then read it back. The owning pointer closes it
  // when a failure below throws.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(created.temporaryPath().c_str(), "w+"));
  if (!file) failCreate();
  const bool readBack = writeTemplate(file.get());
  // Buffered text may fail only when it is flushed, so the flush and the error flag are tested
  // before the file takes its name.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    fail("Can't write the data file %s.", "无法写入数据文件 %s.", path.c_str());
  // The name is tested again because a file may have appeared under it while the template was
  // written.
  if (pathTaken(path) || !created.commit()) failCreate();
  // The template already has its real name here, so it stays for the user although the run ends.
  if (!readBack)
    fail("The new file %s holds a design template: complete it with a title row and the trait values, then run "
         "the analysis again.",
         "新文件 %s 是一个设计模板: 请补充标题行和性状数据后再运行分析.", path.c_str());
  // Writing left the position behind the template; the caller has to read from the first line.
  std::rewind(file.get());
  discardInputLine();
  return file.release();
}

OutputFile openModelFile(const std::string& dataPath, const RunFileTexts& texts) {
  return openOutput(dataPath, ".MAT", "w", texts.modelOpenFailure);
}

OutputFile openTraitFile(const std::string& dataPath, const RunFileTexts& texts) {
  return openOutput(dataPath, ".DAT", "wb", texts.traitOpenFailure);
}

OutputFile openQtlTableFile(const std::string& dataPath, const RunFileTexts& texts) {
  return openOutput(dataPath, ".QTL", "w", texts.modelOpenFailure);
}

void closeOutput(OutputFile& output) {
  // The error flag must be read while the stream is open. Closing can fail too, when the last
  // buffered bytes are written.
  const bool written = !std::ferror(output.file);
  const bool closed = std::fclose(output.file) == 0;
  // Cleared before a possible throw, so that the destructor does not close the stream a second
  // time.
  output.file = nullptr;
  if (!written || !closed) failWrite(output.path());
}

void writeText(OutputFile& output, const std::string& text) {
  // The result needs no test here: a failed write sets the stream's error flag, which closeOutput
  // reads.
  std::fputs(text.c_str(), output.file);
  closeOutput(output);
}

void GeneratorRun::readInputs() {
  dataFile = openDataFile(dataPath, writeTemplate, texts);
  std::fflush(stderr);
}

void GeneratorRun::openOutputs() {
  if (writesQtlTable) {
    valuesFile = openQtlTableFile(dataPath, texts);
    modelFile = openModelFile(dataPath, texts);
  } else {
    modelFile = openModelFile(dataPath, texts);
    valuesFile = openTraitFile(dataPath, texts);
  }
}

std::vector<ReplacedFile*> GeneratorRun::outputs() { return {&valuesFile.target, &modelFile.target}; }

std::string GeneratorRun::commitFailure(const std::string& path) const { return writeFailure(path); }

std::string GeneratorRun::memoryFailure() const {
  return localized("Not enough memory for this model.", "内存不足, 无法建立该模型.");
}

}  // namespace marl::gen
