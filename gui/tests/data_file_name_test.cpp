// Code-page detection, the UTF-8 copy, the summary's back-conversion and the
// temporary files of a data file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data_file_name.h"
#include "tests/support/process_runner.h"
#include "wx_environment.h"

namespace marl {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

const std::string kAscii19 = "Env Fem Male Blk Y ";  // 19 bytes: the next byte is the 20th
// Independent byte forms of the texts used below.
const std::string kGbkYield = "\xB2\xFA\xC1\xBF";                      // 产量 in GBK
const std::string kUtf8Yield = "\xE4\xBA\xA7\xE9\x87\x8F";            // 产量 in UTF-8
const std::string kUtf8Middle = "\xE4\xB8\xAD";                        // 中
const std::string kUtf8Smile = "\xF0\x9F\x98\x80";                     // U+1F600
const std::string kBom = "\xEF\xBB\xBF";

// What the C locale gives: ANSI and OEM are plain ASCII.
const CodePageTable kAsciiLocale = CodePageTable::withLocaleCodeset("ANSI_X3.4-1968");
const CodePageTable kUtf8Locale = CodePageTable::withLocaleCodeset("UTF-8");

// codePage is an index into the order CP_ACP, CP_OEMCP, CP936, CP_UTF8 that the test's logNames
// spells out. With -1 the test expects an exception and does not compare copy.
struct DetectionCase {
  const char* what;
  const CodePageTable* codePages;
  std::string bytes;
  int codePage;      // expected index, -1 when no code page fits
  std::string copy;  // expected ".cvd" bytes when one fits
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes, which need not be readable text.
void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.what; }

class DetectionTest : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTest, FindsTheFirstFittingCodePageAndWritesTheUtf8Copy) {
  const DetectionCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("trial.txt");
  writeFile(path, c.bytes);
  // The recorded lines belong to the application object that the tests share, so lines left by an
  // earlier test would upset the checks for none or exactly one below.
  test::recordingApp().lines.clear();

  // Declared after dir, so it is destroyed first, while the folder still exists. Its end removes
  // the temporary files, so the copy has to be read while name is alive.
  DataFileName name(*c.codePages);
  name = wxFileName(path);
  if (c.codePage < 0) {
    try {
      name.DetectEncoding();
      // FAIL() records the failure and returns from the test body, so a detection that wrongly
      // succeeds does not run on into the checks after the handler.
      FAIL() << "no code page should fit";
    } catch (const ConvException& e) {
      EXPECT_EQ(e.GetMessage(), "Cannot recognize the character encoding of \"" + path + "\".");
    }
    EXPECT_EQ(name.codePage, -1);
    EXPECT_FALSE(name.IsOk());
    EXPECT_TRUE(test::fileExists(dir.file("trial.cvd")));  // the last attempt's copy stays
    EXPECT_TRUE(test::recordingApp().lines.empty());
    return;
  }
  name.DetectEncoding();
  EXPECT_EQ(name.codePage, c.codePage);
  EXPECT_EQ(readFile(dir.file("trial.cvd")), c.copy);
  const char* logNames[] = {"CP_ACP", "CP_OEMCP", "CP936", "CP_UTF8"};
  // ASSERT rather than EXPECT: with an empty list the next check would index out of range.
  ASSERT_EQ(test::recordingApp().lines.size(), 1u);
  EXPECT_EQ(test::recordingApp().lines[0],
            "\"" + path + "\" is assumed to be " + logNames[c.codePage] + " encoded.");
}

const std::string kPlain = "Env Fem Male Blk Y\r\n1 2 3 1 5.5\r\n";

