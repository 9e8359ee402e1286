/*
 * Pins how engine arguments are judged: a path needs a non-empty stem and a four-character
 * extension, dot included, and an integer has to fill its whole token and fit an int.
 */
#include "engine_paths.h"

#include <gtest/gtest.h>

using namespace marl;

TEST(EnginePaths, StemAndFourCharacterExtension) {
  EXPECT_TRUE(hasStemAndExtension("d/ad.pfd"));
  EXPECT_TRUE(hasStemAndExtension("a.COS"));
  EXPECT_FALSE(hasStemAndExtension(".pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/.pfd"));
  EXPECT_FALSE(hasStemAndExtension("d/ad"));
  // A dot in a folder name does not make an extension.
  EXPECT_FALSE(hasStemAndExtension("d.x/adpfd"));
  EXPECT_FALSE(hasStemAndExtension("ad.tar.gz"));
  EXPECT_EQ(replaceExtension("d/ad.pfd", ".MAT"), "d/ad.MAT");
}

TEST(EnginePaths, IntegerArguments) {
  int v = 0;
  EXPECT_TRUE(parseIntegerArgument("4", v));
  EXPECT_EQ(v, 4);
  EXPECT_TRUE(parseIntegerArgument("-2", v));
  EXPECT_FALSE(parseIntegerArgument("4x", v));
  EXPECT_FALSE(parseIntegerArgument("", v));
  EXPECT_FALSE(parseIntegerArgument("99999999999", v));
}
