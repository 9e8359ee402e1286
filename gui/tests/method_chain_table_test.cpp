// Every item of the Method menu, with each set of dialog options that changes
// its chain, run through the runner with the console programs this build made
// on the bundled example of its data family. A row whose programs are not all
// built is skipped, naming the missing ones, and runs once they are.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aas_dialog_rules.h"
#include "data_file_name.h"
#include "data_profiler.h"
#include "method_table.h"
#include "platform/text_encoding.h"
#include "runner_test_support.h"
#include "tests/support/path_agreement.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

// A run of one item: the record its dialog gives, the programs the chain
// must start in order and the reports it must leave beside the data (the
// endings that replace the data file's extension).
struct ChainRow {
  std::string name;
  int methodId = 0;
  std::string example;
  std::function<std::unique_ptr<Parameters>()> record;
  std::vector<std::string> programs;
  std::vector<std::string> reports;
};

void PrintTo(const ChainRow& row, std::ostream* os) { *os << row.name; }

// ---- Agronomy, animal and seed items: the dialog's controls, settled by its
// rules as on screen. '#' in an engine name stands for the item's MINQUE digit.

struct AasOptionSet {
  const char* name;
  void (*set)(AasDialogState&);
  std::vector<std::string> engines;
  std::vector<std::string> reports;
  bool heterosisItemsOnly = false;
  bool seedRowsItemsOnly = false;
};

void blockJackknife(AasDialogState& s) {
  s.blockEffect.value = 1;
  s.jackknifeKind.value = kJackknifeBlock;
}

const AasOptionSet kAasOptionSets[] = {
    {.name = "VarianceCovarianceCell", .set = [](AasDialogState&) {}, .engines = {"vcomp#C", "covcomp#C"},
     .reports = {".VAR", ".COV"}},
    {.name = "GeneratorOnly",
     .set = [](AasDialogState& s) { s.variance.value = s.covariance.value = 0; },
     .engines = {},
     .reports = {}},
    {.name = "BlockJackknifeLUP",
     .set =
         [](AasDialogState& s) {
           blockJackknife(s);
           s.predictionMethod.value = 1;
         },
     .engines = {"vcomp#R", "covcomp#R"},
     .reports = {".VAR", ".COV"}},
    {.name = "ConditionStepCellGroupsOfTwo",
     .set =
         [](AasDialogState& s) {
           s.condition.value = kConditionYes;
           s.conditionType.value = kConditionTypeStep;
           s.jackknifeNumber.value = 2;
         },
     .engines = {"condit#", "vcomp#C", "covcomp#C"},
     .reports = {".COS", ".VAR", ".COV"}},
    {.name = "ConditionFinalBlock",
     .set =
         [](AasDialogState& s) {
           blockJackknife(s);
           s.condition.value = kConditionYes;
           s.conditionType.value = kConditionTypeFinal;
         },
     .engines = {"condit#F", "vcomp#R", "covcomp#R"},
     .reports = {".COF", ".VAR", ".COV"}},
    {.name = "ContributionCell",
     .set = [](AasDialogState& s) { s.condition.value = kConditionContribution; },
     .engines = {"condit#F", "contrib#C"},
     .reports = {".COF", "C.VAR"}},
    {.name = "ContributionBlock",
     .set =
         [](AasDialogState& s) {
           blockJackknife(s);
           s.condition.value = kConditionContribution;
         },
     .engines = {"condit#F", "vcomp#R"},
     .reports = {".COF", ".VAR"}},
    {.name = "HeterosisCell",
     .set = [](AasDialogState& s) { s.heterosis.value = 1; },
     .engines = {"vcomp#C", "hetero#C", "covcomp#C"},
     .reports = {".VAR", ".PRE", ".COV"},
     .heterosisItemsOnly = true},
    {.name = "HeterosisBlockLUP",
     .set =
         [](AasDialogState& s) {
           blockJackknife(s);
           s.heterosis.value = 1;
           s.predictionMethod.value = 1;
         },
     .engines = {"vcomp#R", "hetero#R", "covcomp#R"},
     .reports = {".VAR", ".PRE", ".COV"},
     .heterosisItemsOnly = true},
    // The longest chains: the conditional data through every engine.
    {.name = "ConditionStepHeterosisCell",
     .set =
         [](AasDialogState& s) {
           s.condition.value = kConditionYes;
           s.heterosis.value = 1;
         },
     .engines = {"condit#", "vcomp#C", "hetero#C", "covcomp#C"},
     .reports = {".COS", ".VAR", ".PRE", ".COV"},
     .heterosisItemsOnly = true},
    {.name = "ConditionFinalHeterosisBlock",
     .set =
         [](AasDialogState& s) {
           blockJackknife(s);
           s.condition.value = kConditionYes;
           s.conditionType.value = kConditionTypeFinal;
           s.heterosis.value = 1;
         },
     .engines = {"condit#F", "vcomp#R", "hetero#R", "covcomp#R"},
     .reports = {".COF", ".VAR", ".PRE", ".COV"},
     .heterosisItemsOnly = true},
    {.name = "CorrelationWithAgronomy",
     .set =
         [](AasDialogState& s) {
           s.correlation.value = 1;
           s.seedTraits.value = 2;  // oil and protein; the lint yield is the plant's
         },
     .engines = {"seedagrocov"},
     .reports = {".COV"},
     .seedRowsItemsOnly = true},
};

