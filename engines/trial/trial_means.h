#pragma once
// Means of the levels of a fixed factor of a regional trial with their
// standard errors, letter groups, and the user's contrasts between two
// groups of varieties, on one analysed vector z.

#include <string>
#include <vector>

#include "engines/common/checked_file.h"
#include "engines/common/engine_run.h"
#include "engines/common/trial_fixed_model.h"

namespace marl {

// The estimated components that give the variance of a linear combination
// of records: V = sum_k theta_k Z_k Z_k^T + theta_e I.
struct TrialComponents {
  std::vector<float> terms;  // theta_k of random term k at k - 1
  float error = 0.0f;
};

// Var(sum_r c[r] z[r]) = sum_k theta_k sum_{levels l of k} (sum_{r in l} c[r])^2
// + x theta_e; c[r - 1] the coefficient of record r, x = sum c[r]^2. Sums in
// single precision.
float linearCombinationVariance(const TrialFixedModel& model, const TrialComponents& components,
                                const std::vector<float>& c, float x);

// The group rule of a contrast over the varieties: the varieties with a
// positive coefficient form group 1 (N1), those with a negative one group 2
// (N2); positives become N2, negatives -N1, zeros stay.
void applyContrastGroupRule(std::vector<float>& coefficients);

// Heap sort of values ascending, carrying `index` along (ties keep the
// order this heap sort gives).
void heapSortByValue(std::vector<float>& values, std::vector<int>& index);

// Letter columns of levels in ascending order of their means: z(i, j) is the
// test value of the levels at sorted positions i and j (0-based). letters
// gets one row per position, each as wide as the columns returned; an empty
// cell is a blank. Letters follow `base` + 1 in the character set.
int letterGroups(int count, char base, float threshold, const std::vector<std::vector<float>>& z,
                 std::vector<std::string>& letters);

// How the two engines word the means and contrasts.
struct TrialMeansStyle {
  BilingualText factorOpening;  // before each factor's heading (none when empty)
  BilingualText contrastLine;   // printf: number, C, S.E., z
  // A contrast whose variance is not positive: the S.E. column shows the
  // variance and z is 0; else the S.E. is taken as 1e-5.
  bool zeroVarianceShowsVariance = false;
};

// What a means section needs: the model, the analysed vector, its
// components, the contrasts after the group rule.
struct TrialMeansInput {
  const TrialFixedModel& model;
  const std::vector<float>& z;  // record r at r - 1
  const TrialComponents& components;
  const std::vector<std::vector<float>>& contrasts;  // one row of V coefficients each
  const TrialMeansStyle& style;
};

// The section of fixed factor f = 1..D; contrast tests after factor 1. A
// level without records has no mean: it gets no line and no rank.
void writeMeansSection(CheckedFile& report, const TrialMeansInput& input, int factor);

// The contrast definitions as read: "\n Contrast %d\n", " +<%d> " for each
// positive variety, " -<%d> " for each negative one, "\n\n".
void writeContrastDefinitions(CheckedFile& report, const std::vector<std::vector<float>>& contrasts);

}  // namespace marl
