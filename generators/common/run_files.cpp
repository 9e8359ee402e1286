#include "run_files.h"

#include <sys/stat.h>


#include "chain_arguments.h"
#include "generator_text.h"
#include "program_profile.h"
#include "run_error.h"
#include "run_paths.h"
#include "stdin_answers.h"

namespace marl::gen {
namespace {

constexpr const char* kMatOpenFailure = "Can't Open Mat File. Quit Analysis! ";
constexpr const char* kMatOpenFailureChinese = "无法打开MAT文件. 退出分析! ";
constexpr const char* kDatOpenFailure = "Can't Open File DAT For. Quit Analysis! ";
constexpr const char* kDatOpenFailureChinese = "无法打开DAT文件. 退出分析! ";

bool sameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

OutputFile openOutput(const std::string& dataPath, const char* extension, const char* mode, const char* failure,
                      const char* failureChinese) {
  OutputFile output{replaceExtension(dataPath, extension), nullptr};
  if (sameFile(output.path, dataPath)) fail(failure, failureChinese);
  output.file = std::fopen(output.path.c_str(), mode);
  if (!output.file) fail(failure, failureChinese);
  removeOnFailure(output.path);
  return output;
}

}  // namespace

GeneratorArguments readGeneratorArguments(int argc, char** argv, int required) {
  const AasChainArguments chain =
      parseAasChainArguments(argc, argv, required, formatText("Input argument error on %s\n", argv[0]));
  setChinese(chain.chinese());
  return {chain.dataPath, chain.blockEffect};
}

std::FILE* openDataFile(const std::string& path, const TemplateWriter& writeTemplate) {
  if (!hasStemAndExtension(path) || sameFile(path, replaceExtension(path, ".MAT")))
    fail(kMatOpenFailure, kMatOpenFailureChinese);
  if (sameFile(path, replaceExtension(path, ".DAT"))) fail(kDatOpenFailure, kDatOpenFailureChinese);

  std::FILE* data = std::fopen(path.c_str(), "r");
  if (data) {
    std::fputs("\n File has been oppened ! \n", stderr);
    return data;
  }
  printFlushed(stderr, localized("\n File can't be oppened! \n Creat a new one? Y/N  ",
                                 "\n 数据文件不存在! \n  是否要新建数据文件? 是Y/否N  "));
  if (!answerYes() || !writeTemplate)
    fail("\nExit this program and input correct file name again.\n", "\n退出本程序, 请重新输入正确的文件名.\n");
  // Never replaces a file that exists but could not be read.
  data = std::fopen(path.c_str(), "w+x");
  if (!data) fail("Can't create the data file %s.", "无法新建数据文件 %s.", path.c_str());
  removeOnFailure(path);
  const bool readBack = writeTemplate(data);
  if (std::fflush(data) != 0 || std::ferror(data))
    fail("Can't write the data file %s.", "无法写入数据文件 %s.", path.c_str());
  keepFile(path);
  if (!readBack)
    fail("The new file %s holds a design template: complete it with a title row and the trait values, then run "
         "the analysis again.",
         "新文件 %s 是一个设计模板: 请补充标题行和性状数据后再运行分析.", path.c_str());
  std::rewind(data);
  discardInputLine();
  return data;
}

OutputFile openModelFile(const std::string& dataPath) {
  return openOutput(dataPath, ".MAT", "w", kMatOpenFailure, kMatOpenFailureChinese);
}

OutputFile openTraitFile(const std::string& dataPath) {
  return openOutput(dataPath, ".DAT", "wb", kDatOpenFailure, kDatOpenFailureChinese);
}

void closeOutput(OutputFile& output) {
  const bool written = !std::ferror(output.file);
  const bool closed = std::fclose(output.file) == 0;
  output.file = nullptr;
  if (!written || !closed) fail("Can't write %s. Quit Analysis! ", "无法写入 %s. 退出分析! ", output.path.c_str());
}

}  // namespace marl::gen