// The example of each family; the seed items with a triploid endosperm read
// the triploid one.
std::string aasExample(const MethodRow& row) {
  switch (row.submenu) {
    case MethodSubmenu::Animal:
      return "animal.txt";
    case MethodSubmenu::Seed:
      return wxString(row.label).Contains("3n") ? "seed_triploid.txt" : "seed_diploid.txt";
    default:
      return "diallel.txt";
  }
}

std::string itemName(const MethodRow& row) {
  std::string name = wxString(row.label).utf8_string();
  std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
  return name;
}

void addAasRows(std::vector<ChainRow>& rows) {
  for (const MethodRow& item : MethodRows()) {
    if (item.kind != MethodKind::Aas) continue;
    const int kind = item.id - 129;
    for (const AasOptionSet& options : kAasOptionSets) {
      if (options.heterosisItemsOnly && !item.heterosis) continue;
      if (options.seedRowsItemsOnly && !item.seedRows) continue;
      ChainRow row{.name = itemName(item) + "_" + options.name, .methodId = item.id, .example = aasExample(item)};
      row.record = [kind, set = options.set] {
        AasDialogState state = InitialAasDialogState(kind);
        SettleAasDialog(state);
        set(state);
        SettleAasDialog(state);
        return std::unique_ptr<Parameters>(MakeAasParameters(state));
      };
      row.programs.push_back(item.generator);
      for (std::string engine : options.engines) {
        if (const auto at = engine.find('#'); at != std::string::npos) engine[at] = item.engines->digit;
        row.programs.push_back(engine);
      }
      row.reports = {".MAT", ".DAT"};
      row.reports.insert(row.reports.end(), options.reports.begin(), options.reports.end());
      rows.push_back(std::move(row));
    }
  }
}

// ---- Regional trials: Test and Treat with their contrasts and weights.

// Contrasts over the example's varieties: the check (variety 1) against the
// rest, and the second against the third.
ContrastMatrix trialContrasts(int varieties) {
  std::vector<int> checkAgainstRest(varieties, -1);
  checkAgainstRest[0] = 1;
  std::vector<int> secondAgainstThird(varieties, 0);
  secondAgainstThird[1] = 1;
  secondAgainstThird[2] = -1;
  return {checkAgainstRest, secondAgainstThird};
}

// A regional-trial item: the Test and TestR items read the Test example, the
// Treat and TreatR items the Treat one.
struct TrialItem {
  const char* name;
  int id;
  int kind;  // 1 Test, 2 Treat
  const char* example;
  const char* generator;
  int varieties;
};

