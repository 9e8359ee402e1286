#pragma once
// The update rules of the regional-trial random-model dialog and the QTL
// dialog, without their windows.

#include "aas_dialog_rules.h"

namespace marl {

// "Covariance" only together with "Variance": enabled while "Variance" is
// checked; unchecked, then disabled, while it is not.
AasControl CovarianceFollowsVariance(const AasControl& variance, AasControl covariance);

// The step spin control is enabled exactly when "Condition Step" is checked;
// its value is kept either way.
AasControl StepFollowsConditionStep(const AasControl& conditionStep, AasControl stepSpin);

}  // namespace marl
