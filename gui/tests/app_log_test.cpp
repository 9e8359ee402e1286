// The log line format and the append-only "log.txt".

#include <gtest/gtest.h>

#include <filesystem>

#include "app_log.h"
#include "tests/support/process_runner.h"
#include "wx_environment.h"

namespace marl {
namespace {

// The arguments are day, month, year and time. Single digits throughout show the padding with
// zeros: the 5th of March becomes 03-05.
const wxDateTime kMorning(5, wxDateTime::Mar, 2024, 7, 8, 9);
const wxDateTime kEvening(31, wxDateTime::Dec, 2023, 23, 59, 58);

TEST(LogLine, DateSlashTimeBlankMessage) {
  EXPECT_EQ(FormatLogLine(kMorning, "started"), "2024-03-05/07:08:09 started");
  // The blank after the time stays even when the message is empty.
  EXPECT_EQ(FormatLogLine(kEvening, ""), "2023-12-31/23:59:58 ");
}

TEST(LogFile, AppendsUtf8LinesWithCrLf) {
  test::TempDir dir;
  const std::string path = dir.file("log.txt");
  // Opening must keep what an earlier run wrote.
  test::writeFile(path, "earlier run\r\n");
  LogFile log;
  wxDateTime now = kMorning;
  // The clock reads the local variable by reference, so assigning to now moves the time of the
  // next line.
  log.clock = [&now] { return now; };
  log.Open(path);
  ASSERT_TRUE(log.IsOpen());
  log.Write("\"/data/a.txt\" is assumed to be CP936 encoded.");
  // The file is read while the log is still open, so a line has to reach the disk with each Write
  // and not only at Close.
  EXPECT_EQ(test::readFile(path), "earlier run\r\n2024-03-05/07:08:09 \"/data/a.txt\" is assumed to be CP936 encoded.\r\n");
  now = kEvening;
  log.Write(wxString::FromUTF8("产量"));
  log.Close();
  // Writing to a closed log is dropped without an error.
  log.Write("after closing");
  EXPECT_EQ(test::readFile(path), "earlier run\r\n2024-03-05/07:08:09 \"/data/a.txt\" is assumed to be CP936 encoded.\r\n"
                                  "2023-12-31/23:59:58 \xE4\xBA\xA7\xE9\x87\x8F\r\n");
}

TEST(LogFile, AnUnusableFileThrowsAndLeavesNoLog) {
  test::TempDir dir;
  // A folder with the name of the log cannot be opened as a file. The second path lies in a folder
  // that does not exist, and Open must not create it.
  std::filesystem::create_directory(dir.file("log.txt"));
  for (const std::string& path : {dir.file("log.txt"), dir.file("missing/log.txt")}) {
    LogFile log;
    EXPECT_THROW(log.Open(path), LogException) << path;
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(log.logFile, nullptr);
    // A log that failed to open must still accept a Write quietly.
    log.Write("ignored");
  }
}

TEST(LogFile, TheFreeFunctionReachesTheApplication) {
  // The application object is shared, so lines from earlier tests are cleared first.
  test::recordingApp().lines.clear();
  Log("one line");
  ASSERT_EQ(test::recordingApp().lines.size(), 1u);
  EXPECT_EQ(test::recordingApp().lines[0], "one line");
}

}  // namespace
}  // namespace marl