void addTrialRows(std::vector<ChainRow>& rows) {
  const TrialItem items[] = {{"Test", 150, 1, "trial_test.txt", "trialgen_test", 6},
                             {"Treat", 151, 2, "trial_treat.txt", "trialgen_treat", 5}};
  for (const TrialItem& item : items) {
    auto record = [item](bool singular, bool multiple, bool ck, int contrasts) {
      return [=] {
        auto r = std::make_unique<RegTrialParameters>();
        r->kind = item.kind;
        r->varietyCount = item.varieties;
        r->singularTrait = singular;
        r->multipleTraits = multiple;
        r->ckTransformation = ck;
        ContrastMatrix all = trialContrasts(item.varieties);
        all.resize(contrasts);
        r->singleContrasts = r->multiContrasts = all;
        r->weights = {0.7f, 0.3f};
        return std::unique_ptr<Parameters>(std::move(r));
      };
    };
    const std::string name = item.name;
    rows.push_back({name + "_GeneratorOnly", item.id, item.example, record(false, false, false, 2), {item.generator},
                    {".MAT", ".DAT"}});
    rows.push_back({name + "_SingularTraitContrasts", item.id, item.example, record(true, false, false, 2),
                    {item.generator, "trial_multi"}, {".MAT", ".DAT", ".VAR"}});
    rows.push_back({name + "_SingularTraitNoContrast", item.id, item.example, record(true, false, false, 0),
                    {item.generator, "trial_multi"}, {".MAT", ".DAT", ".VAR"}});
    rows.push_back({name + "_MultipleTraitsWeightsCK", item.id, item.example, record(true, true, true, 2),
                    {item.generator, "trial_multi", "trial_weighted"}, {".MAT", ".DAT", ".VAR", ".COV"}});
  }
}

// ---- Regional trials, random models.

void addTrialRRows(std::vector<ChainRow>& rows) {
  const TrialItem items[] = {{"TestR", 154, 1, "trial_test.txt", "trialgen_rtest", 6},
                             {"TreatR", 155, 2, "trial_treat.txt", "trialgen_rtreat", 5}};
  for (const TrialItem& item : items) {
    auto record = [item](bool variance, bool covariance, int genotype, int prediction, int jackknife) {
      return [=] {
        auto r = std::make_unique<RegTrialR_Parameters>();
        r->kind = item.kind;
        r->variance = variance;
        r->covariance = covariance;
        r->genotype = genotype;
        r->predictionMethod = prediction;
        r->jackknifeNumber = jackknife;
        return std::unique_ptr<Parameters>(std::move(r));
      };
    };
    const std::string name = item.name;
    const std::string generator = item.generator;
    rows.push_back({name + "_GeneratorOnly", item.id, item.example, record(false, false, 1, 1, 1), {generator},
                    {".MAT", ".DAT"}});
    rows.push_back({name + "_VarianceGenotypeFixedLUP", item.id, item.example, record(true, false, 1, 1, 1),
                    {generator, "trialr_varcomp1C"}, {".MAT", ".DAT", ".VFR"}});
    rows.push_back({name + "_VarianceCovarianceGenotypeFixed", item.id, item.example, record(true, true, 1, 1, 3),
                    {generator, "trialr_varcomp1C", "trialr_covcomp1C"}, {".MAT", ".DAT", ".VFR", ".CFR"}});
    rows.push_back({name + "_VarianceCovarianceGenotypeRandomAUP", item.id, item.example,
                    record(true, true, 0, 0, 2),
                    {generator, "trialr_varcomp1C", "trialr_covcomp1C"}, {".MAT", ".DAT", ".VRR", ".CRR"}});
  }
}

// ---- QTL Data.

