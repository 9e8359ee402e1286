/*
 * Checks that one CheckedFile can switch between reading and writing without losing its place, and
 * that failures to open or read raise RunError.
 */
#include "engines/common/checked_file.h"

#include <gtest/gtest.h>

#include "run_support/run_error.h"
#include "tests/support/process_runner.h"

using namespace marl;

TEST(CheckedFile, MixesReadsAndWritesAndNamesTheFileOfAShortRead) {
  marl::test::TempDir dir;
  const std::string path = dir.file("MATKVX.var");
  CheckedFile file(path, "w+b", "no file");
  const float written[3] = {1.5f, -2.0f, 4.0f};
  file.writeFloats(written, 3);
  file.rewind();
  float read[2] = {};
  file.readFloats(read, 2);
  EXPECT_EQ(read[1], -2.0f);
  // Two floats were read, so this write replaces the third, 4.0, with 1.5 and the size stays at
  // three floats.
  file.writeFloats(written, 1);  // straight after a read: the file repositions
  EXPECT_EQ(file.size(), 3u * sizeof(float));
  file.seek(2 * sizeof(float));
  file.readFloats(read, 1);
  EXPECT_EQ(read[0], 1.5f);
  try {
    file.readFloats(read, 1);
    FAIL() << "a read past the end passed";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "File " + path + " is cut short. Quit Analysis! \n");
  }
  // The parent folder does not exist, so opening must fail.
  EXPECT_THROW(CheckedFile(dir.file("missing/x"), "rb", "no file"), RunError);
}
