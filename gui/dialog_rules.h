#pragma once
// The update rules of the regional-trial random-model dialog and the QTL
// dialog, without their windows.

#include "aas_dialog_rules.h"

namespace marl {

// A check box that makes sense only with another ("Covariance" with
// "Variance", "Multiple Traits" with "Singular Trait"): enabled while the
// prerequisite is checked; unchecked, then disabled, while it is not.
AasControl CheckFollowsPrerequisite(const AasControl& prerequisite, AasControl dependent);

// The step spin control is enabled exactly when "Condition Step" is checked;
// its value is kept either way.
AasControl StepFollowsConditionStep(const AasControl& conditionStep, AasControl stepSpin);

}  // namespace marl