// The UTF-8 cases are built so that GBK, tried earlier at index 2, must fail. E4 B8 AD 20 pairs up
// as E4 B8 and AD 20, and 20 cannot be a GBK trail byte, so detection goes on to index 3. With the
// mark, EF BB BF 31 breaks in the same way at BF 31. A lone E4 at the end is incomplete in both
// encodings, hence -1. Under the UTF-8 locale index 0 already takes UTF-8 text, even though those
// six bytes would also pass as GBK.
INSTANTIATE_TEST_SUITE_P(
    Files, DetectionTest,
    ::testing::Values(
        DetectionCase{"plain ASCII", &kAsciiLocale, kPlain, 0, kPlain},
        DetectionCase{"empty file", &kAsciiLocale, "", 0, ""},
        DetectionCase{"GBK character from the 20th byte", &kAsciiLocale, kAscii19 + kGbkYield + "\r\n", 2,
                      kAscii19 + kUtf8Yield + "\r\n"},
        DetectionCase{"UTF-8 three-byte character from the 20th byte", &kAsciiLocale,
                      kAscii19 + kUtf8Middle + " 1\r\n", 3, kAscii19 + kUtf8Middle + " 1\r\n"},
        DetectionCase{"UTF-8 four-byte character from the 20th byte", &kAsciiLocale,
                      kAscii19 + kUtf8Smile + kUtf8Middle + " 1\r\n", 3,
                      kAscii19 + kUtf8Smile + kUtf8Middle + " 1\r\n"},
        DetectionCase{"byte-order mark kept", &kAsciiLocale, kBom + "1 2\r\n", 3, kBom + "1 2\r\n"},
        DetectionCase{"last byte starts a character", &kAsciiLocale, "1 2\r\n\xE4", -1, ""},
        DetectionCase{"UTF-8 locale takes UTF-8 first", &kUtf8Locale, kUtf8Yield + "\r\n", 0, kUtf8Yield + "\r\n"},
        DetectionCase{"UTF-8 locale, GBK file", &kUtf8Locale, kGbkYield + "\r\n", 2, kUtf8Yield + "\r\n"}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in parameter names, and they must
      // be unique within the suite. "plain ASCII" becomes "plain_ASCII". The cast is needed
      // because std::isalnum is undefined for a negative char.
      std::string id;
      for (char ch : std::string(info.param.what)) id += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return id;
    });

// A source that cannot be opened ends detection with an exception about the file instead of the
// message that no encoding fits, and codePage stays -1.
TEST(DataFileName, UnreadableSourceStopsDetectionWithItsMessage) {
  TempDir dir;
  DataFileName name(kAsciiLocale);
  name = wxFileName(dir.file("missing.txt"));
  try {
    name.DetectEncoding();
    FAIL();
  } catch (const ConvException& e) {
    EXPECT_EQ(e.GetMessage(),
              "Cannot open \"" + dir.file("missing.txt") + "\". Please ensure that the file exists and is readable.");
  }
  EXPECT_EQ(name.codePage, -1);
  EXPECT_FALSE(name.IsOk());
}

// This message gives the copy by its bare file name and the folder separately, whereas the one for
// an unreadable source quotes the full path.
TEST(DataFileName, UnwritableCopyStopsDetectionWithItsMessage) {
  TempDir dir;
  writeFile(dir.file("trial.txt"), kPlain);
  std::filesystem::create_directory(dir.file("trial.cvd"));  // the copy cannot be created, even by root
  DataFileName name(kAsciiLocale);
  name = wxFileName(dir.file("trial.txt"));
  try {
    name.DetectEncoding();
    FAIL();
  } catch (const ConvException& e) {
    EXPECT_EQ(e.GetMessage(), "Cannot open \"trial.cvd\". Please ensure that the directory \"" + dir.path() +
                                  "\" exists and is writable.");
  }
  EXPECT_EQ(name.codePage, -1);
}

TEST(DataFileName, FilesTheSystemWritesAreRefusedUntouched) {
  TempDir dir;
  // The mixed-case endings require the comparison to ignore case. For x.cvd the path of the UTF-8
  // copy would be the data file itself, so the refusal has to come before anything is opened for
  // writing; the byte comparison below checks that.
  for (const char* file : {"x.cvd", "x.PFD", "x.marl", "x.Pre", "latent.marl"}) {
    writeFile(dir.file(file), kPlain);
    DataFileName name(kAsciiLocale);
    name = wxFileName(dir.file(file));
    try {
      name.DetectEncoding();
      FAIL() << file;
    } catch (const ConvException& e) {
      EXPECT_EQ(e.GetMessage(), "\"" + dir.file(file) +
                                    "\" cannot be used as a data file: files with this extension are written by "
                                    "the software itself.");
    }
    EXPECT_FALSE(name.IsOk());
    EXPECT_EQ(readFile(dir.file(file)), kPlain) << file;
  }
  EXPECT_FALSE(IsSystemWrittenExtension("txt"));
  EXPECT_FALSE(IsSystemWrittenExtension(""));
  EXPECT_TRUE(IsSystemWrittenExtension("cOv"));
}

