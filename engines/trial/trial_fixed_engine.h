#pragma once
// The analysis of the fixed-model regional-trial engines (trial_multi,
// trial_weighted) on the engine frame: the varieties (and treatments) fixed,
// the year, location and block terms random, MINQUE(1) components from the
// one preparation of the full data (the frame's full-data sample, read back
// from its row and block files), then means, letter groups, contrasts and
// stability. The analysed trait (each trait, or the weighted composite of
// all) is the program's strategy (TrialAnalysis).

#include <memory>
#include <string>
#include <vector>

#include "engine_core/scratch_file.h"
#include "engines/common/chain_files.h"
#include "engines/common/checked_file.h"
#include "engines/common/engine_frame.h"
#include "engines/common/engine_run.h"
#include "engines/common/trial_fixed_model.h"
#include "engines/trial/trial_means.h"
#include "engines/trial/trial_stability.h"

namespace marl {

struct TrialAnalysis;

// What the analysis has read, shared with the program's strategy.
struct TrialFixedRun {
  const EngineRun& engine;
  const TrialAnalysis& program;
  bool checkTransformation = false;  // argument 3
  int contrastCount = 0;             // argument 4
  TrialFixedModel model;
  std::vector<std::string> traitTitles;
  std::vector<std::vector<float>> traits;  // trait t at t - 1, record r at r - 1
  std::vector<std::vector<float>> contrasts;
  std::vector<float> weights;  // trial_weighted: one per trait
  PreparedSample* sample = nullptr;  // the full data, prepared, while it is analysed
  ScratchFile transformed;           // the program's transformed traits, where it keeps them in a file

  const std::string& dataPath() const { return engine.dataPath(); }
};

// Where the two engines differ.
struct TrialAnalysis {
  // The traits as the analysis transforms them, n + 1 floats per trait, in a
  // scratch file of the row's (none when null).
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

std::unique_ptr<EngineAnalysis> makeTrialFixedAnalysis(const TrialAnalysis& program);

// The time line of both engines' reports.
inline constexpr BilingualText kTrialTimeLine{"\n Time Used (Hour) = %f \n", "\n 电脑运行时间为%f小时\n"};

// ---- shared by the strategies ----

// theta = M^- q of the full data for traits y1 and y2 (the same for a
// variance), q summed at the program's widths.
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
