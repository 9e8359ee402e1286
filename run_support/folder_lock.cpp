/*
 * Holds one process-wide lock on the working folder by locking a named file in it and keeping the
 * descriptor open. Taking the lock repeats open, lock and compare until the locked file is the one
 * the name leads to. Releasing removes the name while the lock is still held, and the comparison
 * relies on that order.
 */
#include "run_support/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// -1 means that no lock is held; both public functions test it, which makes repeated calls
// harmless.
int gLockFile = -1;  // open, and locked, until the process ends

std::string workingFolder() {
  // The error_code form does not throw for a folder that cannot be resolved, so the caller's own
  // message still gets out, with "." as the folder.
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::string(".") : folder.string();
}

}  // namespace

void lockWorkingFolder() {
  if (gLockFile >= 0) return;
  // A lock on a file that an ending run removed meanwhile locks nothing: the
  // lock holds only when the name still leads to the locked file.
  for (int attempt = 0;; ++attempt) {
    // An existing file is no obstacle, because the lock counts and not the file. O_CLOEXEC keeps
    // the descriptor from programs started by exec, which would otherwise hold the lock after this
    // process ends.
    const int file = ::open(kFolderLockName, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0)
      throw RunError(formatText("Can't open the lock file %s of the working folder %s (%s). Quit Analysis! \n",
                                kFolderLockName, workingFolder().c_str(), std::strerror(errno)));
    int locked;
    // LOCK_NB returns at once when another process holds the lock; only a call interrupted by a
    // signal is repeated.
    while ((locked = ::flock(file, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      // Kept before close, which may change errno.
      const int error = errno;
      ::close(file);
      if (error == EWOULDBLOCK)
        throw RunError(formatText("Another analysis is running in this folder (%s); wait for it to end.\n",
                                  workingFolder().c_str()));
      throw RunError(formatText("Can't lock the working folder %s (%s). Quit Analysis! \n", workingFolder().c_str(),
                                std::strerror(error)));
    }
    // Example: we open inode 10, its holder unlinks it and ends, and another run creates inode 11.
    // Our lock on 10 succeeds, but the name gives 11, so we close and try again.
    struct stat opened, named;
    if (::fstat(file, &opened) == 0 && ::stat(kFolderLockName, &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino) {
      gLockFile = file;
      return;
    }
    ::close(file);
    // Attempts count from 0, so the 101st mismatch gives up.
    if (attempt == 100)
      throw RunError(formatText("Can't lock the working folder %s: its lock file keeps changing. Quit Analysis! \n",
                                workingFolder().c_str()));
  }
}

void releaseWorkingFolder() {
  // Unlinking comes before closing: once the lock is gone, another run could lock this file and
  // then lose its name to our unlink.
  if (gLockFile < 0) return;
  ::unlink(kFolderLockName);
  ::close(gLockFile);
  gLockFile = -1;
}

}  // namespace marl
