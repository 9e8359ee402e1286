/*
 * Runs FATAL_DRIVER as a child process and compares its exit status and output when a run ends for
 * lack of memory. The program name picks the trailer's wording and encoding, and the language
 * argument picks English or Chinese. Further arguments choose how the driver fails: with the given
 * message, in an allocation, in a chosen allocation of a matrix, or through std::bad_alloc.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/process_runner.h"

using marl::test::runProcess;

namespace {

// The trailers are compared byte for byte, blanks and line breaks included; hetero0R's, for
// instance, differs from this one by a single blank.
const std::string kEnglish =
    "\n You Data Is Too Big for Runing in DOS System.\n"
    "\n You Should Analyze the Data in Win32 or UNIX System.\n"
    "...Now Exiting to System...\n";
const std::string kChineseUtf8 =
    "\n您的数据太大了, 无法在DOS系统中分析!\n"
    "\n您需要在UNIX系统中运行统计分析软件!\n"
    "...无法执行软件. 退回DOS系统...\n";

// Two hex digits make one byte, so "0a" becomes a line feed; an odd last digit is dropped. Written
// as hex, the GBK bytes do not depend on the encoding of this source.
std::string fromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The same three lines in GBK, byte for byte.
const std::string kChineseGbk =
    fromHex("0ac4fab5c4cafdbeddccabb4f3c1cb2c20cedeb7a8d4da444f53cfb5cdb3d6d0b7d6cef6210a") +
    fromHex("0ac4fad0e8d2aad4da554e4958cfb5cdb3d6d0d4cbd0d0cdb3bcc6b7d6cef6c8edbcfe210a") +
    fromHex("2e2e2ecedeb7a8d6b4d0d0c8edbcfe2e20cdcbbbd8444f53cfb5cdb32e2e2e0a");

struct FatalCase {
  const char* program;
  const char* language;
  // What must follow the message line on standard error; empty where the program prints the
  // message alone.
  std::string expectedTrailer;
};

}  // namespace

TEST(QuitWithMessage, WritesMessageAndTrailerAndExitsOne) {
  const std::string message = "allocation failure in dvector()";
  // The encoding belongs to the program, not to the language: for "C", vcomp1C expects UTF-8 and
  // vcomp1R expects GBK. A lower-case "c" selects Chinese too.
  const FatalCase cases[] = {
      {"vcomp1C", "E", kEnglish},
      {"vcomp1C", "C", kChineseUtf8},
      {"vcomp1C", "c", kChineseUtf8},
      {"vcomp1R", "C", kChineseGbk},
      {"cropgen_ad", "C", kChineseGbk},
      {"cropgen_ad", "E", kEnglish},
      {"cropgen_admp", "C", kChineseUtf8},
      {"hetero0R", "E",
       "\n You Data Is Too Big for Runing in DOS System.\n"
       "\n You Should Analyze the Data in Win32 or  UNIX System.\n"
       "...Now Exiting to System...\n"},
      {"covcomp0C", "E",
       "\n You Data Is Too Big for Runing in DOS System.\n"
       "\n You Should Analyze the Data in UNIX System.\n"
       "...Now Exiting to System...\n"},
      {"trial_multi", "E",
       "\n You Data Is Too Big for Runing in DOS System.\n"
       "...Now Exiting to System...\n"
       "\n You Should Analyze the Data in Win32 or UNIX System.\n"},
      {"trial_multi", "C",
       fromHex("0ac4fab5c4cafdbeddccabb4f3c1cb2c20cedeb7a8d4da444f53cfb5cdb3d6d0d4cbd3c3") + "TRIAL_MULTI.EXE" +
           fromHex("b7d6cef6210a") + fromHex("2e2e2ecedeb7a8d6b4d0d0c8edbcfe2e20cdcbbbd8444f53cfb5cdb32e2e2e0a") +
           fromHex("0ac4fad0e8d2aad4cbd0d0") + "TRIAL_MULTIX.EXE" +
           fromHex("bbf2d4da554e4958cfb5cdb3d6d0d4cbd0d0cdb3bcc6b7d6cef6c8edbcfe210a")},
      {"trialgen_treat", "C", ""},
      {"trialgen_rtreat", "E", ""},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.language);
    // No mode follows the message, so the driver throws AllocationFailure with that text.
    auto r = runProcess({FATAL_DRIVER, c.program, c.language, message});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, message + "\n" + c.expectedTrailer);
    EXPECT_EQ(r.out, "");
  }
}

TEST(QuitWithMessage, AllocationFailuresEndThere) {
  // The argument before "alloc" just holds the message's place, as the driver looks for the mode
  // in the fourth position.
  auto r = runProcess({FATAL_DRIVER, "vcomp1C", "E", "", "alloc"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "allocation failure in dvector()\n" + kEnglish);
  // A range that is no range goes to the allocator's failure message.
  r = runProcess({FATAL_DRIVER, "vcomp1C", "E", "", "range"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "allocation failure in dvector()\n" + kEnglish);
  // The standard library's failed allocation ends the same way, with a line of its own.
  r = runProcess({FATAL_DRIVER, "vcomp1C", "E", "", "bad_alloc"});
  EXPECT_EQ(r.exitCode, 1);
  // No signal: the exception was caught and turned into an exit status, where an uncaught one
  // would abort the process.
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.err, "Not enough memory for this run.\n" + kEnglish);
}

// The row array, then a row: each failure names its level.
TEST(QuitWithMessage, MatrixFailuresNameTheirLevel) {
  const std::string unixTrailer =
      "\n You Data Is Too Big for Runing in DOS System.\n"
      "\n You Should Analyze the Data in UNIX System.\n"
      "...Now Exiting to System...\n";
  struct MatrixCase {
    const char* program;
    const char* failingCall;
    std::string expected;
  };
  // The driver counts down from failingCall and returns null when it reaches 0. Call 1 is the row
  // array, calls 2 and 3 are the two rows, and a failure in either row reads "allocation failure
  // 2".
  const MatrixCase cases[] = {
      {"trialgen_test", "1", "allocation failure 1 in dmatrix()\n" + unixTrailer},
      {"trialgen_rtest", "2", "allocation failure 2 in dmatrix()\n" + unixTrailer},
      {"trialgen_treat", "3", "allocation failure 2 in dmatrix()\n"},  // the second row
      {"trialgen_rtreat", "1", "allocation failure 1 in dmatrix()\n"},
  };
  for (const MatrixCase& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " call " + c.failingCall);
    auto r = runProcess({FATAL_DRIVER, c.program, "E", "", "matrix", c.failingCall});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.expected);
  }
  // Three allocations bring the count from 4 down to 1, so none fails and the driver returns 0.
  auto whole = runProcess({FATAL_DRIVER, "trialgen_test", "E", "", "matrix", "4"});
  EXPECT_EQ(whole.exitCode, 0) << "three allocations make a 2 x 2 matrix";
}
