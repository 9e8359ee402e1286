#pragma once
// A file the user keeps (model, trait file, report, template), replaced
// atomically: the program writes it under a temporary name of its own run in
// the same folder (".<name>.<pid>.part") and renames it over the old file only
// once it is complete. A run that fails leaves the earlier file as it was and
// removes its temporary; a run that is killed leaves its temporary, which a
// later run that writes the file removes once the killed process is gone. Two
// runs that write the same file never touch each other's temporaries: the
// last complete run wins.

#include <string>

namespace marl {

class ReplacedFile {
 public:
  ReplacedFile() = default;
  // Removes the temporaries of `path` left by runs that no longer exist.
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

// The temporary name of `path` for this process: ".<name>.<pid>.part" in the
// same folder.
std::string temporaryPathOf(const std::string& path);

// Removes the temporaries of every ReplacedFile of this process that is not
// committed (the way out of a failed run).
void removeRunTemporaries();

}  // namespace marl
