/*
 * Checks the rule for data paths, the replacement of their extension, and parseWholeNumber from
 * the text formatting.
 */
#include "run_support/run_paths.h"
#include "run_support/text_format.h"

#include <gtest/gtest.h>


#include "tests/support/process_runner.h"

using namespace marl;
using namespace marl::test;

TEST(RunPaths, StemAndFourCharacterExtension) {
  EXPECT_TRUE(hasStemAndExtension("d/ad.pfd"));
  EXPECT_TRUE(hasStemAndExtension("a.COS"));
  EXPECT_FALSE(hasStemAndExtension(".pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/.pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/ad"));
  // The dot must be fourth from the end. Here that character is the "d" before "pfd", and the dot
  // in the folder name does not count.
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
  // Eleven digits exceed the range of int, whether or not they fit a long.
  EXPECT_FALSE(parseWholeNumber("99999999999", v));
}