void addQtlRows(std::vector<ChainRow>& rows) {
  auto record = [](bool geVar, bool step, bool final) {
    return [=] {
      auto r = std::make_unique<QTLParameters>();
      r->environmentEffect = r->blockEffect = true;
      r->geVar = geVar;
      r->conditionStepOn = step;
      r->conditionFinal = final;
      return std::unique_ptr<Parameters>(std::move(r));
    };
  };
  const char* example = "qtl_lines.txt";
  rows.push_back({"QTLData_GeneratorOnly", 157, example, record(false, false, false), {"qtl"}, {".MAT", ".QTL"}});
  rows.push_back({"QTLData_GeVar", 157, example, record(true, false, false), {"qtl", "locusgxe"},
                  {".MAT", ".QTL", ".Pre"}});
  rows.push_back({"QTLData_ConditionStep", 157, example, record(false, true, false), {"qtl", "locuscond1"},
                  {".MAT", ".QTL", ".COS"}});
  rows.push_back({"QTLData_ConditionFinal", 157, example, record(false, false, true), {"qtl", "locuscond1F"},
                  {".MAT", ".QTL", ".COF"}});
  rows.push_back({"QTLData_GeVarConditionStepAndFinal", 157, example, record(true, true, true),
                  {"qtl", "locusgxe", "locuscond1", "locuscond1F"}, {".MAT", ".QTL", ".Pre", ".COS", ".COF"}});
}

std::vector<ChainRow> allRows() {
  std::vector<ChainRow> rows;
  addAasRows(rows);
  addTrialRows(rows);
  addTrialRRows(rows);
  addQtlRows(rows);
  return rows;
}

// The first number printed as infinite or not a number ("inf", "-nan",
// "Infinity", any case) in `text`, or empty: a word of its own, so that
// "Information" does not count.
std::string notFiniteNumber(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  const auto letter = [&](std::size_t at) {
    return at < text.size() && std::isalpha(static_cast<unsigned char>(text[at]));
  };
  for (const std::string word : {"infinity", "inf", "nan"})
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
      if ((at == 0 || !letter(at - 1)) && !letter(at + word.size())) return text.substr(at, word.size());
  return {};
}

TEST(NotFiniteNumber, FindsWholeWordsOnly) {
  EXPECT_EQ(notFiniteNumber("(1): A Var, -nan, 0.1"), "nan");
  EXPECT_EQ(notFiniteNumber("Vp,\tINF\n"), "inf");
  EXPECT_EQ(notFiniteNumber("x=Infinity"), "infinity");
  EXPECT_EQ(notFiniteNumber("Information on Inflorescence, nano, Financial"), "");
}

// Copies the built programs into `modelExec`, so that their scratch files
// stay out of the build; the names of those not built.
std::vector<std::string> installPrograms(const ChainRow& row, const std::string& modelExec) {
  std::vector<std::string> missing;
  fs::create_directories(modelExec);
  for (const std::string& name : row.programs) {
    const fs::path built = test::modelExecProgram(name);
    if (!fs::exists(built))
      missing.push_back(name);
    else if (!fs::exists(fs::path(modelExec) / name))
      fs::copy_file(built, fs::path(modelExec) / name);
  }
  return missing;
}

std::string missingNames(const std::vector<std::string>& missing) {
  std::string names;
  for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
  return names;
}

// One run of the row's chain through the runner on `dataText` (the text of
// its example, or another of the same form) in `folder`, programs in its
// "ModelExec": the observer of the run, the profiler of the data and the
// run's console lines.
struct ChainRun {
  DataFileName dataFileName;  // its temporaries (the UTF-8 summary) go with it
  test::RecordingObserver observer;
  std::unique_ptr<DataProfiler> profiler;
  std::string output;
};

void runChain(const ChainRow& row, const std::string& folder, const std::string& dataText, ChainRun& run,
              const std::function<void(Parameters&)>& adjust = nullptr) {
  const std::string data = (fs::path(folder) / row.example).string();
  test::writeFile(data, dataText);
  DataFileName& dataFileName = run.dataFileName;
  dataFileName = wxFileName(wxString::FromUTF8(data));
  // The examples are plain ASCII, so each serves as its own UTF-8 copy.
  run.profiler = CreateDataProfiler(row.methodId);
  ASSERT_NE(run.profiler, nullptr);
  run.profiler->Profile(wxString::FromUTF8(data), dataFileName.GetProfiledPath());

  std::unique_ptr<Parameters> record = row.record();
  record->dataFileName = &dataFileName;
  record->workFolder = wxString::FromUTF8((fs::path(folder) / "ModelExec").string());
  record->recordCount = static_cast<unsigned>(run.profiler->recordCount);
  record->discardedCount = static_cast<unsigned>(run.profiler->discardedCount);
  if (adjust) adjust(*record);

  Model* model = CreateModel(row.methodId);
  ASSERT_NE(model, nullptr);
  model->AddObserver(&run.observer);
  model->SetParameters(std::move(record));
  model->Start();
  ASSERT_TRUE(test::runEventLoopUntil([&] { return run.observer.Destroyed(); }, 280000)) << "the run did not end";
  for (const wxString& line : run.observer.Lines()) run.output += line.utf8_string() + "\n";
  ASSERT_EQ(run.observer.EndState(), ModelState::Finished) << run.observer.ErrorMessage() << "\n" << run.output;
}

