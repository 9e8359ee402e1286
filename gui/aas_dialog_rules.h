#pragma once
// The agronomy, animal and seed dialog without its windows: which rows a
// method kind shows, the controls' starting values, and the update rules that
// keep the controls in combinations the chain can run. The dialog's update
// handlers read the controls into an AasDialogState, apply one rule and write
// the control back, so the rules are tested without a display.

#include <memory>

#include "parameters.h"

namespace marl {

// Identifiers of the controls; the update rules are bound to them.
enum AasControlId {
  kBlockEffectId = 6000,
  kConditionId = 6001,
  kConditionStepId = 6002,
  kConditionTypeId = 6003,
  kCorrelationId = 6004,
  kCovarianceId = 6005,
  kSeedMaternalCovId = 6006,
  kHeterosisId = 6007,
  kJackknifeKindId = 6008,
  kJackknifeNumberId = 6009,
  kSeedTraitsId = 6010,
  kVarianceId = 6011,
};

// Selections of the choices.
enum AasCondition { kConditionNo = 0, kConditionYes = 1, kConditionContribution = 2 };
enum AasConditionType { kConditionTypeStep = 0, kConditionTypeFinal = 1 };
enum AasJackknifeKind { kJackknifeBlock = 0, kJackknifeCell = 1 };

// The method kind is the Method menu identifier less 129 (see
// method_table.h). The dialog title of a kind (untranslated); empty for a
// kind without a menu item.
const char* AasDialogTitle(int kind);
// Kinds 15 and 16 have the two seed rows; 2, 3, 15 and 16 the Heterosis box.
bool HasSeedRows(int kind);
bool HasHeterosis(int kind);

// One control as the rules see it: a check box holds 0 or 1, a choice its
// selection, a spin control its value.
struct AasControl {
  bool present = true;
  bool enabled = true;
  int value = 0;

  bool checked() const { return present && value != 0; }
  bool operator==(const AasControl&) const = default;
};

struct AasDialogState {
  AasControl blockEffect;
  AasControl jackknifeKind;
  AasControl jackknifeNumber;
  AasControl predictionMethod;
  AasControl condition;
  AasControl conditionType;
  AasControl conditionStep;
  AasControl seedMaternalCov;
  AasControl correlation;
  AasControl seedTraits;
  AasControl covariance;
  AasControl heterosis;
  AasControl variance;

  // The control of a rule identifier (6000 to 6011), or none.
  AasControl* Find(int id);
  bool operator==(const AasDialogState&) const = default;
};

// The controls as built, before the first pass of update rules.
AasDialogState InitialAasDialogState(int kind);

// The identifiers that have an update rule, in ascending order.
const int* AasRuleIdsBegin();
const int* AasRuleIdsEnd();

// Applies the update rule of `id` to that control only; an identifier without
// a rule, or a control the kind does not have, changes nothing.
void ApplyAasRule(int id, AasDialogState& state);

// Passes of all rules until nothing changes, as idle time does on screen.
void SettleAasDialog(AasDialogState& state);

// The record of the controls' values, read whether enabled or not; a control
// the kind lacks gives false or 0. The base fields are left to the caller.
std::unique_ptr<AasParameters> MakeAasParameters(const AasDialogState& state);

}  // namespace marl
