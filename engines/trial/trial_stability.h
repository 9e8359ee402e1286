#pragma once
// Stability of the varieties of a regional trial over its environments:
// each variety's cell sums regressed on the environment index (Eberhart and
// Russell), with jackknife estimates over the environments.

#include <vector>

#include "engine_core/numeric_policy.h"
#include "engines/common/checked_file.h"
#include "engines/common/engine_run.h"
#include "engines/common/trial_fixed_model.h"

namespace marl {

// Intercept, slope and correlation of one variety: the jackknife estimates
// (mean pseudo-values) and their standard errors.
struct StabilityEstimate {
  double fullA = 0, fullB = 0, fullR = 0;  // of all pairs counted
  double a = 0, b = 0, r = 0;
  double aSE = 0, bSE = 0, rSE = 0;
};

// The regression of y on x over the pairs with y > 0, jackknifed over those
// pairs, its sums at the given width. A slope or correlation whose
// denominator is not positive is 0; fewer than two pairs give standard
// errors 0.
StabilityEstimate stabilityRegression(const std::vector<double>& x, const std::vector<double>& y, SumWidth sums);

// The cell table of z: sums[e][v] and counts over the records of variety v
// in environment e (levels of the model's environment term), and the
// environment index x_e (mean of the cell means of the varieties with a
// positive sum there; 0 when none).
struct StabilityTable {
  std::vector<std::vector<double>> sums;  // [e - 1][v - 1]
  std::vector<double> index;              // [e - 1]
};
StabilityTable stabilityTable(const TrialFixedModel& model, const std::vector<float>& z);

// How the two engines word and sum the section.
struct TrialStabilityStyle {
  BilingualText rankLabel;  // printf: the rank
  SumWidth sums;
};

// The section of every variety with records, and their order by slope.
void writeStabilitySection(CheckedFile& report, const TrialFixedModel& model, const std::vector<float>& z,
                           const TrialStabilityStyle& style);

}  // namespace marl