std::string exampleText(const ChainRow& row) {
  return test::readFile((fs::path(MARL_SOURCE_DIR) / "examples" / row.example).string());
}

class MethodChainTest : public ::testing::TestWithParam<ChainRow> {
 protected:
  std::string stem() const { return fs::path(GetParam().example).stem().string(); }

  test::TempDir root;
  const std::string modelExec = root.file("ModelExec");
};

TEST_P(MethodChainTest, RunsTheRealProgramsOnTheExample) {
  const ChainRow& row = GetParam();
  if (const std::vector<std::string> missing = installPrograms(row, modelExec); !missing.empty())
    GTEST_SKIP() << "not built yet: " << missingNames(missing);
  const std::size_t logStart = test::runnerApp().logLines.size();
  ChainRun run;
  runChain(row, root.path(), exampleText(row), run);
  if (HasFatalFailure()) return;
  const std::unique_ptr<DataProfiler>& profiler = run.profiler;
  const std::string& output = run.output;

  // The chain the item builds, program by program.
  std::vector<std::string> started;
  const std::vector<wxString>& log = test::runnerApp().logLines;
  for (std::size_t i = logStart; i < log.size(); ++i)
    if (log[i].StartsWith("Execute: ")) started.push_back(log[i].utf8_string().substr(9, log[i].find(' ', 9) - 9));
  std::vector<std::string> expected = row.programs;
  if (row.methodId == 157) expected[0] = "QTL";  // the generator is started under that name
  EXPECT_EQ(started, expected);

  // The run summary the report window shows.
  const int discarded = profiler->discardedCount;
  EXPECT_EQ(test::readFile(root.file(stem() + ".marl.utf8")),
            "This file is generated as: " + root.file(stem() + ".marl") + "\r\n\r\nThere are " +
                std::to_string(profiler->recordCount) + " records in the data file, " + std::to_string(discarded) +
                (discarded == 1 ? " of which is discarded." : " of which are discarded.") + "\r\n\r\n");

  for (const std::string& ending : row.reports)
    EXPECT_TRUE(test::fileExists(root.file(stem() + ending))) << stem() + ending << " was not written\n" << output;
  // Every file the chain left beside the data: not empty, and no number in a
  // text file printed as inf or nan.
  for (const fs::directory_entry& entry : fs::directory_iterator(root.path())) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    // The log of dropped singular values is empty when none was dropped.
    if (name != "latent.marl") {
      EXPECT_GT(entry.file_size(), 0u) << name;
    }
    if (entry.path().extension() == ".DAT") continue;  // binary floats
    EXPECT_EQ(notFiniteNumber(test::readFile(entry.path().string())), "") << name;
  }
}
// ---- The files of every chain against those the programs wrote when they
// were checked.

// The fixtures: every file a chain leaves beside the data and in its
// working folder, as the programs wrote them on the dense path with the
// folder's path, the dates and the times masked (the numbers were checked
// once against independent computations: tests/chains/fixture_check_test.cpp).
// MARL_RECORD_CHAIN_FIXTURES=1 writes them anew from the programs under
// test (MARL_TEST_PROGRAMS names another build's).
const fs::path kFixtures = fs::path(MARL_SOURCE_DIR) / "tests" / "chains" / "fixtures";

