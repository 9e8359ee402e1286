#pragma once
// The fixed-model regional-trial engines (trial_multi, trial_weighted): the
// varieties (and treatments) fixed, the year, location and block terms
// random, MINQUE(1) components from one preparation of the full data, then
// means, letter groups, contrasts and stability. Each program is a row; the
// steps they share run here, the analysed trait (each trait, or the
// weighted composite of all) is the row's strategy.

#include <memory>
#include <string>
#include <vector>

#include "chain_files.h"
#include "checked_file.h"
#include "engine_run.h"
#include "minque.h"
#include "numeric_policy.h"
#include "program_profile.h"
#include "scratch_file.h"
#include "trial_fixed_model.h"
#include "trial_means.h"
#include "trial_stability.h"

namespace marl {

struct TrialFixedRow;

// What the run has read, shared with the row's analysis.
struct TrialFixedRun {
  const TrialFixedRow& row;
  std::string dataPath;
  std::string reportPath;
  bool checkTransformation = false;  // argument 3
  int contrastCount = 0;             // argument 4
  TrialFixedModel model;
  std::vector<std::string> traitTitles;
  std::vector<std::vector<float>> traits;  // trait t at t - 1, record r at r - 1
  std::vector<std::vector<float>> contrasts;
  std::vector<float> weights;  // trial_weighted: one per trait
  ScratchFile rows, blocks;  // the UQRows and the block of Q and M^- of the full data
  ScratchFile transformed;   // the row's transformed traits, where it keeps them in a file
  ChainFolder chain;         // the working folder's scratch files, with this run's fingerprint
  // The full data's MINQUE when it took the level-space path (the estimates
  // then come from it, not from the scratch files).
  std::unique_ptr<MinqueSample> level;
};

struct TrialFixedRow {
  const ProgramProfile& profile;
  const NumericPolicy& policy;
  const char* argumentCountError;
  ChainOpenFailures openFailures;
  const char* reportExtension;
  // The MINQUE rows an earlier run of the chain left for this run (their
  // fingerprint) are used as they are.
  bool reusesScratch = false;
  bool removesScratch = false;
  // The traits as the analysis transforms them, n + 1 floats per trait,
  // created with the MINQUE files (none when null) and removed with them.
  const ChainFile* transformedTraits = nullptr;
  // On standard error once the model is read: printf of n, F, K, M, the
  // largest level count and C (none when null).
  const char* modelSizeLine = nullptr;
  // The Chinese head keeps the date line.
  bool chineseHeadDate = false;
  // Prompts for the contrast coefficients on standard error.
  bool promptsContrasts = false;
  TrialMeansStyle means;
  TrialStabilityStyle stability;
  // Reads what comes before the contrasts on standard input and writes the
  // report after its head.
  void (*readInputs)(TrialFixedRun& run, CheckedFile& report);
  void (*analyse)(TrialFixedRun& run, CheckedFile& report);
};

int runTrialFixedEngine(const TrialFixedRow& row, int argc, char** argv);

// ---- shared by the analyses ----

// theta = M^- q of the full data for traits y1 and y2 (the same for a
// variance), q summed at the row's widths.
std::vector<float> trialComponentEstimates(TrialFixedRun& run, const std::vector<float>& y1,
                                           const std::vector<float>& y2);
// The means of every fixed factor (contrasts after the varieties) and, with
// more than one location, the stability after the varieties.
void writeTrialSections(TrialFixedRun& run, CheckedFile& report, const std::vector<float>& z,
                        const TrialComponents& components);
// The values of trait t as percentages of the check variety (the last).
std::vector<float> checkTransformed(const TrialFixedRun& run, int trait);
// Ends the run unless every estimate is a finite number.
void requireFiniteComponents(const std::vector<float>& estimates, const std::string& what, const std::string& path);
// One number from standard input; end of input or a word that is not a
// number ends the run naming what was read.
float readInputNumber(const char* what);
// Trait t's line of the transformed traits file: element 0 a placeholder,
// then the values of records 1..n.
void writeTransformedTrait(TrialFixedRun& run, int trait, const std::vector<float>& values);
std::vector<float> readTransformedTrait(TrialFixedRun& run, int trait);

}  // namespace marl
