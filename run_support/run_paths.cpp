/*
 * Builds output names from a data path and settles whether two paths lead to one file, so that a
 * run can end before it writes over its own input. sameFile and requireOutputsApart both rest on
 * PathIdentity, which compares device and inode and falls back to a canonical spelling. The answer
 * describes the disk at the moment of the call.
 */
#include "run_support/run_paths.h"

namespace marl {

bool hasStemAndExtension(const std::string& path) {
  // Five characters are the least that can pass: one of stem, the dot and three more. The bound
  // also makes dot at least 1, so path[dot - 1] below stays in range.
  if (path.size() < 5) return false;
  const std::size_t dot = path.size() - 4;
  if (path[dot] != '.') return false;
  for (std::size_t i = dot + 1; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '.') return false;
  return path[dot - 1] != '/';
}

std::string replaceExtension(const std::string& path, const char* extension) {
  // A path under four characters gives the extension alone; without the test the unsigned
  // subtraction would wrap. Whether a dot stands there is not checked: that is
  // hasStemAndExtension's part.
  return path.substr(0, path.size() >= 4 ? path.size() - 4 : 0) + extension;
}

}  // namespace marl

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

std::string canonicalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  // Resolves links in the part of the path that exists and normalizes the rest, so an output not
  // yet created can still be compared.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : resolved.string();
}

// A path as sameFile compares it: its device and inode where it exists,
// else its canonical form, each found once however often it is compared.
class PathIdentity {
 public:
  // stat follows symbolic links, so a link and its target get one identity. A stat that fails for
  // whatever reason counts as a file that does not exist.
  explicit PathIdentity(const std::string& path) : path_(path) { exists_ = ::stat(path.c_str(), &stat_) == 0; }
  bool same(PathIdentity& other) {
    // Inode numbers repeat across devices, so both must agree. Two hard links to one file match
    // here although their canonical paths differ.
    if (exists_ && other.exists_) return stat_.st_dev == other.stat_.st_dev && stat_.st_ino == other.stat_.st_ino;
    return path_ == other.path_ || canonical() == other.canonical();
  }

 private:
  const std::string& canonical() {
    if (!canonical_) canonical_ = canonicalPath(path_);
    return *canonical_;
  }
  std::string path_;
  struct stat stat_ {};
  bool exists_ = false;
  std::optional<std::string> canonical_;
};

}  // namespace

bool sameFile(const std::string& a, const std::string& b) {
  PathIdentity first(a), second(b);
  return first.same(second);
}

void requireOutputsApart(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  std::vector<PathIdentity> in(inputs.begin(), inputs.end()), out(outputs.begin(), outputs.end());
  for (std::size_t o = 0; o < outputs.size(); ++o) {
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      const std::string& input = inputs[i];
      if (out[o].same(in[i]))
        throw RunError(fillText(localized("The run would write {output} over its input {input}; nothing was written. "
                                          "Give the file another name. Quit Analysis! \n",
                                          "本次运行将把 {output} 写在输入文件 {input} 之上; 没有写入任何文件. "
                                          "请给文件另起一个名字. 退出分析! \n"),
                                {{"output", outputs[o]}, {"input", input}}));
    }
    // An output listed twice under one spelling passes; two spellings of one file end the run.
    for (std::size_t p = 0; p < o; ++p)
      if (outputs[o] != outputs[p] && out[o].same(out[p]))
        throw RunError(fillText(localized("The run would write {first} and {second} into one file; nothing was "
                                          "written. Give the data file another name. Quit Analysis! \n",
                                          "本次运行将把 {first} 和 {second} 写入同一个文件; 没有写入任何文件. "
                                          "请给数据文件另起一个名字. 退出分析! \n"),
                                {{"first", outputs[p]}, {"second", outputs[o]}}));
  }
}

}  // namespace marl
