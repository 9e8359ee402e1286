#pragma once
// The covariance analysis of the agronomy, animal and seed chains (covcomp0C,
// covcomp1C over cell means; covcomp0R, covcomp1R over blocks): for every
// pair of traits the covariance components by MINQUE, combined with both
// traits' variance components that the chain's variance engine left in its
// estimate file, jackknifed as the row says, and written as the covariance
// report (".COV").

#include <memory>
#include <utility>
#include <vector>

#include "engines/common/covariance_components.h"
#include "engines/common/engine_frame.h"
#include "engines/covariance/covariance_estimation.h"
#include "engines/covariance/covariance_report.h"

namespace marl {

// How a covariance engine estimates: its components and the jackknife start
// and accumulation of the three rows (the cross estimates of a pair on a
// prepared sample are getSampleCovQuadForms for every engine).
struct CovarianceEstimator {
  CovarianceComponents (*components)(const ModelFile& model, const AasChainArguments& args);
  std::vector<std::string> (*componentNames)(const CovarianceComponents& components, const ModelFile& model);
  void (*begin)(CovarianceJackknife& pair, const CovarianceComponents& components, int g);
  void (*accumulate)(CovarianceJackknife& pair, const CovarianceComponents& components, int df);
};

// MINQUE(0/1): seed model files, covariance components between paired terms
// (argument 8), model code 2 read as 0; covcomp0C's multipliers and
// full-data estimates.
extern const CovarianceEstimator kMinque01Covariance;
// The same over blocks (covcomp0R): model code 1 weighs term 4 by the level
// counts, and negative full-data variances of the random terms count as 0.
extern const CovarianceEstimator kMinque01BlockCovariance;
// MINQUE(1): the random terms and the error with the variance engines'
// component coefficients.
extern const CovarianceEstimator kMinque1Covariance;
// MINQUE(1) of the regional trials: every coefficient 1.
extern const CovarianceEstimator kTrialCovariance;
// The seed-agronomy MINQUE(0/1): the random terms and the residual, each
// pair's covariance standing in its first term; the cross row alone.
extern const CovarianceEstimator kSeedAgronomyCovariance;

// The variance estimates the chain's variance engine left, and the cross
// estimates this engine keeps.
struct CovarianceFiles {
  // The variance estimates of every trait and sample (cell engines
  // sample-major, block engines trait-major), and the message when the file
  // does not open (nullptr: the engine reads none).
  const ChainFile* estimates;
  const char* openFailure;
  // When the estimate file is missing (else its open failure); "{file}" its name.
  const char* missing = nullptr;
  const char* writer = nullptr;  // the program to run first when the file was left for another run
  MessageStream failureStream = MessageStream::Error;
  const ChainFile* crosses;  // raw cross estimates: pair r on sample s at record r + s P (nullptr: none)
};

// The engine's console lines.
struct CovarianceConsole {
  const char* modelSizeLine;  // on standard output once the model is read (n, E, T)
  // On standard output after the model: the last record and coefficient of
  // the incidence ("%d", "%g"; nullptr: none).
  const char* incidenceEndLine = nullptr;
  bool announceFiles;                // confirms the estimate and cross files on standard error
  const char* traitLine = nullptr;   // "...%d...%s..." on standard error when a pair's first trait advances
  const char* pairLineBefore;        // "Cor %d & %d..." before a pair's section (nullptr: none)
  const char* pairLineAfter;         // ... or after it
  MessageStream pairLineStream = MessageStream::Error;
  const char* jackknifeEndLine = nullptr;  // on standard error after the last cell sample
};

// What else differs between the covariance engines.
struct CovarianceProgram {
  const CovarianceEstimator& estimator;
  const CovarianceReportForm& report;
  void (*writeSection)(CheckedFile& report, const CovarianceReportForm& form, const CovarianceSectionContext& context,
                       CovarianceJackknife& pair) = writeCovarianceSection;
  bool traitsFromDataFile;  // else from the trait file
  // Pairs of a seed trait (the first argument-7 traits) with an agronomy
  // trait, the seed trait outer; else every pair.
  bool seedAgronomyPairs = false;
  CovarianceFiles files;
  CovarianceConsole console;
};

std::unique_ptr<EngineAnalysis> makeCovarianceAnalysis(const CovarianceProgram& program);

// What the covariance engines' rows share.
inline constexpr const char* kCovarianceReportOpenFailure = "Can't Open Cor File. Quit Analysis! \n";
inline constexpr const char* kCellModelSizeLine = "\n\n Total size = %d, Fixed effect = %d, Random factor = %d\n";
inline constexpr const char* kBlockModelSizeLine = "\n\n Total size = %d, Fixed effect = %d, Random factor =%d\n";
inline constexpr const char* kCellEstimateOpenFailure = "Can't Open Var File. Quit Analysis! \n";
// The scratch files of the block engines: the MINQUE material of the chain's
// block variance engine, read and then removed (with the estimate file
// where `removed` names it).
inline EngineScratch preparedBlockScratch(const char* readFailure, const char* preparedBy,
                                          std::vector<const ChainFile*> removed) {
  return {.failureStream = MessageStream::Output,
          .fullRows = &chain::kBlockFullRows,
          .sampleRows = &chain::kBlockSampleRows,
          .fullBlocks = &chain::kBlockFullBlocks,
          .sampleBlocks = &chain::kBlockSampleBlocks,
          .readsPrepared = true,
          .readFailure = readFailure,
          .preparedBy = preparedBy,
          .removedAtEnd = std::move(removed)};
}
inline constexpr DataFitTexts kCovarianceDataFit{
    .recordCount = "The data file {data} does not match its model file {model} ({dataRecords} and {modelRecords} "
                   "records, or other environments). Quit Analysis! \n",
    .environments = "The data file {data} does not match its model file {model} ({dataRecords} and {modelRecords} "
                    "records, or other environments). Quit Analysis! \n",
};
inline constexpr BilingualText kCovarianceTimeLine{"\n Time Used (Hour) = %f \n", "\n 运算时间 (小时) = %f \n"};

}  // namespace marl
