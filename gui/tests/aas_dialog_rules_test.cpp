// The agronomy, animal and seed dialog's rows and update rules, without a
// display: what the user changes, how the rules settle the other controls,
// and the record "Run" then gives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aas_dialog_rules.h"

namespace marl {
namespace {

// The user changes one control; idle time then settles the rest.
struct UserAction {
  int id;
  int value;
};

// How one control must stand afterwards.
struct Expected {
  int id;
  bool enabled;
  int value;
};

// Only the controls listed in expected are checked; a row left out of the list may stand in any
// state. The text in what goes into each failure message, since the cases run in one loop.
struct RuleCase {
  const char* what;
  int kind;
  std::vector<UserAction> actions;
  std::vector<Expected> expected;
};

// Plays the actions in order on a fresh state of the kind and settles after each, so every action
// meets the controls as the earlier ones left them. In the block jackknife case, the kind can be
// changed only because settling after Block Effect has enabled it.
AasDialogState settledState(const RuleCase& c) {
  AasDialogState state = InitialAasDialogState(c.kind);
  // The rules run once before the first action, as they would on a dialog nobody has touched yet.
  // The check of enabled below would otherwise judge rows the rules had not reached.
  SettleAasDialog(state);
  for (const UserAction& action : c.actions) {
    AasControl* control = state.Find(action.id);
    // A user can only change a control that is there and enabled.
    EXPECT_TRUE(control && control->present && control->enabled) << c.what << ": control " << action.id;
    // The expectation above does not stop the function, so a missing control has to be skipped
    // here. A disabled one is still written, and the case goes on after reporting it.
    if (!control) continue;
    control->value = action.value;
    // One settle at the end would not do. With Heterosis checked, then Contribution, then Yes, the
    // box is cleared while Contribution holds; settled only at the end, the rules would see Yes
    // and a Heterosis that is still 1.
    SettleAasDialog(state);
  }
  return state;
}

// The actions of a case are a sequence, not a set: Contribution followed by Yes ends elsewhere
// than Yes followed by Contribution. The table is built on the first call and lives to the end of
// the program, so references to its cases stay valid.
const std::vector<RuleCase>& ruleCases() {
  // Two things recur in the expected values. A box that a rule has cleared stays cleared when its
  // row is freed again, as Covariance does after Variance goes off and on. Disabling a row does
  // not by itself reset it: the step stays at 5 when the condition goes back to No, while Final
  // and Contribution put it at 1.
  static const std::vector<RuleCase> cases = {
      {"defaults of AD: the rules settle the untouched dialog",
       2,
       {},
       {{kJackknifeKindId, false, kJackknifeCell}, {kJackknifeNumberId, true, 1}, {kConditionId, true, kConditionNo},
        {kConditionTypeId, false, kConditionTypeStep}, {kConditionStepId, false, 1}, {kVarianceId, true, 1},
        {kHeterosisId, true, 0}, {kCovarianceId, true, 1}}},
      {"defaults of a seed kind: the number of seed traits is locked at 0",
       15,
       {},
       {{kSeedTraitsId, false, 0}, {kCorrelationId, true, 0}, {kSeedMaternalCovId, true, 0}, {kHeterosisId, true, 0}}},
      {"Block Effect enables the jackknife kind", 2, {{kBlockEffectId, 1}}, {{kJackknifeKindId, true, kJackknifeCell}}},
      {"the block jackknife fixes the number at 1",
       2,
       {{kJackknifeNumberId, 7}, {kBlockEffectId, 1}, {kJackknifeKindId, kJackknifeBlock}},
       {{kJackknifeKindId, true, kJackknifeBlock}, {kJackknifeNumberId, false, 1}}},
      {"no block effect again: Cell, and the number enabled at 1",
       2,
       {{kJackknifeNumberId, 7}, {kBlockEffectId, 1}, {kJackknifeKindId, kJackknifeBlock}, {kBlockEffectId, 0}},
       {{kJackknifeKindId, false, kJackknifeCell}, {kJackknifeNumberId, true, 1}}},
      {"Yes enables the type and the step",
       2,
       {{kConditionId, kConditionYes}},
       {{kConditionTypeId, true, kConditionTypeStep}, {kConditionStepId, true, 1}}},
      {"Final fixes the step at 1",
       2,
       {{kConditionId, kConditionYes}, {kConditionStepId, 5}, {kConditionTypeId, kConditionTypeFinal}},
       {{kConditionTypeId, true, kConditionTypeFinal}, {kConditionStepId, false, 1}}},
      {"Contribution forces Final and step 1 and clears Covariance and Heterosis",
       2,
       {{kHeterosisId, 1}, {kConditionId, kConditionYes}, {kConditionStepId, 5}, {kConditionId, kConditionContribution}},
       {{kConditionTypeId, false, kConditionTypeFinal}, {kConditionStepId, false, 1}, {kCovarianceId, false, 0},
        {kHeterosisId, false, 0}, {kVarianceId, true, 1}}},
      {"back to Yes after Contribution: enabled again but still unchecked, still Final",
       2,
       {{kHeterosisId, 1}, {kConditionId, kConditionContribution}, {kConditionId, kConditionYes}},
       {{kConditionTypeId, true, kConditionTypeFinal}, {kConditionStepId, false, 1}, {kCovarianceId, true, 0},
        {kHeterosisId, true, 0}}},
      {"Yes, step 5, then No: the step is disabled at 5",
       2,
       {{kConditionId, kConditionYes}, {kConditionStepId, 5}, {kConditionId, kConditionNo}},
       {{kConditionStepId, false, 5}, {kConditionTypeId, false, kConditionTypeStep}}},
      {"no Variance and no Heterosis box: Covariance is cleared and locked",
       1,
       {{kVarianceId, 0}},
       {{kCovarianceId, false, 0}}},
      {"Variance again: Covariance enabled but unchecked",
       1,
       {{kVarianceId, 0}, {kVarianceId, 1}},
       {{kCovarianceId, true, 0}}},
      {"Heterosis alone keeps Covariance open",
       3,
       {{kHeterosisId, 1}, {kVarianceId, 0}},
       {{kCovarianceId, true, 1}}},
      {"Correlation locks the other rows (GoCGm(2n))",
       15,
       {{kHeterosisId, 1}, {kSeedMaternalCovId, 1}, {kBlockEffectId, 1}, {kJackknifeKindId, kJackknifeBlock},
        {kConditionId, kConditionYes}, {kCorrelationId, 1}},
       {{kConditionId, false, kConditionNo}, {kConditionTypeId, false, kConditionTypeStep},
        {kConditionStepId, false, 1}, {kVarianceId, false, 0}, {kHeterosisId, false, 0},
        {kSeedMaternalCovId, false, 0}, {kCovarianceId, false, 0}, {kJackknifeKindId, false, kJackknifeCell},
        {kJackknifeNumberId, true, 1}, {kSeedTraitsId, true, 0}, {kBlockEffectId, true, 1}}},
      {"Correlation in GoCGm(3n), then the number of seed traits",
       16,
       {{kCorrelationId, 1}, {kSeedTraitsId, 4}},
       {{kSeedTraitsId, true, 4}, {kConditionId, false, kConditionNo}, {kVarianceId, false, 0}}},
      {"unchecking Correlation sets the seed traits back to 0 and frees the rows",
       16,
       {{kCorrelationId, 1}, {kSeedTraitsId, 4}, {kCorrelationId, 0}},
       {{kSeedTraitsId, false, 0}, {kConditionId, true, kConditionNo}, {kVarianceId, true, 0},
        {kHeterosisId, true, 0}, {kSeedMaternalCovId, true, 0}, {kCovarianceId, false, 0}}},
  };
  return cases;
}

// Each case starts from its own state, so no case depends on the one before it.
TEST(AasDialogRules, UserActionsSettleAsTheRulesSay) {
  for (const RuleCase& c : ruleCases()) {
    AasDialogState state = settledState(c);
    for (const Expected& e : c.expected) {
      const AasControl* control = state.Find(e.id);
      // A missing control ends the whole test, since the lines below read through the pointer. The
      // other checks only report, so one run shows all the rows of a case that differ.
      ASSERT_NE(control, nullptr) << c.what;
      // Finding a control is not enough: the state also holds rows the kind does not show, with
      // present set to false.
      EXPECT_TRUE(control->present) << c.what << ": control " << e.id;
      EXPECT_EQ(control->enabled, e.enabled) << c.what << ": control " << e.id;
      EXPECT_EQ(control->value, e.value) << c.what << ": control " << e.id;
    }
  }
}

// The record carries the choices as list positions: condition 0 is No, type 0 is Step and
// jackknife kind 1 is Cell, because Block comes first in its list.
TEST(AasDialogRules, RunWithTheDefaultsOfAD) {
  AasDialogState state = InitialAasDialogState(2);
  SettleAasDialog(state);
  const auto record = MakeAasParameters(state);
  EXPECT_FALSE(record->blockEffect);
  EXPECT_EQ(record->condition, 0);
  EXPECT_EQ(record->conditionStep, 1);
  EXPECT_EQ(record->conditionType, 0);
  EXPECT_FALSE(record->correlationWithAgronomy);
  EXPECT_TRUE(record->covariance);
  EXPECT_FALSE(record->seedMaternalCov);
  EXPECT_FALSE(record->heterosis);
  EXPECT_TRUE(record->variance);
  EXPECT_EQ(record->jackknifeKind, 1);
  EXPECT_EQ(record->jackknifeNumber, 1);
  EXPECT_EQ(record->seedTraits, 0);
  EXPECT_EQ(record->predictionMethod, 0);
  EXPECT_EQ(record->language, 1);
  // The state was built from the kind alone, so the record made from it has no data file and no
  // work folder yet.
  EXPECT_EQ(record->dataFileName, nullptr);
  EXPECT_TRUE(record->workFolder.empty());
}

// Each part settles a short run of actions and looks at the record made from the result. The
// expected lists stay empty because the controls themselves are not compared here.
TEST(AasDialogRules, RecordsCarryWhatTheControlsHold) {
  // The step of a condition turned off again still travels (token 9).
  const RuleCase stepThenNo{"", 2, {{kConditionId, kConditionYes}, {kConditionStepId, 5}, {kConditionId, kConditionNo}}, {}};
  auto record = MakeAasParameters(settledState(stepThenNo));
  EXPECT_EQ(record->condition, 0);
  // Condition 0 together with step 5 is a valid pair. Code that reads the record has to look at
  // the condition before it gives the step a meaning.
  EXPECT_EQ(record->conditionStep, 5);

  // Correlation has to come first, because the number of seed traits is locked at 0 until it is
  // checked. The jackknife number stays open to the user under Correlation, so 3 is accepted.
  const RuleCase correlation{"", 16, {{kCorrelationId, 1}, {kSeedTraitsId, 4}, {kJackknifeNumberId, 3}}, {}};
  record = MakeAasParameters(settledState(correlation));
  EXPECT_TRUE(record->correlationWithAgronomy);
  EXPECT_EQ(record->seedTraits, 4);
  EXPECT_EQ(record->jackknifeNumber, 3);
  // The four boxes that Correlation locks reach the record as false. They share one expression, so
  // a failure here does not say which of them was true.
  EXPECT_FALSE(record->variance || record->covariance || record->heterosis || record->seedMaternalCov);

  // A single action is enough to move three other values: from the defaults of AD, the type goes
  // from Step (0) to Final (1), the step is held at 1 and Covariance drops from true to false.
  const RuleCase contribution{"", 2, {{kConditionId, kConditionContribution}}, {}};
  record = MakeAasParameters(settledState(contribution));
  EXPECT_EQ(record->condition, 2);
  EXPECT_EQ(record->conditionType, 1);
  EXPECT_EQ(record->conditionStep, 1);
  EXPECT_FALSE(record->covariance);
  // Contribution leaves Variance alone, unlike Correlation, which clears it.
  EXPECT_TRUE(record->variance);

  // Block Effect goes first because the jackknife kind is locked at Cell without it. The order
  // reversed would fail the check of enabled in settledState.
  AasDialogState blockLup = settledState({"", 4, {{kBlockEffectId, 1}, {kJackknifeKindId, kJackknifeBlock}}, {}});
  blockLup.predictionMethod.value = 1;  // LUP: no rule watches it
  // Another pass of the rules after the direct write shows that none of them puts the prediction
  // method back.
  SettleAasDialog(blockLup);
  record = MakeAasParameters(blockLup);
  EXPECT_TRUE(record->blockEffect);
  // Position 0 is Block, the opposite of the default 1 for Cell.
  EXPECT_EQ(record->jackknifeKind, 0);
  EXPECT_EQ(record->predictionMethod, 1);
}

// The record has to go by which rows are present and not by the values alone, since an absent
// control still has a value field.
TEST(AasDialogRules, KindsWithoutSeedRowsOrHeterosisGiveFalseAndZero) {
  // These are the kinds that have a title, less 15 and 16, which do have the seed rows.
  for (int kind : {1, 2, 3, 4, 5, 6, 9, 10, 13, 14, 17, 18}) {
    AasDialogState state = InitialAasDialogState(kind);
    // Values a stray write could leave in absent controls are not read.
    state.correlation.value = state.seedMaternalCov.value = state.seedTraits.value = 1;
    // Kinds 2 and 3 show the Heterosis row. There a 1 would be a real choice of the user and
    // belong in the record, so it is planted only where the row is absent.
    if (!HasHeterosis(kind)) state.heterosis.value = 1;
    // The stray values are in place before the rules run, so the rules are tried as well as the
    // record: a Correlation of 1 that was taken at face value would lock Variance and Condition.
    SettleAasDialog(state);
    const auto record = MakeAasParameters(state);
    EXPECT_FALSE(record->correlationWithAgronomy) << kind;
    EXPECT_FALSE(record->seedMaternalCov) << kind;
    EXPECT_EQ(record->seedTraits, 0) << kind;
    if (!HasHeterosis(kind)) {
      EXPECT_FALSE(record->heterosis) << kind;
    }
    // Without the correlation row nothing is locked by it.
    EXPECT_TRUE(state.variance.enabled && state.condition.enabled) << kind;
  }
}

// The table runs from 0 to 19 without gaps, so it also holds the numbers that name no model (0, 7,
// 8, 11, 12 and 19). These must give an empty title and neither group of rows.
TEST(AasDialogRules, TitlesAndRowsOfEveryKind) {
  struct Kind {
    int kind;
    std::string title;
    bool seedRows;
    bool heterosis;
  };
  const Kind kinds[] = {
      {0, "", false, false},
      {1, "Agronomy A Model", false, false},
      {2, "Agronomy AD Model", false, true},
      {3, "Agronomy AD+AA Model", false, true},
      {4, "Agronomy ADM Model", false, false},
      {5, "Agronomy ADMP Model", false, false},
      {6, "Agronomy AMC Model", false, false},
      {7, "", false, false},
      {8, "", false, false},
      {9, "Animal Sex Model", false, false},
      {10, "Animal SexM Model", false, false},
      {11, "", false, false},
      {12, "", false, false},
      {13, "Seed ADM(3n) Model", false, false},
      {14, "Seed GoGe Model", false, false},
      {15, "Seed GoCGm(2n) Model", true, true},
      {16, "Seed GoCGm(3n) Model", true, true},
      {17, "Seed GoGeGm Model", false, false},
      {18, "Seed GoGeCGm Model", false, false},
      {19, "", false, false},
  };
  for (const Kind& k : kinds) {
    EXPECT_EQ(AasDialogTitle(k.kind), k.title) << k.kind;
    EXPECT_EQ(HasSeedRows(k.kind), k.seedRows) << k.kind;
    EXPECT_EQ(HasHeterosis(k.kind), k.heterosis) << k.kind;
    // The state is not settled here: which rows are present is decided when it is built, and the
    // rules only work on enabled and value.
    const AasDialogState state = InitialAasDialogState(k.kind);
    EXPECT_EQ(state.correlation.present, k.seedRows) << k.kind;
    EXPECT_EQ(state.seedTraits.present, k.seedRows) << k.kind;
    EXPECT_EQ(state.seedMaternalCov.present, k.seedRows) << k.kind;
    EXPECT_EQ(state.heterosis.present, k.heterosis) << k.kind;
  }
}

// Kind 15 is used because it has the Correlation row. The three controls that other rows depend on
// are set present, enabled and at 1, so a rule that touched them would show.
TEST(AasDialogRules, ControlsWithoutARuleKeepTheirState) {
  AasDialogState state = InitialAasDialogState(15);
  state.blockEffect = {true, true, 1};
  state.correlation = {true, true, 1};
  state.predictionMethod = {true, true, 1};
  // The copy is taken after the three writes, so the comparison below sees only what the rule
  // calls do.
  const AasDialogState before = state;
  // The casts give the list one element type, which the loop needs to deduce it. After the two
  // real controls come numbers for which no rule is expected, and such a call must change nothing.
  for (int id : {int(kBlockEffectId), int(kCorrelationId), 5999, 6012, -1}) ApplyAasRule(id, state);
  EXPECT_EQ(state, before);
  // A rule acts on its own control only.
  ApplyAasRule(kVarianceId, state);
  // Correlation is checked, so the rule of Variance locks Variance. Condition and Heterosis would
  // be locked too, but only by their own rules, which is why a full settle is needed after a
  // change.
  EXPECT_FALSE(state.variance.enabled);
  EXPECT_TRUE(state.condition.enabled);
  EXPECT_TRUE(state.heterosis.enabled);
}

}  // namespace
}  // namespace marl
