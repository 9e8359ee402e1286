#include "replaced_file.h"

#include <gtest/gtest.h>

#include "process_runner.h"

using marl::ReplacedFile;
using marl::test::fileExists;
using marl::test::readFile;
using marl::test::TempDir;
using marl::test::writeFile;

TEST(ReplacedFile, TheTemporaryReplacesTheFileOnlyWhenCommitted) {
  TempDir dir;
  const std::string path = dir.file("trial.VAR");
  EXPECT_EQ(marl::temporaryPathOf(path), dir.file(".trial.VAR.part"));
  EXPECT_EQ(marl::temporaryPathOf("trial.VAR"), ".trial.VAR.part");
  writeFile(path, "earlier report\n");
  {
    ReplacedFile abandoned(path);
    writeFile(abandoned.temporaryPath(), "half a report");
  }
  EXPECT_EQ(readFile(path), "earlier report\n");
  EXPECT_FALSE(fileExists(dir.file(".trial.VAR.part")));

  ReplacedFile done(path);
  writeFile(done.temporaryPath(), "new report\n");
  EXPECT_EQ(readFile(path), "earlier report\n");
  ASSERT_TRUE(done.commit());
  EXPECT_EQ(readFile(path), "new report\n");
  EXPECT_FALSE(fileExists(dir.file(".trial.VAR.part")));
}

TEST(ReplacedFile, AStaleTemporaryOfAKilledRunIsRemovedFirst) {
  TempDir dir;
  writeFile(dir.file(".trial.MAT.part"), "left by a killed run");
  ReplacedFile next(dir.file("trial.MAT"));
  EXPECT_FALSE(fileExists(dir.file(".trial.MAT.part")));
  EXPECT_FALSE(next.commit()) << "nothing was written";
  EXPECT_FALSE(fileExists(dir.file("trial.MAT")));
}
