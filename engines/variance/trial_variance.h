#pragma once
// The regional-trial member of the MINQUE(1) variance family
// (trialr_varcomp1C): the random terms of the trial model (variety, year,
// location, their interactions, blocks) and the error, every component with
// coefficient 1, and the trial section of the variance report: components,
// their shares of the phenotypic variance, the predicted effects of every
// level labelled by its factor levels, and the mean of every fixed level.

#include <vector>

#include "engines/common/checked_file.h"
#include "engines/common/engine_frame.h"
#include "engines/common/variance_jackknife.h"
#include "engines/common/variance_model.h"
#include "engines/variance/trial_levels.h"

namespace marl {

// The MINQUE(1) jackknife of a trial: every coefficient 1, no heritability.
VarianceModel trialVarianceModel(const ModelFile& model);

class TrialSectionWriter {
 public:
  explicit TrialSectionWriter(const ModelFile& model);
  // The section of trait t (1-based), its trait line first.
  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const;

 private:
  TrialLevelTables tables_;
  std::vector<std::vector<int>> fixedLevels_;
};

}  // namespace marl