// `text` with every number that follows `prefix` (digits and points) put as "T".
void maskNumberAfter(std::string& text, const std::string& prefix) {
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
    at += prefix.size();
    std::size_t end = at;
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
    text.replace(at, end - at, "T");
  }
}

// `text` with the rest of every line that follows `prefix` put as "D".
void maskLineAfter(std::string& text, const std::string& prefix) {
  for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at)) {
    at += prefix.size();
    const std::size_t end = text.find('\n', at);
    text.replace(at, (end == std::string::npos ? text.size() : end) - at, "D");
  }
}

// A file as the fixtures keep it: the run's folder as "DIR"; the date and
// the hours of the report heads and time lines (English, and Chinese in
// both encodings) masked.
std::string masked(std::string text, const std::string& folder) {
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
    text.replace(at, folder.size(), "DIR");
  maskLineAfter(text, "Date and Time for Analysis: ");
  maskNumberAfter(text, "Time Used (Hour) = ");
  for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Gbk}) {
    maskLineAfter(text, encodeText("分析日期和时间: ", encoding));
    maskNumberAfter(text, encodeText("电脑运行时间为", encoding));
    maskNumberAfter(text, encodeText("运算时间 (小时) = ", encoding));
  }
  return text;
}

// Every file a run of `row` left in `folder` (but the example it read) and
// in its working folder (but the programs), by relative path, masked.
std::map<std::string, std::string> chainFiles(const ChainRow& row, const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const std::string sub : {"", "ModelExec/"})
    for (const fs::directory_entry& entry : fs::directory_iterator(folder + "/" + sub)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || (sub.empty() && name == row.example)) continue;
      if (std::find(row.programs.begin(), row.programs.end(), name) != row.programs.end()) continue;
      files[sub + name] = masked(test::readFile(entry.path().string()), folder);
    }
  return files;
}

std::map<std::string, std::string> fixtureFiles(const ChainRow& row) {
  std::map<std::string, std::string> files;
  const fs::path dir = kFixtures / row.name;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).generic_string()] = test::readFile(entry.path().string());
  return files;
}

void recordFixture(const ChainRow& row, const std::map<std::string, std::string>& files) {
  const fs::path dir = kFixtures / row.name;
  fs::remove_all(dir);
  for (const auto& [name, bytes] : files) {
    fs::create_directories((dir / name).parent_path());
    test::writeFile((dir / name).string(), bytes);
  }
}

// Where two files first differ: the line (1-based) and both lines.
std::string firstDifference(const std::string& expected, const std::string& actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  const std::size_t lineStart = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
  const auto lineOf = [&](const std::string& text) { return text.substr(from, text.find('\n', from) - from); };
  return "byte " + std::to_string(at) + ", line " + std::to_string(std::count(expected.begin(), expected.begin() + from, '\n') + 1) +
         ":\n  fixture: " + lineOf(expected) + "\n  run:     " + lineOf(actual);
}

// The chain on the dense path (MARL_DENSE=1), on one thread and on several,
// leaves every file of its fixture byte for byte, and no other file.
TEST_P(MethodChainTest, LeavesTheFilesOfItsFixture) {
  const ChainRow& row = GetParam();
  const bool record = std::getenv("MARL_RECORD_CHAIN_FIXTURES") != nullptr;
  const test::ScopedEnvironment dense("MARL_DENSE", "1");
  const std::string several = std::to_string(std::max(4u, std::thread::hardware_concurrency()));
  for (const std::string& threads : {std::string("1"), several}) {
    SCOPED_TRACE("MARL_THREADS=" + threads);
    const test::ScopedEnvironment threadCount("MARL_THREADS", threads.c_str());
    test::TempDir folder;
    if (const std::vector<std::string> missing = installPrograms(row, folder.file("ModelExec")); !missing.empty())
      GTEST_SKIP() << "not built yet: " << missingNames(missing);
    ChainRun run;
    runChain(row, folder.path(), exampleText(row), run);
    if (HasFatalFailure()) return;
    const std::map<std::string, std::string> files = chainFiles(row, folder.path());
    if (record) {
      recordFixture(row, files);
      return;
    }
    const std::map<std::string, std::string> fixture = fixtureFiles(row);
    ASSERT_FALSE(fixture.empty()) << "no fixture in " << (kFixtures / row.name).string();
    for (const auto& [name, bytes] : fixture) {
      const auto found = files.find(name);
      if (found == files.end())
        ADD_FAILURE() << name << " was not written";
      else if (found->second != bytes)
        ADD_FAILURE() << name << " differs from its fixture at " << firstDifference(bytes, found->second);
    }
    for (const auto& [name, bytes] : files)
      EXPECT_TRUE(fixture.count(name)) << name << " was written, but the fixture has no such file";
  }
}

