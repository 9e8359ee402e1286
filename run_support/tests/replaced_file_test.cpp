/*
 * Checks that a ReplacedFile leaves the earlier file alone until commit(), and that temporaries go
 * away when the object is destroyed uncommitted, when a later run replaces the same file, and on
 * the way out. The tests write through temporaryPath() themselves and then look at both names on
 * disk.
 */
#include "run_support/replaced_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/process_runner.h"

using marl::ReplacedFile;
using marl::test::fileExists;
using marl::test::readFile;
using marl::test::TempDir;
using marl::test::writeFile;

namespace {

// Temporary names carry the process id, so the expected names are built from this process's own.
const std::string kPid = std::to_string(getpid());

}  // namespace

TEST(ReplacedFile, TheTemporaryReplacesTheFileOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.file("trial.VAR");
  EXPECT_EQ(marl::temporaryPathOf(path), dir.file(".trial.VAR." + kPid + ".part"));
  EXPECT_EQ(marl::temporaryPathOf("trial.VAR"), ".trial.VAR." + kPid + ".part");
  writeFile(path, "earlier report\n");
  {
    // Leaving the block without a commit must remove the temporary and keep the earlier report.
    ReplacedFile abandoned(path);
    writeFile(abandoned.temporaryPath(), "half a report");
  }
  EXPECT_EQ(readFile(path), "earlier report\n");
  EXPECT_FALSE(fileExists(marl::temporaryPathOf(path)));

  ReplacedFile done(path);
  writeFile(done.temporaryPath(), "new report\n");
  // A fully written temporary still changes nothing under the final name before commit().
  EXPECT_EQ(readFile(path), "earlier report\n");
  ASSERT_TRUE(done.commit());
  EXPECT_EQ(readFile(path), "new report\n");
  EXPECT_FALSE(fileExists(marl::temporaryPathOf(path)));
}

TEST(ReplacedFile, OnlyTemporariesOfRunsThatAreGoneAreRemoved) {
  TempDir dir;
  // No process has an id this large; process 1 always runs; the form
  // without an id is what older runs left.
  const std::string gone = dir.file(".trial.MAT.999999999.part");
  const std::string running = dir.file(".trial.MAT.1.part");
  const std::string older = dir.file(".trial.MAT.part");
  const std::string otherFile = dir.file(".trial.DAT.999999999.part");
  for (const std::string& path : {gone, running, older, otherFile}) writeFile(path, "left by another run");
  // Construction alone clears the leftovers; nothing has been written or committed yet.
  ReplacedFile next(dir.file("trial.MAT"));
  EXPECT_FALSE(fileExists(gone));
  EXPECT_FALSE(fileExists(older));
  EXPECT_EQ(readFile(running), "left by another run") << "a running process's temporary is its own";
  EXPECT_TRUE(fileExists(otherFile)) << "only the temporaries of the file replaced";
  // With no temporary on disk there is nothing to rename: commit() reports failure and no empty
  // trial.MAT appears.
  EXPECT_FALSE(next.commit()) << "nothing was written";
  EXPECT_FALSE(fileExists(dir.file("trial.MAT")));
}

TEST(ReplacedFile, TheWayOutRemovesTheTemporariesOfARunThatFailed) {
  TempDir dir;
  ReplacedFile pending(dir.file("trial.COV"));
  writeFile(pending.temporaryPath(), "half a report");
  ReplacedFile committed(dir.file("trial.VAR"));
  writeFile(committed.temporaryPath(), "whole report");
  ASSERT_TRUE(committed.commit());
  // Called while both objects are still alive, so the removal is not the destructors' work. The
  // committed file already has its final name and must survive.
  marl::removeRunTemporaries();
  EXPECT_FALSE(fileExists(pending.temporaryPath()));
  EXPECT_EQ(readFile(dir.file("trial.VAR")), "whole report");
}
