/*
 * Computes the new state of a dependent control from the one it depends on; the rules work on
 * copies, so the caller has to write the result back.
 */
#include "dialog_rules.h"

namespace marl {

AasControl CheckFollowsPrerequisite(const AasControl& prerequisite, AasControl dependent) {
  dependent.enabled = prerequisite.checked();
  if (!dependent.enabled) dependent.value = 0;
  return dependent;
}

AasControl StepFollowsConditionStep(const AasControl& conditionStep, AasControl stepSpin) {
  stepSpin.enabled = conditionStep.checked();
  return stepSpin;
}

}  // namespace marl
