#pragma once
// The variance report (".VAR"): the head, the per-trait frame lines, the
// section of the MINQUE(1) engines and the time line. Every line is flushed
// and checked as it is written; Chinese texts come out in the program's
// encoding.

#include <ctime>
#include <string>

#include "checked_file.h"
#include "model_file.h"
#include "variance_jackknife.h"
#include "variance_model.h"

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

// Head of the MINQUE(1) engines (vcomp1C, vcomp1R).
void writeMinque1ReportHead(CheckedFile& report, const VarianceReportHead& head);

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