// ---- The level space against the dense path (optimised builds only: the
// four runs of every chain on the enlarged examples take a quarter of an
// hour under the sanitizers, and the numbers are the same).
#ifdef NDEBUG

// The example with `copies` more copies of its records after its own, in
// environments (or years) numbered on from its last, every trait value
// scaled by 1 + 0.03 z (z standard normal) and printed with its own
// decimals; a missing value (".") and the QTL table's ";" stay.
std::string enlargedExample(const std::string& example, const std::string& text, int copies) {
  // The environment's column (0-based) and the design columns before the traits.
  const bool trial = example.rfind("trial_", 0) == 0;
  const int environment = trial ? 1 : 0;
  const int design = example == "qtl_lines.txt" ? 3 : example == "animal.txt" ? 6 : example == "trial_test.txt" ? 4 : 5;
  std::istringstream in(text);
  std::string title;
  std::getline(in, title);
  std::vector<std::vector<std::string>> records;
  int environments = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> record;
    for (std::string word; words >> word;) record.push_back(word);
    if (record.empty()) continue;
    environments = std::max(environments, std::stoi(record[static_cast<std::size_t>(environment)]));
    records.push_back(record);
  }
  std::mt19937 random(20260218);
  std::normal_distribution<double> normal;
  std::string out = title + "\n";
  for (int copy = 0; copy <= copies; ++copy)
    for (const std::vector<std::string>& record : records) {
      std::string line;
      for (std::size_t k = 0; k < record.size(); ++k) {
        std::string word = record[k];
        if (copy > 0 && static_cast<int>(k) == environment) {
          word = std::to_string(std::stoi(word) + copy * environments);
        } else if (copy > 0 && static_cast<int>(k) >= design && word != "." && word != ";") {
          const std::size_t dot = word.find('.');
          const int decimals = dot == std::string::npos ? 0 : static_cast<int>(word.size() - dot - 1);
          char buffer[64];
          std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::stod(word) * (1.0 + 0.03 * normal(random)));
          word = buffer;
        }
        line += (k ? " " : "") + word;
      }
      out += line + "\n";
    }
  return out;
}

// Rows whose numbers single precision does not determine on either path:
// both paths run them and write the same files, whose numbers are not
// compared. Measured with the rounding probes: moving each MINQUE entry by
// 2^-15 of itself moves their per-sample estimates by 0.3% and more, and
// their jackknife statistics across the clipping of correlations at +-1,
// of variances at 0 and of the pseudo-inverse's threshold.
struct IndeterminateRows {
  const char* prefix;
  const char* reason;
};
const IndeterminateRows kIndeterminate[] = {
    {"SexM_", "a singular MINQUE matrix: the maternal terms confound, and the pseudo-inverse keeps or drops rounding "
              "noise above the program's threshold"},
    {"GoCGm3n_", "19 components of the triploid seed model, nearly confounded on this example"},
    {"GoGeGm_", "15 components of the seed model, nearly confounded on this example"},
    {"TreatR_VarianceCovarianceGenotypeRandomAUP", "predictions of two locations scaled by AUP over one degree of freedom"},
};

const char* indeterminate(const std::string& row) {
  for (const IndeterminateRows& rows : kIndeterminate)
    if (row.rfind(rows.prefix, 0) == 0) return rows.reason;
  return nullptr;
}