// Only the last extension is replaced: "cotton.trial.txt" keeps "cotton.trial" as its stem. The
// names are derived from the path alone, so the files need not exist.
TEST(DataFileName, DerivesItsNamesFromFolderAndStem) {
  DataFileName name(kAsciiLocale);
  name = wxFileName("/data/cotton.trial.txt");
  EXPECT_EQ(name.GetConvertedPath(), "/data/cotton.trial.cvd");
  EXPECT_EQ(name.GetProfiledPath(), "/data/cotton.trial.pfd");
  EXPECT_EQ(name.GetUtf8ReportPath(), "/data/cotton.trial.marl.utf8");
  EXPECT_EQ(name.GetReportPath(), "/data/cotton.trial.marl");
}

TEST(DataFileName, AnotherFileRemovesTheTemporaryFilesButNeverTheSummary) {
  TempDir dir;
  for (const char* file : {"a.txt", "a.cvd", "a.pfd", "a.marl.utf8", "a.marl", "b.txt"}) writeFile(dir.file(file), "x");
  {
    // The inner block ends the life of name before the test does, so that what its destructor
    // removes can be checked while dir still exists.
    DataFileName name(kAsciiLocale);
    name = wxFileName(dir.file("a.txt"));
    name.codePage = 2;
    // Assigning b.txt removes the temporary files derived from a.txt. The data file itself and the
    // finished a.marl stay.
    name = wxFileName(dir.file("b.txt"));
    EXPECT_EQ(name.codePage, 2);  // assignment leaves the code page alone
    for (const char* gone : {"a.cvd", "a.pfd", "a.marl.utf8"}) EXPECT_FALSE(test::fileExists(dir.file(gone))) << gone;
    for (const char* kept : {"a.txt", "a.marl", "b.txt"}) EXPECT_TRUE(test::fileExists(dir.file(kept))) << kept;
    // Detection is not run here, so this stands in for the copy it would have made and gives the
    // destructor something to remove.
    writeFile(dir.file("b.cvd"), "x");
  }
  EXPECT_FALSE(test::fileExists(dir.file("b.cvd")));  // and so does the end of the name
  EXPECT_TRUE(test::fileExists(dir.file("b.txt")));
}

// The report bytes are compared even when converted is false, because a failed conversion still
// has to leave a .marl file behind.
struct ReportCase {
  const char* what;
  int codePage;
  std::string summary;  // ".marl.utf8"
  bool converted;
  std::string report;  // ".marl"
};

class ReportTest : public ::testing::TestWithParam<ReportCase> {};

TEST_P(ReportTest, ConvertsTheSummaryBackOrCopiesIt) {
  const ReportCase& c = GetParam();
  TempDir dir;
  writeFile(dir.file("trial.marl.utf8"), c.summary);
  DataFileName name(kAsciiLocale);
  name = wxFileName(dir.file("trial.txt"));
  // Set by hand in place of running DetectEncoding, so each case picks its target encoding without
  // needing data in that encoding.
  name.codePage = c.codePage;
  EXPECT_EQ(name.ConvertReport(), c.converted);
  EXPECT_EQ(readFile(dir.file("trial.marl")), c.report);
}

INSTANTIATE_TEST_SUITE_P(
    Summaries, ReportTest,
    ::testing::Values(ReportCase{"GBK with an unmappable character", 2, kUtf8Yield + " " + kUtf8Smile + "\r\n", true,
                                 kGbkYield + " ?\r\n"},
                      ReportCase{"UTF-8 data give a byte copy", 3, kUtf8Yield + "\r\n", true, kUtf8Yield + "\r\n"},
                      ReportCase{"invalid UTF-8 is copied as it is", 2, "1 \xFF 2\r\n", false, "1 \xFF 2\r\n"},
                      ReportCase{"ASCII cannot hold the characters", 0, kUtf8Yield + "\r\n", true, "??\r\n"}),
    [](const auto& info) { return std::to_string(info.index); });

// Unlike DetectEncoding, ConvertReport does not throw when its input is missing: it returns false
// and logs one line.
TEST(DataFileName, AMissingSummaryIsLoggedAndReportedAsNotConverted) {
  TempDir dir;
  DataFileName name(kAsciiLocale);
  name = wxFileName(dir.file("trial.txt"));
  name.codePage = 2;
  test::recordingApp().lines.clear();
  EXPECT_FALSE(name.ConvertReport());
  ASSERT_EQ(test::recordingApp().lines.size(), 1u);
  EXPECT_EQ(test::recordingApp().lines[0], "Cannot open \"" + dir.file("trial.marl.utf8") +
                                               "\". Please ensure that the file exists and is readable.");
}

}  // namespace
}  // namespace marl
