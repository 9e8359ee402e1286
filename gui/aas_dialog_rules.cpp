/*
 * Works out which controls of the dialog may be changed and which values the locked ones hold,
 * without touching a window. InitialAasDialogState gives the starting values of a kind,
 * ApplyAasRule corrects one control from the values of others, and SettleAasDialog repeats the
 * rules until the state stands still. MakeAasParameters then copies the values out without looking
 * at the enabled flags, so a rule that must switch an option off has to set its value as well as
 * disable it.
 */
#include "aas_dialog_rules.h"

#include <iterator>

#include "method_table.h"

namespace marl {
namespace {

// The order matters within a pass: covariance comes before the heterosis and variance boxes it
// reads, and the condition step before the condition type, so a change to those reaches them only
// in the next pass. Block effect and correlation are inputs to the rules and have none themselves.
const int kRuleIds[] = {kConditionId,      kConditionStepId,  kConditionTypeId,   kCovarianceId,
                        kSeedMaternalCovId, kHeterosisId,      kJackknifeKindId,   kJackknifeNumberId,
                        kSeedTraitsId,     kVarianceId};

// Leaves the value alone, so a control that was locked comes back with its locked value and not
// with what the user had chosen before.
void enable(AasControl& control) { control.enabled = true; }

// Sets the value and disables: how a rule locks a control.
void lockAt(AasControl& control, int value) {
  control.value = value;
  control.enabled = false;
}

}  // namespace

const char* AasDialogTitle(int kind) {
  const MethodRow* method = FindAasMethod(kind);
  return method ? method->dialogTitle : "";
}

bool HasSeedRows(int kind) {
  const MethodRow* method = FindAasMethod(kind);
  return method && method->seedRows;
}

bool HasHeterosis(int kind) {
  const MethodRow* method = FindAasMethod(kind);
  return method && method->heterosis;
}

// The pointer leads into this state, so a rule's change through it is seen by the later rules. The
// prediction method has no identifier and cannot be found here.
AasControl* AasDialogState::Find(int id) {
  switch (id) {
    case kBlockEffectId: return &blockEffect;
    case kConditionId: return &condition;
    case kConditionStepId: return &conditionStep;
    case kConditionTypeId: return &conditionType;
    case kCorrelationId: return &correlation;
    case kCovarianceId: return &covariance;
    case kSeedMaternalCovId: return &seedMaternalCov;
    case kHeterosisId: return &heterosis;
    case kJackknifeKindId: return &jackknifeKind;
    case kJackknifeNumberId: return &jackknifeNumber;
    case kSeedTraitsId: return &seedTraits;
    case kVarianceId: return &variance;
    default: return nullptr;
  }
}

// Each triple is present, enabled, value. The values are not yet settled: the jackknife kind
// starts enabled, but with the block effect unticked its rule disables it on the first pass.
AasDialogState InitialAasDialogState(int kind) {
  const bool seed = HasSeedRows(kind);
  AasDialogState state;
  state.blockEffect = {true, true, 0};
  state.jackknifeKind = {true, true, kJackknifeCell};
  state.jackknifeNumber = {true, true, 1};
  state.predictionMethod = {true, true, 0};  // AUP
  state.condition = {true, true, kConditionNo};
  state.conditionType = {true, false, kConditionTypeStep};
  state.conditionStep = {true, false, 1};
  state.seedMaternalCov = {seed, true, 0};
  state.correlation = {seed, true, 0};
  state.seedTraits = {seed, true, 0};
  state.covariance = {true, true, 1};
  state.heterosis = {HasHeterosis(kind), true, 0};
  state.variance = {true, true, 1};
  return state;
}

const int* AasRuleIdsBegin() { return std::begin(kRuleIds); }
const int* AasRuleIdsEnd() { return std::end(kRuleIds); }

// An absent correlation box counts as unticked, so kinds without the seed rows take the branches
// for no correlation without a test of their own.
void ApplyAasRule(int id, AasDialogState& s) {
  const bool correlation = s.correlation.checked();
  const int condition = s.condition.value;
  switch (id) {
    case kConditionId:
      if (correlation) lockAt(s.condition, kConditionNo);
      else enable(s.condition);
      break;
    case kConditionStepId:
      // The step can be edited only for a condition of the Step type; with the Final type it is
      // held at 1.
      if (condition == kConditionNo) s.conditionStep.enabled = false;  // the value stays
      else if (s.conditionType.value == kConditionTypeStep) enable(s.conditionStep);
      else lockAt(s.conditionStep, 1);
      break;
    case kConditionTypeId:
      // A selection outside the three, such as the -1 of a choice with nothing selected, leaves
      // the control as it was.
      if (condition == kConditionYes) enable(s.conditionType);
      else if (condition == kConditionContribution) lockAt(s.conditionType, kConditionTypeFinal);
      else if (condition == kConditionNo) s.conditionType.enabled = false;  // the selection stays
      break;
    case kCovarianceId:
      // Covariance needs variance or heterosis ticked, and a contribution condition rules it out
      // even then. With correlation ticked both boxes end at 0, so covariance follows to 0 without
      // testing correlation itself.
      if (condition != kConditionContribution && (s.variance.checked() || s.heterosis.checked()))
        enable(s.covariance);
      else lockAt(s.covariance, 0);
      break;
    case kSeedMaternalCovId:
      if (!s.seedMaternalCov.present) break;
      if (correlation) lockAt(s.seedMaternalCov, 0);
      else enable(s.seedMaternalCov);
      break;
    case kHeterosisId:
      if (!s.heterosis.present) break;
      if (condition == kConditionContribution || correlation) lockAt(s.heterosis, 0);
      else enable(s.heterosis);
      break;
    case kJackknifeKindId:
      if (s.blockEffect.checked() && !correlation) enable(s.jackknifeKind);
      else lockAt(s.jackknifeKind, kJackknifeCell);
      break;
    case kJackknifeNumberId:
      // Runs after the rule of the jackknife kind, so it sees the kind already corrected in the
      // same pass.
      if (s.jackknifeKind.value == kJackknifeBlock) lockAt(s.jackknifeNumber, 1);
      else enable(s.jackknifeNumber);
      break;
    case kSeedTraitsId:
      if (!s.seedTraits.present) break;
      // The reverse of the other seed row: the trait number is open only while correlation is
      // ticked, and 0 otherwise.
      if (correlation) enable(s.seedTraits);
      else lockAt(s.seedTraits, 0);
      break;
    case kVarianceId:
      if (correlation) lockAt(s.variance, 0);
      else enable(s.variance);
      break;
    default:
      break;
  }
}

void SettleAasDialog(AasDialogState& state) {
  // Every rule reads only the current state, and each lock only moves values
  // towards the locked form, so a few passes always settle it.
  for (int pass = 0; pass < 8; ++pass) {
    // The comparison covers the enabled flags too. Ticking correlation on a state with variance 1
    // and covariance 1 takes three passes: the first sets variance to 0 after covariance was
    // looked at, the second locks covariance at 0, and the third finds no change and returns.
    const AasDialogState before = state;
    for (const int* id = AasRuleIdsBegin(); id != AasRuleIdsEnd(); ++id) ApplyAasRule(*id, state);
    if (state == before) return;
  }
}

std::unique_ptr<AasParameters> MakeAasParameters(const AasDialogState& s) {
  // Only the seed trait number needs this guard: the other numbers belong to controls every kind
  // has, and checked() already gives false for an absent box.
  const auto valueOf = [](const AasControl& control) { return control.present ? control.value : 0; };
  auto record = std::make_unique<AasParameters>();
  record->blockEffect = s.blockEffect.checked();
  record->condition = s.condition.value;
  record->conditionStep = s.conditionStep.value;
  record->conditionType = s.conditionType.value;
  record->correlationWithAgronomy = s.correlation.checked();
  record->covariance = s.covariance.checked();
  record->seedMaternalCov = s.seedMaternalCov.checked();
  record->heterosis = s.heterosis.checked();
  record->variance = s.variance.checked();
  record->jackknifeKind = s.jackknifeKind.value;
  record->jackknifeNumber = s.jackknifeNumber.value;
  record->seedTraits = valueOf(s.seedTraits);
  record->predictionMethod = s.predictionMethod.value;
  return record;
}

}  // namespace marl