// The chain on the example with three more copies of its records, on the
// dense n x n path (MARL_DENSE=1) and on the level space: every file left
// beside the data and every estimate, prediction and row file left in the
// working folder agree to single-precision tolerance, measured for each
// number by two more level-space runs whose MINQUE matrices are moved by
// rounding probes (path_agreement.h). The cell jackknife takes about twelve
// groups. A fifth run, on the level space with one thread, leaves every file
// of the level-space run on several byte for byte.
TEST_P(MethodChainTest, TheLevelSpaceAgreesWithTheDensePath) {
  const ChainRow& row = GetParam();
  if (row.programs.size() < 2) GTEST_SKIP() << "no engine";
  const std::vector<std::string> folders{root.file("dense"), root.file("level"), root.file("probe1"), root.file("probe2"),
                                         root.file("level1")};
  const std::string several = std::to_string(std::max(4u, std::thread::hardware_concurrency()));
  for (const std::string& folder : folders)
    if (const std::vector<std::string> missing = installPrograms(row, folder + "/ModelExec"); !missing.empty())
      GTEST_SKIP() << "not built yet: " << missingNames(missing);
  const std::string data = enlargedExample(row.example, exampleText(row), 3);
  for (std::size_t run = 0; run < folders.size(); ++run) {
    const test::ScopedEnvironment path("MARL_DENSE", run == 0 ? "1" : "0");
    const test::ScopedEnvironment probe("MARL_ROUNDING_PROBE", run == 2 || run == 3 ? std::to_string(run - 1).c_str() : "");
    const test::ScopedEnvironment threads("MARL_THREADS", run == 4 ? "1" : several.c_str());
    ChainRun chain;
    runChain(row, folders[run], data, chain, [](Parameters& record) {
      const int groups = static_cast<int>(record.recordCount) / 12;
      if (auto* aas = dynamic_cast<AasParameters*>(&record); aas && aas->jackknifeKind == 1)
        aas->jackknifeNumber = std::max(aas->jackknifeNumber, groups);
      if (auto* trial = dynamic_cast<RegTrialR_Parameters*>(&record))
        trial->jackknifeNumber = std::max(trial->jackknifeNumber, groups);
    });
    if (HasFatalFailure()) return;
  }
  // A file of every run, the folder's path in it made alike.
  const auto file = [&](std::size_t run, const std::string& name) {
    std::string text = test::readFile(folders[run] + "/" + name);
    for (std::size_t at = text.find(folders[run]); at != std::string::npos; at = text.find(folders[run], at))
      text.replace(at, folders[run].size(), "DIR");
    return text;
  };
  int compared = 0;
  for (const std::string& sub : {std::string(), std::string("ModelExec/")})
    for (const fs::directory_entry& entry : fs::directory_iterator(folders[0] + "/" + sub)) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name == "log.txt") continue;
      if (std::find(row.programs.begin(), row.programs.end(), name) != row.programs.end()) continue;
      for (std::size_t run = 1; run < folders.size(); ++run)
        ASSERT_TRUE(fs::exists(folders[run] + "/" + sub + name)) << sub + name << " is missing on the level-space path";
      ++compared;
      const auto bytes = [&](std::size_t run) { return masked(test::readFile(folders[run] + "/" + sub + name), folders[run]); };
      EXPECT_TRUE(bytes(4) == bytes(1)) << sub + name << " differs on the level space with one thread";
      if (const char* reason = indeterminate(row.name)) {
        RecordProperty("numbers_not_compared", reason);
        continue;
      }
      const std::vector<std::string> probes{file(2, sub + name), file(3, sub + name)};
      const std::string extension = entry.path().extension().string();
      const bool text = sub.empty() ? extension != ".DAT" : extension == ".txt";
      EXPECT_EQ(text ? test::textDifference(file(0, sub + name), file(1, sub + name), probes)
                     : test::floatDifference(file(0, sub + name), file(1, sub + name), probes, 0),
                "")
          << sub + name;
    }
  EXPECT_GT(compared, 0);
}
#endif  // NDEBUG

INSTANTIATE_TEST_SUITE_P(Items, MethodChainTest, ::testing::ValuesIn(allRows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace marl
