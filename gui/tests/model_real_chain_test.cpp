// The agronomy AD chain on the bundled example, run through the runner with
// the console programs this build made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>

#include "aas_model.h"
#include "data_file_name.h"
#include "data_profiler.h"
#include "runner_test_support.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

// Runs the real programs on a private copy of the example: SetUp copies and profiles the data, a
// test installs programs, takes a record and calls Run, then checks the end state and the files
// left behind. SetUp creates ModelExec, which InstallPrograms copies into, and profiles the data,
// from which Record takes its counts. Records point at the fixture's dataFileName, so the fixture
// must outlive the model; Run waits for the model's destruction for that reason too.
class RealChainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(modelExec);
    fs::copy_file(fs::path(MARL_SOURCE_DIR) / "examples/diallel.txt", root.file("diallel.txt"));
    dataFileName = wxFileName(wxString::FromUTF8(root.file("diallel.txt")));
    // The example is plain ASCII, so it serves as its own UTF-8 copy.
    profiler.Profile(wxString::FromUTF8(root.file("diallel.txt")), dataFileName.GetProfiledPath());
  }

  // Copies the built programs into the run's own "ModelExec", so that their
  // scratch files stay out of the build; false when one is not built.
  bool InstallPrograms(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const fs::path built = fs::path(MARL_MODELEXEC_DIR) / name;
      // Stops at the first missing program, and those already copied stay, so a caller should not
      // go on to Run after false.
      if (!fs::exists(built)) return false;
      // copy_file keeps the permission bits, so the copy stays executable. It throws when the
      // target exists, so a name can be installed once per test.
      fs::copy_file(built, fs::path(modelExec) / name);
    }
    return true;
  }

  std::unique_ptr<AasParameters> Record() {
    auto record = std::make_unique<AasParameters>();
    record->dataFileName = &dataFileName;
    record->workFolder = wxString::FromUTF8(modelExec);
    record->recordCount = static_cast<unsigned>(profiler.recordCount);
    record->discardedCount = static_cast<unsigned>(profiler.discardedCount);
    return record;
  }

  void Run(std::unique_ptr<AasParameters> record) {
    Model* model = CreateModel(131);  // Agronomy "AD"
    model->AddObserver(&observer);
    model->SetParameters(std::move(record));
    model->Start();
    // ASSERT leaves only this helper; after a timeout the test body still goes on to its own
    // checks.
    ASSERT_TRUE(test::runEventLoopUntil([this] { return observer.Destroyed(); }, 240000));
  }

  void ExpectFinished() {
    EXPECT_EQ(observer.EndState(), ModelState::Finished) << observer.ErrorMessage();
    EXPECT_FALSE(observer.Lines().empty());
    EXPECT_EQ(test::readFile(root.file("diallel.marl.utf8")),
              "This file is generated as: " + root.file("diallel.marl") +
                  "\r\n\r\nThere are 40 records in the data file, 0 of which are discarded.\r\n\r\n");
  }

  test::TempDir root;
  // Must stay below root, whose path its initializer uses.
  const std::string modelExec = root.file("ModelExec");
  DataFileName dataFileName;
  AasDataProfiler profiler;
  test::RecordingObserver observer;
};

TEST_F(RealChainTest, GeneratorAlone) {
  ASSERT_TRUE(InstallPrograms({"cropgen_ad"}));
  auto record = Record();
  // Only the generator is installed here, so an engine that was started all the same would end the
  // run in an error.
  record->variance = record->covariance = false;
  Run(std::move(record));

  ExpectFinished();
  EXPECT_TRUE(test::fileExists(root.file("diallel.MAT")));
  EXPECT_TRUE(test::fileExists(root.file("diallel.DAT")));
}

// A report the engines wrote, with numbers and without inf or NaN.
void expectReportWithNumbers(const std::string& path) {
  ASSERT_TRUE(test::fileExists(path)) << path;
  std::string text = test::readFile(path);
  EXPECT_NE(text.find_first_of("0123456789"), std::string::npos) << path;
  // Lower case lets one search find "NaN" and "INF" too. The search is for substrings, so a report
  // word such as "information" would also fail. The unsigned char parameter keeps negative char
  // values out of tolower.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_EQ(text.find("nan"), std::string::npos) << path;
  EXPECT_EQ(text.find("inf"), std::string::npos) << path;
}

// The text in what becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
struct AdRun {
  const char* what;
  std::function<void(AasParameters&)> set;
};

void PrintTo(const AdRun& run, std::ostream* os) { *os << run.what; }

class AdChainTest : public RealChainTest, public ::testing::WithParamInterface<AdRun> {};

TEST_P(AdChainTest, RunsToTheEnd) {
  if (!InstallPrograms({"cropgen_ad", "vcomp1C", "covcomp1C"}))
    GTEST_SKIP() << "vcomp1C or covcomp1C is not built";
  auto record = Record();
  GetParam().set(*record);
  Run(std::move(record));

  ExpectFinished();
  expectReportWithNumbers(root.file("diallel.VAR"));
  expectReportWithNumbers(root.file("diallel.COV"));
  EXPECT_TRUE(test::fileExists(modelExec + "/MATKVX.var"));
}

INSTANTIATE_TEST_SUITE_P(
    Records, AdChainTest,
    ::testing::Values(AdRun{"dialogDefaults", [](AasParameters&) {}},
                      AdRun{"blockEffectGroupsOfFour",
                            [](AasParameters& r) {
                              // Only these two fields differ from the record the first case runs
                              // with.
                              r.blockEffect = true;
                              r.jackknifeNumber = 4;
                            }}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace marl
