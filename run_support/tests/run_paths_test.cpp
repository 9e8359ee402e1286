#include "run_paths.h"
#include "text_format.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fatal.h"
#include "process_runner.h"

using namespace marl;
using namespace marl::test;

TEST(RunPaths, StemAndFourCharacterExtension) {
  EXPECT_TRUE(hasStemAndExtension("d/ad.pfd"));
  EXPECT_TRUE(hasStemAndExtension("a.COS"));
  EXPECT_FALSE(hasStemAndExtension(".pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/.pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/ad"));
  EXPECT_FALSE(hasStemAndExtension("d.x/adpfd"));
  EXPECT_FALSE(hasStemAndExtension("ad.tar.gz"));
  EXPECT_EQ(replaceExtension("d/ad.pfd", ".MAT"), "d/ad.MAT");
}

TEST(RunPaths, IntegerArguments) {
  int v = 0;
  EXPECT_TRUE(parseWholeNumber("4", v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(parseWholeNumber("-2", v));
  EXPECT_FALSE(parseWholeNumber("4x", v));
  EXPECT_FALSE(parseWholeNumber("", v));
  EXPECT_FALSE(parseWholeNumber("99999999999", v));
}

TEST(RunPathsDeathTest, RegisteredFilesGoOnlyWhenTheRunFails) {
  TempDir dir;
  const std::string failed = dir.file("failed.VAR"), kept = dir.file("kept.VAR"), finished = dir.file("done.VAR");
  EXPECT_EXIT(
      {
        for (const std::string& path : {failed, kept}) {
          writeFile(path, "half");
          removeOnFailure(path);
        }
        keepFile(kept);
        quitWithMessage("stop");
      },
      testing::ExitedWithCode(1), "stop");
  EXPECT_FALSE(fileExists(failed));
  EXPECT_TRUE(fileExists(kept));
  EXPECT_EXIT(
      {
        writeFile(finished, "whole");
        removeOnFailure(finished);
        finishRun();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(readFile(finished), "whole");
}
