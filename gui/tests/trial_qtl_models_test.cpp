// The regional-trial chains and the QTL chain as functions of the record
// (which programs run, in which order, with which tokens and standard input),
// and the update rules of their dialogs.

#include <gtest/gtest.h>

#include <functional>

#include "data_file_name.h"
#include "dialog_rules.h"
#include "qtl_model.h"
#include "trial_model.h"
#include "trial_r_model.h"

namespace marl {
namespace {

// The programs a run starts when every program ends well.
template <class Record>
std::vector<wxString> programSequence(const wxString& first, int firstStep, const Record& record,
                                      ChainAction (*after)(const Record&, int)) {
  // Follows the chain without starting a process: "after" is asked what comes after a step, and
  // the nextStep of its answer is the step asked about next. The result begins with the generator,
  // which the chain function itself does not name.
  std::vector<wxString> programs = {first};
  ChainAction action = after(record, firstStep);
  // The limit of ten turns keeps a chain that leads back to itself from hanging the test; such a
  // chain is still at Run when the loop ends and fails the check below.
  for (int guard = 0; action.kind == ChainAction::Kind::Run && guard < 10; ++guard) {
    programs.push_back(action.program);
    action = after(record, action.nextStep);
  }
  EXPECT_EQ(action.kind, ChainAction::Kind::Summary);
  return programs;
}

// argv of a program given the model's arguments.
struct ProgramArgv {
  // The pointers are taken in a second pass, once all strings are stored, because a growing vector
  // moves its strings and would leave earlier pointers dangling. Index 0 holds a program name, as
  // in a real argv, so the first token is at index 1.
  explicit ProgramArgv(const ProgramArguments& arguments) {
    values.push_back("program");
    for (const wxString& value : arguments.Values()) values.push_back(value.utf8_string());
    for (std::string& value : values) argv.push_back(value.data());
  }
  int argc() const { return static_cast<int>(argv.size()); }
  std::vector<std::string> values;
  std::vector<char*> argv;
};

// The file chosen ends in .txt, while the programs are expected to be given the .pfd path beside
// it.
const wxString kData = "/home/ana/trials/rice.txt";

// Each case starts from a default record and changes only what it names. The defaults show in the
// first rows: kind 1, and 1 for genotype, jackknife number and prediction method.
TEST(RegTrialRChain, ProgramsAndTokens) {
  struct Case {
    const char* what;
    std::function<void(RegTrialR_Parameters&)> set;
    std::vector<wxString> programs;
    std::vector<std::string> tokens3to5;
  };
  const Case cases[] = {
      {"TreatR, variance and covariance",
       [](RegTrialR_Parameters& r) { r.kind = 2, r.variance = true, r.covariance = true; },
       {"trialgen_rtreat", "trialr_varcomp1C", "trialr_covcomp1C"}, {"1", "1", "1"}},
      {"TestR, variance only", [](RegTrialR_Parameters& r) { r.variance = true; },
       {"trialgen_rtest", "trialr_varcomp1C"}, {"1", "1", "1"}},
      // The covariance step is reached only through the variance engine.
      {"variance off", [](RegTrialR_Parameters& r) { r.kind = 2, r.covariance = true; }, {"trialgen_rtreat"},
       {"1", "1", "1"}},
      {"fixed, jackknife 3, LUP",
       [](RegTrialR_Parameters& r) { r.genotype = 1, r.jackknifeNumber = 3, r.predictionMethod = 1; },
       {"trialgen_rtest"}, {"1", "3", "1"}},
      {"random, AUP", [](RegTrialR_Parameters& r) { r.genotype = 0, r.predictionMethod = 0; }, {"trialgen_rtest"},
       {"0", "1", "0"}},
      // An unselected choice (-1) is written as 1.
      {"no selection", [](RegTrialR_Parameters& r) { r.genotype = -1, r.predictionMethod = -1; }, {"trialgen_rtest"},
       {"1", "1", "1"}},
  };
  // The record stores only a pointer to this object, so it is declared outside the loop and
  // outlives every record.
  DataFileName dataFileName;
  dataFileName = wxFileName(kData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegTrialR_Parameters record;
    record.dataFileName = &dataFileName;
    c.set(record);
    EXPECT_EQ(programSequence<RegTrialR_Parameters>(RegTrialRGenerator(record.kind), kTrialRAfterGenerator, record,
                                                    RegTrialRChainAfter),
              c.programs);
    const ProgramArguments arguments = RegTrialRArguments(record);
    EXPECT_EQ(arguments.Values().size(), 5u);
    ProgramArgv argv(arguments);
    // The tokens are read back with the parser for chain arguments, so that writer and reader are
    // held to one order.
    const TrialRChainArguments parsed = parseTrialRChainArguments(argv.argc(), argv.argv.data(), kTrialRTokenCount, "-");
    EXPECT_EQ(parsed.language, "E");
    EXPECT_EQ(parsed.dataPath, "/home/ana/trials/rice.pfd");
    // Indexes 3 to 5 follow the program name, the language and the data path: genotype, jackknife
    // number, prediction method.
    EXPECT_EQ((std::vector<std::string>{argv.values[3], argv.values[4], argv.values[5]}), c.tokens3to5);
  }
  RegTrialR_Parameters chinese;
  chinese.dataFileName = &dataFileName;
  // Language 0 is written as C, where the default record above gives E.
  chinese.language = 0;
  EXPECT_EQ(RegTrialRArguments(chinese).ToString(), "C \"/home/ana/trials/rice.pfd\" 1 1 1");
}

// The three optional programs keep a fixed order, and each can be left out without stopping those
// after it: "ge and final" goes from locusgxe straight to locuscond1F.
TEST(QtlChain, ProgramsAndTokens) {
  struct Case {
    const char* what;
    std::function<void(QTLParameters&)> set;
    std::vector<wxString> programs;
  };
  const Case cases[] = {
      {"all three", [](QTLParameters& r) { r.geVar = r.conditionStepOn = r.conditionFinal = true; },
       {"QTL", "locusgxe", "locuscond1", "locuscond1F"}},
      {"final only", [](QTLParameters& r) { r.conditionFinal = true; }, {"QTL", "locuscond1F"}},
      {"step only", [](QTLParameters& r) { r.conditionStepOn = true; }, {"QTL", "locuscond1"}},
      {"ge and final", [](QTLParameters& r) { r.geVar = r.conditionFinal = true; }, {"QTL", "locusgxe", "locuscond1F"}},
      {"none", [](QTLParameters&) {}, {"QTL"}},
  };
  DataFileName dataFileName;
  dataFileName = wxFileName(kData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTLParameters record;
    record.dataFileName = &dataFileName;
    c.set(record);
    EXPECT_EQ(programSequence<QTLParameters>(kQtlGenerator, kQtlAfterGenerator, record, QtlChainAfter), c.programs);
  }
  // The spin's value goes with the arguments even with "Condition Step" off.
  QTLParameters record;
  record.dataFileName = &dataFileName;
  record.environmentEffect = true;
  record.conditionStep = 4;
  const ProgramArguments arguments = QTLArguments(record);
  // After the language and the path come the environment effect (1), the block effect (0) and the
  // step (4).
  EXPECT_EQ(arguments.ToString(), "E \"/home/ana/trials/rice.pfd\" 1 0 4");
  ProgramArgv argv(arguments);
  const QtlChainArguments parsed = parseQtlChainArguments(argv.argc(), argv.argv.data(), kQtlTokenCount, "-");
  EXPECT_EQ(parsed.environmentEffect, 1);
  EXPECT_EQ(parsed.blockEffect, 0);
  EXPECT_EQ(parsed.conditionStep, 4);
}

// The rules are plain functions from the state of one control to that of another, so they are
// checked here without a window. In these triples the second field is the enabled state and the
// third the value.
TEST(TrialQtlDialogRules, CheckFollowsPrerequisiteAndTheSpinFollowsConditionStep) {
  const AasControl on{true, true, 1}, off{true, true, 0};
  // Covariance: enabled with Variance and kept; cleared and disabled without.
  EXPECT_EQ(CheckFollowsPrerequisite(on, {true, false, 0}), (AasControl{true, true, 0}));
  // A control that already fits its prerequisite comes back unchanged, so running the rule again
  // at each idle time does not undo the user's check.
  EXPECT_EQ(CheckFollowsPrerequisite(on, {true, true, 1}), (AasControl{true, true, 1}));
  EXPECT_EQ(CheckFollowsPrerequisite(off, {true, true, 1}), (AasControl{true, false, 0}));
  // The step spin control: enabled exactly with Condition Step, its value kept.
  EXPECT_EQ(StepFollowsConditionStep(on, {true, false, 4}), (AasControl{true, true, 4}));
  // The 4 survives, whereas the rule for check boxes puts 0 when the prerequisite is off.
  EXPECT_EQ(StepFollowsConditionStep(off, {true, true, 4}), (AasControl{true, false, 4}));
}

// The input is one number a line, each ended by \r\n: weights first with six decimals, then the
// contrasts row by row as integers. Two weights and one contrast over 3 varieties make 2 + 1 x 3 =
// 5 lines.
TEST(RegTrialInput, ContrastsAndWeightsAsTheEnginesReadThem) {
  // Two traits weighted 0.6 and 0.4, one contrast 1, 0, -1 over varieties 1-3.
  EXPECT_EQ(TraitWeightInput({0.6f, 0.4f}, {{1, 0, -1}}, 3), "0.600000\r\n0.400000\r\n1\r\n0\r\n-1\r\n");
  // No contrast: the weights only.
  EXPECT_EQ(TraitWeightInput({1.0f, -0.5f}, {}, 3), "1.000000\r\n-0.500000\r\n");
  EXPECT_EQ(ContrastMatrixInput({}, 3), "");
  // Varieties 1, 2 and 5: five lines per contrast, 3 and 4 holding 0.
  EXPECT_EQ(ContrastMatrixInput({{1, -1, 0, 0, 0}, {0, 1, 0, 0, -1}}, 5),
            "1\r\n-1\r\n0\r\n0\r\n0\r\n0\r\n1\r\n0\r\n0\r\n-1\r\n");
}

// One record is changed step by step through the whole test, so each block depends on the flags
// set by those before it.
TEST(RegTrialChain, ProgramsTokensAndInputs) {
  DataFileName dataFileName;
  dataFileName = wxFileName(kData);
  RegTrialParameters record;
  record.dataFileName = &dataFileName;
  record.kind = 2;
  record.varietyCount = 3;
  record.singleContrasts = {{1, 0, -1}};
  record.multiContrasts = {{0, 1, -1}};
  record.weights = {0.6f, 0.4f};
  EXPECT_EQ(RegTrialGenerator(record.kind), std::string("trialgen_treat"));
  EXPECT_EQ(RegTrialGenerator(1), std::string("trialgen_test"));
  // The last two tokens are the CK transformation, still off, and the number of contrasts, 1.
  EXPECT_EQ(RegTrialArguments(record).ToString(), "E \"/home/ana/trials/rice.pfd\" 0 1");

  // "Singular Trait" off: the summary at once, even with "Multiple Traits".
  record.multipleTraits = true;
  EXPECT_EQ(RegTrialChainAfter(record, kTrialAfterGenerator).action.kind, ChainAction::Kind::Summary);

  record.singularTrait = true;
  record.multipleTraits = false;
  // With only the singular trait on, the first engine gets the single contrasts without weights,
  // and the summary follows it.
  TrialChainAction multi = RegTrialChainAfter(record, kTrialAfterGenerator);
  EXPECT_EQ(multi.action.program, "trial_multi");
  EXPECT_EQ(multi.input, "1\r\n0\r\n-1\r\n");
  EXPECT_EQ(RegTrialChainAfter(record, multi.action.nextStep).action.kind, ChainAction::Kind::Summary);

  record.multipleTraits = true;
  record.ckTransformation = true;
  // The inner call gives the step number of trial_multi; the outer one asks what comes after it,
  // which is the weighted engine now that multiple traits are on.
  TrialChainAction weighted = RegTrialChainAfter(record, RegTrialChainAfter(record, kTrialAfterGenerator).action.nextStep);
  EXPECT_EQ(weighted.action.program, "trial_weighted");
  // The two weights come first, then the entries of multiContrasts (0, 1, -1), not those of
  // singleContrasts that trial_multi was given.
  EXPECT_EQ(weighted.input, "0.600000\r\n0.400000\r\n0\r\n1\r\n-1\r\n");
  EXPECT_EQ(RegTrialChainAfter(record, weighted.action.nextStep).action.kind, ChainAction::Kind::Summary);
  ProgramArgv argv(RegTrialArguments(record));
  const TrialChainArguments parsed = parseTrialChainArguments(argv.argc(), argv.argv.data(), kTrialTokenCount, "-");
  // The flag was switched on after the first look at the arguments, so the token now reads 1 in
  // place of 0.
  EXPECT_EQ(parsed.ckTransformation, 1);
  EXPECT_EQ(parsed.contrastCount, 1);
}

}  // namespace
}  // namespace marl
