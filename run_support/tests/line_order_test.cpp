// A program's standard output reaches a pipe line by line, while the program
// still runs, as its standard error does: a reader of both pipes sees the
// lines in the order they were written.
#include <gtest/gtest.h>

#include "tests/support/process_runner.h"

TEST(ProgramStreams, OutputReachesAPipeAtEveryLineEnd) {
  marl::test::RunningProcess program({LINE_ORDER_DRIVER});
  // The program now waits for its input; its line must be out already.
  EXPECT_TRUE(program.awaitOutput("Total size = 117\n", 10));
  EXPECT_EQ(program.err(), "");
  const marl::test::ProcessResult result = program.finish();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Total size = 117\n");
  EXPECT_EQ(result.err, " Analysis Is Completed.\n");
}
