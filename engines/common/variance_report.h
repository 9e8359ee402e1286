#pragma once
// The variance report (".VAR"): the head, the per-trait frame lines, the
// section of the MINQUE(1) engines and the time line. Every line is flushed
// and checked as it is written; Chinese texts come out in the program's
// encoding.

#include <ctime>
#include <string>

#include "engines/common/checked_file.h"
#include "engines/common/engine_run.h"
#include "engines/common/model_file.h"
#include "engines/common/variance_jackknife.h"
#include "engines/common/variance_model.h"

namespace marl {

struct VarianceReportHead {
  std::string programFile;  // the program that ran, as the report names it ("VCOMP1C.EXE")
  bool cellJackknife = true;  // else over blocks
  int traitCount = 0;
  int componentCount = 0;
  int df = 0;
  std::string reportPath;
  bool lup = false;         // prediction by LUP, else AUP
  std::time_t analysisTime = 0;  // the date and time line
};

inline constexpr const char* kVarianceDateLine = "Date and Time for Analysis: %s\n";

// The texts in which the heads of the two method families differ.
struct VarianceHeadForm {
  BilingualText counts;   // printf: traits, components, df, the report's path
  BilingualText method;   // printf: the program that ran
  BilingualText lup, aup; // the prediction line
  bool jackknifeAfterPrediction = false;  // else right after the method line
  const char* references;
  // The date line (English in both languages unless it has a twin).
  BilingualText date{kVarianceDateLine, kVarianceDateLine};
  // The jackknife line's Chinese twin (none: the English line in both languages).
  const char* chineseJackknifeLine = nullptr;
};
extern const VarianceHeadForm kMinque1Head;   // vcomp1C, vcomp1R
extern const VarianceHeadForm kMinque01Head;  // vcomp0C, vcomp0R
extern const VarianceHeadForm kHeterosisHead; // hetero0C, hetero0R
extern const VarianceHeadForm kDiallelHeterosisHead;  // hetero1C, hetero1R
extern const VarianceHeadForm kTrialVarianceHead;     // trialr_varcomp1C: every text with its twin

void writeVarianceReportHead(CheckedFile& report, const VarianceReportHead& head, const VarianceHeadForm& form);

// "\n\n Diallel Analysis of Trait, <title>, for <user>\n"
void writeTraitLine(CheckedFile& report, const std::string& traitTitle, const char* user);

struct VarianceSectionInput {
  const ModelFile& model;
  const VarianceModel& variance;
  const PairLevelTables& tables;
  const JackknifeSums& sums;
  int g = 0;
  int df = 0;
};

// The section of one trait: components, phenotypic variance, proportions and
// heritabilities (when the phenotypic variance is positive), predicted effects.
void writeVarianceReport(CheckedFile& report, const VarianceSectionInput& in);

// "Fixed Effect <e>, <mean>\n" for each environment.
void writeFixedEffectLines(CheckedFile& report, const std::vector<float>& environmentMeans);

}  // namespace marl
