// Chains of the Agronomy AD item run one after another through the runner in
// one "ModelExec" folder on two data sets of the same shape: each data set
// gets its own numbers, as in a folder of its own, whatever the earlier
// chain left there.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <vector>

#include "aas_model.h"
#include "data_file_name.h"
#include "data_profiler.h"
#include "runner_test_support.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kPrograms{"cropgen_ad", "vcomp1R", "hetero1R", "covcomp1R"};

// The bundled diallel, or the same design with the records of every block
// in reverse order and every trait value half as large again.
std::string diallel(bool other) {
  std::istringstream in(test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt"));
  std::string line, text;
  std::getline(in, line);
  text = line + "\n";
  std::vector<std::string> block;
  std::string blockKey;
  const auto flush = [&] {
    if (other) std::reverse(block.begin(), block.end());
    for (const std::string& record : block) text += record + "\n";
    block.clear();
  };
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string env, female, male, gen, blk;
    fields >> env >> female >> male >> gen >> blk;
    std::string record = env + " " + female + " " + male + " " + gen + " " + blk;
    for (double value; fields >> value;) record += " " + std::to_string(other ? 1.5 * value : value);
    if (env + blk != blockKey) flush();
    blockKey = env + blk;
    block.push_back(record);
  }
  flush();
  return text;
}

// A data set in a folder of its own, opened as the main frame opens it.
struct DataSet {
  explicit DataSet(bool other) {
    test::writeFile(root.file("diallel.txt"), diallel(other));
    name = wxFileName(wxString::FromUTF8(root.file("diallel.txt")));
    profiler.Profile(wxString::FromUTF8(root.file("diallel.txt")), name.GetProfiledPath());
  }
  std::string report(const char* extension) const {
    const std::string path = root.file(std::string("diallel") + extension);
    return test::fileExists(path) ? test::readFile(path) : std::string();
  }

  test::TempDir root;
  DataFileName name;
  AasDataProfiler profiler;
};

// A "ModelExec" folder with the programs this build made.
struct ModelExecFolder {
  bool Install() {
    fs::create_directories(path);
    for (const std::string& name : kPrograms) {
      const fs::path built = test::modelExecProgram(name);
      if (!fs::exists(built)) return false;
      fs::copy_file(built, fs::path(path) / name);
    }
    return true;
  }
  test::TempDir root;
  const std::string path = root.file("ModelExec");
};

// The chain's options: the block jackknife, with or without the variance,
// heterosis and covariance steps.
ModelState RunChain(const ModelExecFolder& exec, DataSet& data, bool variance, bool heterosis = true,
                    bool covariance = true) {
  auto record = std::make_unique<AasParameters>();
  record->dataFileName = &data.name;
  record->workFolder = wxString::FromUTF8(exec.path);
  record->recordCount = static_cast<unsigned>(data.profiler.recordCount);
  record->discardedCount = static_cast<unsigned>(data.profiler.discardedCount);
  record->blockEffect = true;
  record->jackknifeKind = 0;
  record->heterosis = heterosis;
  record->variance = variance;
  record->covariance = covariance;
  test::RecordingObserver observer;
  Model* model = CreateModel(131);  // Agronomy "AD"
  model->AddObserver(&observer);
  model->SetParameters(std::move(record));
  model->Start();
  EXPECT_TRUE(test::runEventLoopUntil([&] { return observer.Destroyed(); }, 240000));
  return observer.EndState();
}

// A report with its date and time and the data's folder blanked.
std::string comparable(const std::string& report, const DataSet& data) {
  static const std::regex date("(Date and Time for Analysis: ).*\n");
  static const std::regex hours("(= ?|为)[0-9]+\\.[0-9]+( ?\n| ?小时)");
  std::string text = std::regex_replace(std::regex_replace(report, date, "$1\n"), hours, "$1T$2");
  for (std::size_t at; (at = text.find(data.root.path())) != std::string::npos;) text.replace(at, data.root.path().size(), "DIR");
  return text;
}

// The reports of a chain equal those the same chain gives in a folder of its own.
struct OwnReports {
  std::map<std::pair<const DataSet*, bool>, std::map<std::string, std::string>> reports;  // by data set and variance step

  void Add(DataSet& data, bool variance) {
    ModelExecFolder alone;
    ASSERT_TRUE(alone.Install());
    ASSERT_EQ(RunChain(alone, data, variance), ModelState::Finished);
    for (const char* extension : {".PRE", ".COV"}) reports[{&data, variance}][extension] = comparable(data.report(extension), data);
  }
  void Expect(const DataSet& data, bool variance, const char* when) {
    const std::pair<const DataSet*, bool> key(&data, variance);
    for (const char* extension : {".PRE", ".COV"}) {
      const bool same = comparable(data.report(extension), data) == reports[key][extension];
      EXPECT_TRUE(same) << extension << " " << when << " is not the one of a folder of its own";
    }
  }
};

TEST(RepeatedChains, EachDataSetGetsItsOwnNumbersInOneModelExecFolder) {
  ModelExecFolder shared;
  if (!shared.Install()) GTEST_SKIP() << "a program of the chain is not built";
  DataSet first(false), second(true);
  // The heterosis engine prepares its own material when the variance step is
  // off, at its own sum widths: those reports are the other chain's own.
  OwnReports own;
  for (DataSet* data : {&first, &second})
    for (const bool variance : {true, false}) own.Add(*data, variance);
  const std::pair<const DataSet*, bool> firstWhole(&first, true), secondWhole(&second, true);
  ASSERT_TRUE(own.reports[firstWhole][".PRE"] != own.reports[secondWhole][".PRE"]);

  // In one folder: the first data set's variance step alone (its block
  // material stays in the folder), then the second's chain without the
  // variance step (its heterosis engine finds the first one's material),
  // then both whole chains.
  ASSERT_EQ(RunChain(shared, first, true, false, false), ModelState::Finished);
  ASSERT_EQ(RunChain(shared, second, false), ModelState::Finished);
  own.Expect(second, false, "after the other data set's variance step");
  ASSERT_EQ(RunChain(shared, second, true), ModelState::Finished);
  own.Expect(second, true, "after its own chain without the variance step");
  ASSERT_EQ(RunChain(shared, first, true), ModelState::Finished);
  own.Expect(first, true, "after the other data set's chain");

  // The covariance step alone cannot take the other data set's estimates: it
  // stops, and the earlier report stays.
  ASSERT_EQ(RunChain(shared, first, true, false, false), ModelState::Finished);
  const std::string earlier = second.report(".COV");
  EXPECT_EQ(RunChain(shared, second, false, false), ModelState::Error);
  EXPECT_TRUE(second.report(".COV") == earlier);
}

}  // namespace
}  // namespace marl
