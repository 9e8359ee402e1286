#pragma once
// One analysis at a time per working folder: a program that writes or reads
// the chain's scratch files holds an exclusive lock on a file of the folder
// for its whole run. The lock ends with the process, a killed one included;
// a run that ends removes the lock file (a run that takes a lock makes sure
// that its file is still the one of that name).

namespace marl {

// The lock file, in the working folder.
inline constexpr const char* kFolderLockName = ".marl-lock";

// Takes the working folder's lock for the rest of the process (a second call
// does nothing). Held by another process: RunError "Another analysis is
// running in this folder (<folder>); wait for it to end." at once.
void lockWorkingFolder();

// Removes the lock file and ends the lock, when this process holds it (the
// way out of every run, runProgram).
void releaseWorkingFolder();

}  // namespace marl
