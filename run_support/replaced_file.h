#pragma once
// A file the user keeps (model, trait file, report, template), replaced
// atomically: the program writes it under a temporary name in the same folder
// (".<name>.part") and renames it over the old file only once it is complete.
// A run that fails leaves the earlier file as it was and removes its
// temporary; a run that is killed leaves its temporary, which the next run
// that writes the file removes first.

#include <string>

namespace marl {

class ReplacedFile {
 public:
  ReplacedFile() = default;
  // Removes a stale temporary of `path` left by a killed run.
  explicit ReplacedFile(std::string path);
  ReplacedFile(ReplacedFile&& other) noexcept;
  ReplacedFile& operator=(ReplacedFile&& other) noexcept;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  // Removes the temporary unless it was committed.
  ~ReplacedFile();

  const std::string& path() const { return path_; }
  const std::string& temporaryPath() const { return temporary_; }
  // Renames the complete temporary (written and closed) over the path;
  // false, with errno set, when that fails (the temporary is then removed).
  bool commit();

 private:
  void discard();

  std::string path_;
  std::string temporary_;
  bool pending_ = false;
};

// The temporary name of `path`: ".<name>.part" in the same folder.
std::string temporaryPathOf(const std::string& path);

}  // namespace marl
