// The agronomy, animal and seed chain as a function of the record: which
// programs run, in which order, and the eleven argument tokens.

#include <gtest/gtest.h>

#include <functional>

#include "aas_model.h"
#include "data_file_name.h"

namespace marl {
namespace {

// The programs a run starts when every program ends well.
std::vector<wxString> programSequence(const AasParameters& record, int kind) {
  const MethodRow* method = FindAasMethod(kind);
  if (!method) {
    // The function returns a value, so a fatal assertion cannot be used here; the failure is
    // recorded and the empty list ends the walk before the null method is read.
    ADD_FAILURE() << "no method of kind " << kind;
    return {};
  }
  std::vector<wxString> programs = {method->generator};
  ChainAction action = AasChainAfter(record, *method->engines, kAasAfterGenerator);
  // Each action names the step to ask about next, as a running model would do when a program ends.
  // With the defaults of kind 2 the walk adds vcomp1C, then covcomp1C, then meets Summary. The
  // guard ends a chain that loops: after ten engines the action is still Run, and the check below
  // fails instead of the test hanging.
  for (int guard = 0; action.kind == ChainAction::Kind::Run && guard < 10; ++guard) {
    programs.push_back(action.program);
    action = AasChainAfter(record, *method->engines, action.nextStep);
  }
  EXPECT_EQ(action.kind, ChainAction::Kind::Summary);
  return programs;
}

// One row of the table: a record, described by its changes, and what the chain must make of it.
// The text in what also becomes the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct ChainCase {
  const char* what;
  int kind;
  std::function<void(AasParameters&)> set;  // changes from an untouched dialog
  std::vector<wxString> programs;
  const char* analysed;  // the extension of token 10
};

// GoogleTest finds this by argument-dependent lookup and names the case in its messages; without
// it the bytes of the struct would be printed.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.what; }

// The programs' reading of a model's arguments.
AasChainArguments parsed(const ProgramArguments& arguments) {
  // The first entry takes the place of argv[0], so the real tokens start at index 1 as they do in
  // a started program.
  std::vector<std::string> values{"program"};
  for (const wxString& value : arguments.Values()) values.push_back(value.utf8_string());
  // The pointers lead into the strings of values, so they are taken only once that vector has
  // stopped growing; a later push_back could move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& value : values) argv.push_back(value.data());
  return parseAasChainArguments(static_cast<int>(argv.size()), argv.data(), kAasTokenCount, "too few");
}

class AasChainTest : public ::testing::TestWithParam<ChainCase> {};

// Checks two results of the same record, the programs started and the data file they analyse,
// because the two must agree: a conditional engine is of use only if the later programs read its
// output. Both checks are non-fatal, so a wrong program list does not hide a wrong path.
TEST_P(AasChainTest, ProgramsAndAnalysedData) {
  DataFileName dataFileName;
  dataFileName = wxFileName("/home/ana/trials/cotton.txt");
  AasParameters record;
  record.dataFileName = &dataFileName;
  // The record is fresh for every case, so a case depends on the defaults in parameters.h:
  // variance, covariance and the cell jackknife are on unless it changes them.
  GetParam().set(record);
  EXPECT_EQ(programSequence(record, GetParam().kind), GetParam().programs);
  EXPECT_EQ(parsed(AasArguments(record)).analysedPath, std::string("/home/ana/trials/cotton") + GetParam().analysed);
}

void untouched(AasParameters&) {}
void allOff(AasParameters& record) { record.variance = record.covariance = record.heterosis = false; }

INSTANTIATE_TEST_SUITE_P(
    Records, AasChainTest,
    ::testing::Values(
        ChainCase{"adDefaults", 2, untouched, {"cropgen_ad", "vcomp1C", "covcomp1C"}, ".pfd"},
        ChainCase{"everythingOff", 2, allOff, {"cropgen_ad"}, ".pfd"},
        ChainCase{"noConditionAllEnginesCell", 2, [](AasParameters& r) { r.heterosis = true; },
                  {"cropgen_ad", "vcomp1C", "hetero1C", "covcomp1C"}, ".pfd"},
        // What the dialog leaves of Contribution: Final, no heterosis, no covariance.
        ChainCase{"contributionCell", 2,
                  [](AasParameters& r) {
                    // Variance stays on by default, yet contrib1C runs in the place of vcomp1C.
                    // Covariance has to be cleared by hand, as it is on by default too.
                    r.condition = 2;
                    r.conditionType = 1;
                    r.covariance = false;
                  },
                  {"cropgen_ad", "condit1F", "contrib1C"}, ".COF"},
        ChainCase{"contributionBlockRunsTheBlockVarianceEngine", 2,
                  [](AasParameters& r) {
                    r.condition = 2;
                    r.conditionType = 1;
                    r.jackknifeKind = 0;
                    r.covariance = false;
                  },
                  {"cropgen_ad", "condit1F", "vcomp1R"}, ".COF"},
        ChainCase{"conditionByStep", 3,
                  [](AasParameters& r) {
                    // conditionType stays 0, hence condit1 without the F. The step number 3 shows
                    // in neither the program names nor the path; it travels only as an argument.
                    r.condition = 1;
                    r.conditionStep = 3;
                  },
                  {"cropgen_adaa", "condit1", "vcomp1C", "covcomp1C"}, ".COS"},
        ChainCase{"conditionAloneThenSummary", 1,
                  [](AasParameters& r) {
                    allOff(r);
                    r.condition = 1;
                    r.conditionType = 1;
                  },
                  {"cropgen_a", "condit1F"}, ".COF"},
        ChainCase{"correlationAloneWhateverElseIsSet", 15,
                  [](AasParameters& r) {
                    // Variance and covariance are still on by default, so four options are set
                    // that start no engine here. The condition still counts for the path, which
                    // ends in .COS.
                    r.correlationWithAgronomy = true;
                    r.condition = 1;
                    r.heterosis = true;
                  },
                  {"seedgen_diploid", "seedagrocov"}, ".COS"},
        ChainCase{"heterosisWithoutVarianceBlock", 15,
                  [](AasParameters& r) {
                    // Turning variance off skips only that engine; covariance, left at its
                    // default, still follows heterosis.
                    r.variance = false;
                    r.heterosis = true;
                    r.jackknifeKind = 0;
                  },
                  {"seedgen_diploid", "hetero0R", "covcomp0R"}, ".pfd"},
        ChainCase{"seedAdm3nUsesDigitOne", 13, untouched, {"seedgen_adm3n", "vcomp1C", "covcomp1C"}, ".pfd"},
        ChainCase{"seedGoGeUsesDigitZero", 14, untouched, {"seedgen_goge", "vcomp0C", "covcomp0C"}, ".pfd"},
        ChainCase{"seedConditionDigitZero", 16,
                  [](AasParameters& r) {
                    r.condition = 1;
                    r.jackknifeKind = 0;
                  },
                  {"seedgen_emb3n", "condit0", "vcomp0R", "covcomp0R"}, ".COS"},
        ChainCase{"contributionDigitZero", 18,
                  [](AasParameters& r) {
                    r.condition = 2;
                    r.conditionType = 1;
                    r.covariance = false;
                  },
                  {"seedgen_gogecgm", "condit0F", "contrib0C"}, ".COF"},
        ChainCase{"animalSexM", 10, untouched, {"herdgen_sexm", "vcomp1C", "covcomp1C"}, ".pfd"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(AasKinds, GeneratorsAndEngineDigits) {
  const std::vector<std::pair<int, const char*>> generators = {
      {1, "cropgen_a"},       {2, "cropgen_ad"},     {3, "cropgen_adaa"},    {4, "cropgen_adm"},
      {5, "cropgen_admp"},    {6, "cropgen_amc"},    {9, "herdgen_sex"},     {10, "herdgen_sexm"},
      {13, "seedgen_adm3n"},  {14, "seedgen_goge"},  {15, "seedgen_diploid"}, {16, "seedgen_emb3n"},
      {17, "seedgen_gogegm"}, {18, "seedgen_gogecgm"}, {7, ""},              {8, ""},
      {11, ""},               {12, ""}};
  for (const auto& [kind, generator] : generators) {
    const MethodRow* method = FindAasMethod(kind);
    EXPECT_EQ(method ? method->generator : "", std::string(generator)) << kind;
    // A kind without a method has no engines to look at, and going on would read through a null
    // pointer.
    if (!method) continue;
    // The MINQUE(0/1) engines serve kinds 12 and 14 to 19, MINQUE(1) the others.
    const bool minque01 = kind == 12 || (kind >= 14 && kind <= 19);
    EXPECT_EQ(method->engines->digit, minque01 ? '0' : '1') << kind;
    // Every program name of the family carries its digit.
    const AasEngines& e = *method->engines;
    // The chain picks its programs from these names, so one with the wrong digit would mix the two
    // engine families within a run.
    for (const char* program : {e.condition[0], e.condition[1], e.variance[0], e.variance[1], e.contribution,
                                e.heterosis[0], e.heterosis[1], e.covariance[0], e.covariance[1]})
      EXPECT_NE(std::string(program).find(e.digit), std::string::npos) << program;
  }
  // Kinds run from 1 to 18; these are the neighbours on either side.
  EXPECT_EQ(FindAasMethod(0), nullptr);
  EXPECT_EQ(FindAasMethod(19), nullptr);
}

// Nothing differs from Summary: a number that is no step must not end the run as if it had
// finished, while the last engines of both branches must lead to the summary.
TEST(AasChain, AnUnknownStepDoesNothing) {
  const AasParameters record;
  const AasEngines& engines = *FindAasMethod(2)->engines;
  EXPECT_EQ(AasChainAfter(record, engines, 6).kind, ChainAction::Kind::Nothing);
  EXPECT_EQ(AasChainAfter(record, engines, -1).kind, ChainAction::Kind::Nothing);
  EXPECT_EQ(AasChainAfter(record, engines, kAasAfterCovariance).kind, ChainAction::Kind::Summary);
  EXPECT_EQ(AasChainAfter(record, engines, kAasAfterSeedAgronomy).kind, ChainAction::Kind::Summary);
}

TEST(AasArguments, TheElevenTokens) {
  DataFileName dataFileName;
  dataFileName = wxFileName("/home/ana/trials/cotton.txt");
  AasParameters record;
  record.dataFileName = &dataFileName;
  // English, Block Effect, block jackknife 1, AUP, no seed traits, Condition Yes by step 1.
  record.blockEffect = true;
  record.jackknifeKind = 0;
  record.condition = 1;
  // ToString puts quotation marks around the paths, while Values, checked further down, holds them
  // bare.
  EXPECT_EQ(AasArguments(record).ToString(),
            "E \"/home/ana/trials/cotton.pfd\" 1 0 1 0 0 0 1 \"/home/ana/trials/cotton.COS\" "
            "\"/home/ana/trials/latent.marl\"");

  // Chinese; flags from any non-zero value; the numbers as they are; the step
  // is passed on with Condition No.
  record.language = 0;
  // The same record is changed on from here. Block effect and jackknife kind go from 1 0 to 0 1,
  // so exchanging these two neighbouring tokens would fail the test.
  record.blockEffect = false;
  record.jackknifeKind = 1;
  // The largest 32-bit int, which must come through without being clamped or reformatted.
  record.jackknifeNumber = 2147483647;
  record.predictionMethod = 1;
  record.seedTraits = 100;
  record.seedMaternalCov = true;
  record.condition = 0;
  // Without a condition the type must not matter: token 10 is the .pfd file again, not .COF.
  record.conditionType = 1;
  record.conditionStep = 5;
  EXPECT_EQ(AasArguments(record).Values(),
            (std::vector<wxString>{"C", "/home/ana/trials/cotton.pfd", "0", "1", "2147483647", "1", "100", "1", "5",
                                   "/home/ana/trials/cotton.pfd", "/home/ana/trials/latent.marl"}));
}

// The identifiers 130 to 147 map to the kinds 1 to 18 by subtracting 129, so 130 gives kind 1 and
// 147 gives kind 18.
TEST(CreateModel, AgronomyAnimalAndSeedIdentifiers) {
  for (int id = 130; id <= 147; ++id) {
    Model* model = CreateModel(id);
    auto* aas = dynamic_cast<AasModel*>(model);
    // Fatal, unlike the checks after it, because they read through the pointer.
    ASSERT_NE(aas, nullptr) << id;
    EXPECT_EQ(aas->GetKind(), id - 129);
    EXPECT_EQ(aas->GetState(), ModelState::New);
    delete model;
  }
  // 129 and 148 border the range on either side, so a bound that is off by one shows here.
  for (int id : {0, 128, 129, 148, 149, 152, 153, 156, 158}) EXPECT_EQ(CreateModel(id), nullptr) << id;
}

}  // namespace
}  // namespace marl
