#include "dialog_rules.h"

namespace marl {

AasControl CovarianceFollowsVariance(const AasControl& variance, AasControl covariance) {
  covariance.enabled = variance.checked();
  if (!covariance.enabled) covariance.value = 0;
  return covariance;
}

AasControl StepFollowsConditionStep(const AasControl& conditionStep, AasControl stepSpin) {
  stepSpin.enabled = conditionStep.checked();
  return stepSpin;
}

}  // namespace marl
