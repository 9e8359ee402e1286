#include "replaced_file.h"

#include <cerrno>
#include <cstdio>
#include <utility>

namespace marl {

std::string temporaryPathOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".part";
}

ReplacedFile::ReplacedFile(std::string path)
    : path_(std::move(path)), temporary_(temporaryPathOf(path_)), pending_(true) {
  std::remove(temporary_.c_str());
}

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), pending_(other.pending_) {
  other.pending_ = false;
}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    discard();
    path_ = std::move(other.path_);
    temporary_ = std::move(other.temporary_);
    pending_ = other.pending_;
    other.pending_ = false;
  }
  return *this;
}

ReplacedFile::~ReplacedFile() { discard(); }

void ReplacedFile::discard() {
  if (!pending_) return;
  const int saved = errno;
  std::remove(temporary_.c_str());
  errno = saved;
  pending_ = false;
}

bool ReplacedFile::commit() {
  if (!pending_) return false;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    discard();
    return false;
  }
  pending_ = false;
  return true;
}

}  // namespace marl
