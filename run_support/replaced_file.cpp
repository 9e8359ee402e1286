/*
 * Lets a program write a file under a temporary name and rename it over the old one when complete.
 * Each object owns one temporary through its pending flag, and a process-wide set lists the same
 * names so that a failed run can remove them all at once. The caller writes and closes the
 * temporary before commit; destruction without a commit removes it.
 */
#include "run_support/replaced_file.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

namespace marl {
namespace {

// The temporaries of this process not yet committed or removed.
std::mutex gPendingMutex;
// Built on first use; callers hold gPendingMutex while they touch the set.
std::set<std::string>& pendingTemporaries() {
  static std::set<std::string> pending;
  return pending;
}

void track(const std::string& temporary, bool pending) {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  if (pending)
    pendingTemporaries().insert(temporary);
  else
    pendingTemporaries().erase(temporary);
}

std::pair<std::string, std::string> folderAndName(const std::string& path) {
  // The slash stays with the folder, so the parts join by plain concatenation: "out/a.txt" gives
  // "out/" and "a.txt".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether a process with this id exists (one of another user counts).
bool processExists(long pid) {
  // kill treats zero and negative ids as process groups, and the cast back rejects a number that
  // pid_t cannot hold. Signal 0 tests for existence without sending anything.
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Removes ".<name>.<pid>.part" of processes that are gone, and the
// ".<name>.part" that runs without a process id in the name left.
void removeStaleTemporaries(const std::string& path) {
  const auto [folder, name] = folderAndName(path);
  const std::string prefix = "." + name + ".";
  const std::string suffix = ".part";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const int saved = errno;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string file = entry->d_name;
    if (file == "." + name + suffix) {
      std::remove((folder + file).c_str());
      continue;
    }
    // The length test comes first so that prefix and suffix cannot share characters and the
    // subtraction cannot wrap.
    if (file.size() < prefix.size() + suffix.size() || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string middle = file.substr(prefix.size(), file.size() - prefix.size() - suffix.size());
    // Only digits count as a process id: for the name "a", ".a.b.12.part" has the middle "b.12"
    // and is left alone, as it belongs to "a.b". Up to 18 digits fit a 64-bit long, so stol does
    // not overflow there.
    if (!middle.empty() && middle.size() <= 18 && middle.find_first_not_of("0123456789") == std::string::npos &&
        !processExists(std::stol(middle)))
      std::remove((folder + file).c_str());
  }
  ::closedir(dir);
  errno = saved;
}

}  // namespace

std::string temporaryPathOf(const std::string& path) {
  const auto [folder, name] = folderAndName(path);
  return folder + "." + name + "." + std::to_string(static_cast<long>(::getpid())) + ".part";
}

ReplacedFile::ReplacedFile(std::string path)
    : path_(std::move(path)), temporary_(temporaryPathOf(path_)), pending_(true) {
  removeStaleTemporaries(path_);
  // A leftover with our own process id, from an earlier process that had the same number, passes
  // the sweep above because that id exists now.
  std::remove(temporary_.c_str());
  track(temporary_, true);
}

ReplacedFile::ReplacedFile(ReplacedFile&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)), pending_(other.pending_) {
  // The set tracks names, not objects, so a move needs no change there; only the duty to remove
  // the file passes on.
  other.pending_ = false;
}

ReplacedFile& ReplacedFile::operator=(ReplacedFile&& other) noexcept {
  if (this != &other) {
    // The temporary this object still owns goes first, or its name would be lost.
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
  // Removal may change errno, and a failed commit must still show its caller the error of rename.
  const int saved = errno;
  std::remove(temporary_.c_str());
  track(temporary_, false);
  errno = saved;
  pending_ = false;
}

bool ReplacedFile::commit() {
  if (!pending_) return false;
  // Both names are in the same folder, so rename replaces the old file in one step and readers see
  // either the old or the new one.
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    discard();
    return false;
  }
  track(temporary_, false);
  pending_ = false;
  return true;
}

void removeRunTemporaries() {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  const int saved = errno;
  // Calls remove directly, since track would lock the mutex already held here. An object discarded
  // later just finds its file gone.
  for (const std::string& temporary : pendingTemporaries()) std::remove(temporary.c_str());
  pendingTemporaries().clear();
  errno = saved;
}

}  // namespace marl
