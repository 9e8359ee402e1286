// The profilers: checks, counts and the bytes of the profiled data file.

#include <gtest/gtest.h>

#include <filesystem>

#include "data_profiler.h"
#include "tests/support/process_runner.h"
#include "wx_environment.h"

namespace marl {
namespace {

// One identifier for each profiler family, with two for the trial family because kinds 1 and 2 ask
// for different numbers of columns.
constexpr int kAgronomyAD = 131, kTest = 150, kTreat = 151, kTestR = 154, kQtl = 157;

struct ProfileCase {
  const char* what;
  int methodId;
  std::string input;  // the ".cvd" bytes
  std::string output;  // the expected ".pfd" bytes when profiling succeeds
  // Discarded records stay in this count: in the case ending in a lone full stop two records are
  // read and one is dropped, giving 2 and 1.
  int records = 0;
  int discarded = 0;
  // An empty error means that profiling must succeed; otherwise output and the counts are not
  // looked at. The placeholder is needed because the temporary folder's path is known only when
  // the test runs.
  std::string error = "";  // the expected message, "{in}" standing for the input path
};

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileTest, WritesTheProfiledFileOrRejectsTheData) {
  const ProfileCase& c = GetParam();
  test::TempDir dir;
  const std::string in = dir.file("trial.cvd"), out = dir.file("trial.pfd");
  test::writeFile(in, c.input);
  std::unique_ptr<DataProfiler> profiler = CreateDataProfiler(c.methodId);
  // ASSERT stops the test here, since the factory returns null for an identifier it does not know
  // and the pointer is dereferenced below.
  ASSERT_NE(profiler, nullptr);
  if (!c.error.empty()) {
    std::string expected = c.error;
    // The replaced length 4 is that of "{in}". Messages without the placeholder, such as
    // kNoRecord, are compared as they stand.
    if (const size_t at = expected.find("{in}"); at != std::string::npos) expected.replace(at, 4, in);
    try {
      profiler->Profile(in, out);
      FAIL() << "profiling should fail";
    } catch (const DataException& e) {
      EXPECT_EQ(e.GetMessage().utf8_string(), expected);
    }
    return;
  }
  profiler->Profile(in, out);
  // A byte comparison, so it also fixes the layout of the copy: one space after each token, the
  // last included, and CR LF after each line whatever ends the input used.
  EXPECT_EQ(test::readFile(out), c.output);
  EXPECT_EQ(profiler->recordCount, c.records);
  EXPECT_EQ(profiler->discardedCount, c.discarded);
}

const char* const kShort = "Data record contains fewer columns than the number of titles.";
const char* const kVariety = "Varieties must be positive integers.";
const char* const kNoRecord = "The data file contains no available data record.";

std::string trialWithVariety(const std::string& variety) {
  return "V Y L B T\r\n1 1 1 1 2.5\r\n" + variety + " 1 1 1 2.5\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    DataFiles, ProfileTest,
    ::testing::Values(
        ProfileCase{"normalised tokens, dots, blank lines, extra tokens", kAgronomyAD,
                    "\r\n\nEnv\tFem Male  Blk Y1 Y2 \r\n1 1 2 1 3.5 4.5\r\n1\t2  1 1 .  4\r\n\t \r\n\r\n"
                    "2 1 2 1 5 6 extra\r\n",
                    "Env Fem Male Blk Y1 Y2 \r\n1 1 2 1 3.5 4.5 \r\n2 1 2 1 5 6 extra \r\n", 4, 1},
        ProfileCase{"last value a lone full stop", kAgronomyAD, "E F M G B Y\r\n1 1 2 1 1 3\r\n1 2 1 1 1 .\r\n",
                    "E F M G B Y \r\n1 1 2 1 1 3 \r\n", 2, 1},
        ProfileCase{"only a lone full stop discards", kQtl, "A B\r\n0.5 .5\r\n", "A B \r\n0.5 .5 \r\n", 1, 0},
        ProfileCase{"LF, CR and CR LF line ends, no end at the end", kTestR, "A B\rx y\n1 2\r\n3 4",
                    "A B \r\nx y \r\n1 2 \r\n3 4 \r\n", 3, 0},
        ProfileCase{"byte-order mark dropped, UTF-8 kept", kQtl, "\xEF\xBB\xBF\xE4\xBA\xA7\xE9\x87\x8F B\r\n1 2\r\n",
                    "\xE4\xBA\xA7\xE9\x87\x8F B \r\n1 2 \r\n", 1, 0},
        ProfileCase{"Test varieties", kTest, "V Y L B T\r\n+7 1 1 1 2\r\n2147483647 1 1 1 2\r\n",
                    "V Y L B T \r\n+7 1 1 1 2 \r\n2147483647 1 1 1 2 \r\n", 2, 0},
        ProfileCase{"short record on its physical line", kAgronomyAD, "\r\nA B C\r\n1 2 3\r\n1 2\r\n1 2 3\r\n", "", 0, 0,
                    std::string("{in}, line 4: ") + kShort},
        ProfileCase{"Treat needs six columns", kTreat, "V Y L T B\r\n1 1 1 1 1\r\n", "", 0, 0,
                    "{in}, line 1: At least 6 columns are required."},
        ProfileCase{"Test needs five columns", kTest, "\n\nV Y L B\r\n1 1 1 1\r\n", "", 0, 0,
                    "{in}, line 3: At least 5 columns are required."},
        ProfileCase{"variety 0", kTest, trialWithVariety("0"), "", 0, 0, std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"variety -1", kTest, trialWithVariety("-1"), "", 0, 0, std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"variety 1.5", kTest, trialWithVariety("1.5"), "", 0, 0, std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"variety A1", kTreat, "V Y L T B Y\r\n\r\nA1 1 1 1 1 2\r\n", "", 0, 0,
                    std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"variety beyond 32 bits", kTest, trialWithVariety("3000000000"), "", 0, 0,
                    std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"variety a bare sign", kTest, trialWithVariety("+"), "", 0, 0,
                    std::string("{in}, line 3: ") + kVariety},
        ProfileCase{"titles only", kAgronomyAD, "A B\r\n", "", 0, 0, kNoRecord},
        ProfileCase{"every record discarded", kAgronomyAD, "A B\r\n1 .\r\n. 2\r\n", "", 0, 0, kNoRecord},
        ProfileCase{"empty file", kQtl, "", "", 0, 0, kNoRecord}),
    [](const auto& info) { return std::to_string(info.index); });

// The identifiers sit at the edges of the ranges: 129 and 148 share one family, 149 starts the
// next, 157 is the last one accepted, and its neighbour 158, like 128 below the first, gives null.
TEST(DataProfiler, FactoryPicksTheFamilyByMethodIdentifier) {
  struct Case {
    int id;
    const std::type_info* type;
    int kind;
  };
  for (const Case& c : {Case{129, &typeid(AasDataProfiler), 0}, Case{148, &typeid(AasDataProfiler), 0},
                        Case{149, &typeid(RegTrialDataProfiler), 0}, Case{150, &typeid(RegTrialDataProfiler), 1},
                        Case{151, &typeid(RegTrialDataProfiler), 2}, Case{153, &typeid(RegTrialR_DataProfiler), 0},
                        Case{156, &typeid(RegTrialR_DataProfiler), 0}, Case{157, &typeid(QTLDataProfiler), 0}}) {
    std::unique_ptr<DataProfiler> profiler = CreateDataProfiler(c.id);
    ASSERT_NE(profiler, nullptr) << c.id;
    // typeid applied to a reference of polymorphic type yields the type of the object itself.
    // Applied to the pointer it would give only the pointer's static type.
    const DataProfiler& p = *profiler;
    EXPECT_EQ(typeid(p), *c.type) << c.id;
    EXPECT_TRUE(profiler->discardDotRecords);
    // The kind is compared only where the cast succeeds, so the 0 given for the other families is
    // a filler that is not checked.
    if (auto* trial = dynamic_cast<RegTrialDataProfiler*>(profiler.get())) {
      EXPECT_EQ(trial->kind, c.kind);
    }
  }
  for (int id : {128, 158, 0, -1}) EXPECT_EQ(CreateDataProfiler(id), nullptr) << id;
}

// The records carry varieties 5, 2, 5 and 1. The set merges the repeated 5, and the last record is
// discarded for its full stop before its variety is collected, which leaves 2 and 5. Constructed
// directly with kind 2, the profiler asks for six columns.
TEST(DataProfiler, CollectsTheDistinctVarietiesAndKeepsTheTitles) {
  test::TempDir dir;
  test::writeFile(dir.file("t.cvd"), "V Y L T B Y1\r\n5 1 1 1 1 2\r\n2 1 1 1 1 2\r\n5 2 1 1 1 2\r\n1 . 1 1 1 2\r\n");
  RegTrialDataProfiler profiler(2);
  profiler.Profile(dir.file("t.cvd"), dir.file("t.pfd"));
  EXPECT_EQ(profiler.varieties, (std::set<int>{2, 5}));
  EXPECT_EQ(std::vector<wxString>(profiler.titles.begin(), profiler.titles.end()),
            (std::vector<wxString>{"V", "Y", "L", "T", "B", "Y1"}));
  EXPECT_EQ(profiler.GetMinColumns(), 6);
}

TEST(DataProfiler, FilesThatCannotBeOpenedAreNamed) {
  test::TempDir dir;
  test::writeFile(dir.file("t.cvd"), "A\r\n1\r\n");
  // A directory under the output's name makes opening it for writing fail, without relying on file
  // permissions.
  std::filesystem::create_directory(dir.file("t.pfd"));
  struct Case {
    std::string in, out, message;
  };
  // The second case has a readable input, so the message must name the output; the first fails on
  // the input and must name that.
  for (const Case& c : {Case{dir.file("missing.cvd"), dir.file("m.pfd"), dir.file("missing.cvd")},
                        Case{dir.file("t.cvd"), dir.file("t.pfd"), dir.file("t.pfd")}}) {
    AasDataProfiler profiler;
    try {
      profiler.Profile(c.in, c.out);
      FAIL() << c.in;
    } catch (const DataException& e) {
      EXPECT_EQ(e.GetMessage(), "Cannot open \"" + c.message + "\".");
    }
  }
}

// Messages about the data name the file the user opened, with the line of
// that file; the profiled copy keeps the line of each line it took.
TEST(DataProfiler, NamesTheUsersFileAndItsLines) {
  test::TempDir dir;
  // Three paths: the copy that is read, the profiled file that is written, and the user's own
  // file, which need not exist because it only appears in messages.
  const std::string in = dir.file("plot.cvd"), out = dir.file("plot.pfd"), shown = dir.file("plot.txt");
  test::writeFile(in, "\r\nEnv Fem Male Blk Y\r\n1 1 2 1 3.5\r\n \t\r\n1 2 1 1 .\r\n2 1 2 1 4\r\n");
  AasDataProfiler profiler;
  profiler.Profile(in, out, shown);
  EXPECT_EQ(profiler.writtenLines, (std::vector<int>{2, 3, 6}));

  test::writeFile(in, "\r\nEnv Fem Male Blk Y\r\n1 1 2 1 3.5\r\n\r\n1 2 1 1\r\n");
  // A new profiler, so that nothing gathered in the first run can affect the second.
  AasDataProfiler refusing;
  try {
    refusing.Profile(in, out, shown);
    FAIL() << "a short record";
  } catch (const DataException& e) {
    EXPECT_EQ(e.GetMessage(), shown + ", line 5: " + kShort);
  }
}

// What the programs say about the profiled copy, in the user's terms.
TEST(ProfiledDataNames, NameTheUsersFileAndItsLines) {
  // Lines 1, 2 and 3 of the copy are lines 2, 3 and 6 of the user's file.
  const ProfiledDataNames names("/d/line 2/plot.pfd", "/d/line 2/plot.txt", {2, 3, 6});
  struct Case {
    const char* said;
    const char* shown;
  };
  const Case cases[] = {
      {"Line 3 of the data file /d/line 2/plot.pfd holds 7 values, but its title line names 6 columns.",
       "Line 6 of the data file /d/line 2/plot.txt holds 7 values, but its title line names 6 columns."},
      {"The data file /d/line 2/plot.pfd is not usable: line 2 holds 5 values. Quit Analysis! ",
       "The data file /d/line 2/plot.txt is not usable: line 3 holds 5 values. Quit Analysis! "},
      {"\xE6\x95\xB0\xE6\x8D\xAE\xE6\x96\x87\xE4\xBB\xB6 /d/line 2/plot.pfd \xE7\xAC\xAC 3 \xE8\xA1\x8C",
       "\xE6\x95\xB0\xE6\x8D\xAE\xE6\x96\x87\xE4\xBB\xB6 /d/line 2/plot.txt \xE7\xAC\xAC 6 \xE8\xA1\x8C"},
      // Records are counted as records, not as lines.
      {"/d/line 2/plot.pfd: \xE7\xAC\xAC 3 \xE6\x9D\xA1\xE8\xAE\xB0\xE5\xBD\x95, Record 3",
       "/d/line 2/plot.txt: \xE7\xAC\xAC 3 \xE6\x9D\xA1\xE8\xAE\xB0\xE5\xBD\x95, Record 3"},
      {"Can't read the data file /d/line 2/plot.pfd.", "Can't read the data file /d/line 2/plot.txt."},
      // A line the copy does not have, and words that only end in "line".
      {"/d/line 2/plot.pfd, line 9: deadline 2", "/d/line 2/plot.txt, line 9: deadline 2"},
      // Texts that do not name the copy are left alone.
      {"Line 3 of the model file /d/line 2/plot.MAT", "Line 3 of the model file /d/line 2/plot.MAT"},
      {"Total size = 117, line 2", "Total size = 117, line 2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names.InUsersTerms(wxString::FromUTF8(c.said)).utf8_string(), c.shown) << c.said;
  // A default-constructed object has no copy to stand for and returns the text as it came, even
  // when it mentions a .pfd file and a line.
  EXPECT_EQ(ProfiledDataNames().InUsersTerms("line 2 of /d/plot.pfd"), "line 2 of /d/plot.pfd");
}

}  // namespace
}  // namespace marl
