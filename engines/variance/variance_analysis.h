#pragma once
// The analysis of the variance engines (vcomp1C, vcomp1R, vcomp0C, vcomp0R):
// the variance components of every trait on the full data and on every
// jackknife sample, the estimate records the chain's later engines read,
// the jackknife sums and one report section per trait. What differs between
// the engines is data: the method family (MINQUE(1) or MINQUE(0/1), a
// strategy), the jackknife of the row, and the texts and files of the
// program (VarianceProgram).

#include <memory>
#include <vector>

#include "engines/common/covariance_components.h"
#include "engines/common/engine_frame.h"
#include "engines/common/variance_estimation.h"
#include "engines/common/variance_jackknife.h"
#include "engines/common/variance_report.h"

namespace marl {

// The estimates of one trait on one sample, as stored.
struct TraitEstimates {
  FloatVector1 estimates;    // 0..d, element 0 the placeholder
  FloatVector1 predictions;  // 0..J + T, element 0 and the last T zero
};

struct VarianceProgram;

// A method family: its components, the estimation of a trait on a prepared
// sample, the jackknife sums and the report. One per run, made from the
// model; estimate() runs concurrently for several samples.
class VarianceMethod {
 public:
  virtual ~VarianceMethod() = default;
  virtual int components() const = 0;  // d, the error last
  virtual std::vector<CovariancePair> covariancePairs() const { return {}; }
  // Fills out.estimates 1..d and out.predictions 1..J.
  virtual void estimate(PreparedSample& sample, const FloatVector1& y, Prediction method, TraitEstimates& out) const = 0;
  virtual JackknifeSums begin(int g, const TraitEstimates& full) const = 0;
  virtual void accumulate(JackknifeSums& sums, const TraitEstimates& sample, int df) const = 0;
  virtual const VarianceHeadForm& headForm() const = 0;
  // The section of trait t (1-based) from its sums over g samples.
  virtual void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const = 0;
};

// The records the variance engines keep for the chain's later engines.
struct VarianceFiles {
  // Estimate records: sample-major in the cell jackknife, trait-major over blocks.
  const ChainFile* estimates;
  const ChainFile* predictions = nullptr;  // cell engines: prediction records, sample-major
  // Estimate and prediction files created anew after the report head, each
  // confirmed by this line; a failure prints createFailure with the name.
  const char* createdLine = nullptr;
  const char* createFailure = nullptr;
};

// The variance engines' console lines.
struct VarianceConsole {
  // "Total size ..." once the model is read (n, E, T), on its stream.
  const char* modelSizeLine = nullptr;
  MessageStream modelSizeStream = MessageStream::Error;
  MessageStream dataEndStream = MessageStream::Output;  // "\n\n" after the data
  // The full data's line of each trait: fields {trait} {title} {n} {first} {last}; none where null.
  const char* traitLine = nullptr;
  MessageStream traitLineStream = MessageStream::Error;
  // Asked on standard output when the model file declares no traits: the
  // answer is the trait count, and the traits are the trait file's columns.
  const char* traitCountPrompt = nullptr;
};

// Where the engines of the MINQUE(1) family differ.
struct Minque1Options {
  const char* user = "Public Users.";
  bool lupZeroesNonPositive = true;  // else LUP keeps the raw effects
};

// Where the engines of the MINQUE(0/1) family differ.
struct Minque01Options {
  // The component coefficients: term 1 alone decides the triploid
  // coefficients, and model code 1 weighs term 4 by the level counts.
  SeedComponentRules componentRules{.triploidFromTerm3 = false, .term4FollowsLevels = true};
  // Negative variance estimates, starts and pseudo-values set to 0 (and the
  // zero-error sum taken after the covariance rule).
  bool clampsVariances = false;
  bool predictsTrailingTerms = true;   // else only terms 1..T - TC
  BilingualText heritabilityHeading{};
  const char* chineseTitle = nullptr;  // printf: the trait title, the user
  bool printsLastIncidence = false;    // "Ul = ..., Uv = ..." once the model is read
};

// Where the heterosis engines differ.
struct HeterosisOptions {
  // MINQUE(0/1): the report lines in which the engines differ.
  const struct HeterosisTexts* texts = nullptr;
  // MINQUE(1), the diallel heterosis: what ends the section of a trait.
  const char* diallelSectionEnd = "\n";
};

// What else differs between the variance engines: the method family (a
// strategy) and its options, the files and the console lines.
struct VarianceProgram {
  // The method family, made from the run's model (which it checks).
  std::unique_ptr<VarianceMethod> (*method)(const VarianceProgram& program, const EngineRun& run);
  VarianceFiles files;
  VarianceConsole console;
  // The trait values are the trait file's columns (the data file gives the
  // titles and the design), else the data file's values.
  bool traitsFromTraitFile = false;
  Minque1Options minque1;
  Minque01Options minque01;
  HeterosisOptions heterosis;
};

std::unique_ptr<EngineAnalysis> makeVarianceAnalysis(const VarianceProgram& program);

// What the variance engines' rows share.
inline constexpr DataFitTexts kVarianceDataFit{
    .recordCount = "The data file {data} holds {dataRecords} records and its model file {model} {modelRecords}. Quit Analysis! \n",
    .environments = "The environments of the data file {data} differ from those of its model file {model}. Quit Analysis! \n",
};
inline constexpr const char* kVarianceReportOpenFailure = "Can't Open *.var File. Quit Analysis! \n";
inline constexpr BilingualText kVarianceTimeLine{"\n Time Used (Hour) = %f \n", "\n 电脑运行时间为%f小时\n"};
// The scratch files of the MINQUE(0/1) cell engines: the rows of the full data
// and of the samples, removed at the end; the estimates kept for the chain.
inline EngineScratch minque01CellScratch() {
  return {.created = {&chain::kRows2, &chain::kRows3, &chain::kCellEstimates, &chain::kCellPredictions},
          .fullRows = &chain::kRows2,
          .sampleRows = &chain::kRows3,
          .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kCellPredictions}};
}
// The scratch files of the block engines, kept for the chain's later engines.
inline EngineScratch blockVarianceScratch(const char* createdLine, const char* createFailure) {
  return {.created = {&chain::kBlockFullRows, &chain::kBlockSampleRows, &chain::kBlockFullBlocks,
                      &chain::kBlockSampleBlocks, &chain::kBlockEstimates},
          .createdLine = createdLine,
          .createFailure = createFailure,
          .fullRows = &chain::kBlockFullRows,
          .sampleRows = &chain::kBlockSampleRows,
          .fullBlocks = &chain::kBlockFullBlocks,
          .sampleBlocks = &chain::kBlockSampleBlocks};
}
// The regional-trial engines' open failures and report failure.
inline constexpr ChainOpenFailures kTrialOpenFailures{
    .data = "Can't Open This Data File. Quit Analysis!\n",
    .model = "Can't Open *.mat File. Quit Analysis! ",
    .trait = "Can't Open *.dat File. Quit Analysis! ",
};
inline constexpr const char* kTrialReportOpenFailure = "Can't Open The Report File. Quit Analysis! \n";
// "Total size" line of the engines that print it.
inline constexpr const char* kModelSizeLine = "\n\n Total size = %d, Fixed effect = %d, Random factor = %d\n";

// Ends the run unless the model has one component per random term and the
// error, and design columns.
void requireVarianceModel(const ModelFile& model);

// The method families.
std::unique_ptr<VarianceMethod> makeMinque1Method(const VarianceProgram& program, const EngineRun& run);
std::unique_ptr<VarianceMethod> makeMinque01Method(const VarianceProgram& program, const EngineRun& run);
// The regional-trial random model (trialr_varcomp1C).
std::unique_ptr<VarianceMethod> makeTrialMethod(const VarianceProgram& program, const EngineRun& run);

}  // namespace marl
