#include "run_support/run_paths.h"

namespace marl {

bool hasStemAndExtension(const std::string& path) {
  if (path.size() < 5) return false;
  const std::size_t dot = path.size() - 4;
  if (path[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '.') return false;
  return path[dot - 1] != '/';
}

std::string replaceExtension(const std::string& path, const char* extension) {
  return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + extension;
}

}  // namespace marl

#include <sys/stat.h>

#include <filesystem>

#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

std::string canonical(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : resolved.string();
}

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  return a == b || canonical(a) == canonical(b);
}

void requireOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    for (const std::string& input : inputs)
      if (sameFile(outputs[o], input))
        throw RunError(fillText(localized("The run would write {output} over its input {input}; nothing was written. "
                                          "Give the file another name. Quit Analysis! \n",
                                          "本次运行将把 {output} 写在输入文件 {input} 之上; 没有写入任何文件. "
                                          "请给文件另起一个名字. 退出分析! \n"),
                                {{"output", outputs[o]}, {"input", input}}));
    for (std::size_t p = 0; p < o; ++p)
      if (outputs[o] != outputs[p] && sameFile(outputs[o], outputs[p]))
        throw RunError(fillText(localized("The run would write {first} and {second} into one file; nothing was "
                                          "written. Give the data file another name. Quit Analysis! \n",
                                          "本次运行将把 {first} 和 {second} 写入同一个文件; 没有写入任何文件. "
                                          "请给数据文件另起一个名字. 退出分析! \n"),
                                {{"first", outputs[p]}, {"second", outputs[o]}}));
  }
}

}  // namespace marl
