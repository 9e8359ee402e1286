#pragma once
// The covariance analysis over cell means (covcomp0C, covcomp1C): for every
// pair of traits the covariance components by MINQUE, combined with both
// traits' variance components that the chain's variance engine left in
// "MATKVX.var", jackknifed over groups of consecutive records, and written
// as the covariance report (".COV").

#include <memory>

#include "covariance_components.h"
#include "covariance_estimation.h"
#include "covariance_report.h"
#include "engine_frame.h"

namespace marl {

// How a covariance engine estimates: its components, the cross estimates of
// a pair on a prepared sample (row kCovariance of `pair`), and the jackknife
// start and accumulation of the three rows.
struct CovarianceEstimator {
  CovarianceComponents (*components)(const ModelFile& model, const AasChainArguments& args);
  std::vector<std::string> (*componentNames)(const CovarianceComponents& components, const ModelFile& model);
  void (*crossEstimates)(PreparedSample& sample, const CovarianceComponents& components, const FloatVector1& yA,
                         const FloatVector1& yB, CovarianceJackknife& pair);
  void (*begin)(CovarianceJackknife& pair, const CovarianceComponents& components, int g);
  void (*accumulate)(CovarianceJackknife& pair, const CovarianceComponents& components, int df);
};

// MINQUE(0/1): seed model files, covariance components between paired terms
// (argument 8), model code 2 read as 0.
extern const CovarianceEstimator kMinque01Covariance;
// MINQUE(1): the random terms and the error with the variance engines'
// component coefficients.
extern const CovarianceEstimator kMinque1Covariance;
// MINQUE(1) of the regional trials: every coefficient 1.
extern const CovarianceEstimator kTrialCovariance;

// What else differs between the cell covariance engines.
struct CellCovarianceProgram {
  const CovarianceEstimator& estimator;
  const CovarianceReportForm& report;
  bool traitsFromDataFile;         // else from the trait file
  const char* crossFile;           // raw cross estimates: pair r on sample s at record r + s P
  bool announceFiles;              // confirms the estimate and cross files on standard error
  const char* pairLineBefore;      // "Cor %d & %d..." before a pair's section (nullptr: none)
  const char* pairLineAfter;       // ... or after it
  // When "MATKVX.var" is missing (else the estimate file's open failure).
  const char* estimatesMissing = nullptr;
};

std::unique_ptr<EngineAnalysis> makeCellCovariance(const CellCovarianceProgram& program);

// What the cell covariance engines' rows share.
inline constexpr const char* kCovarianceReportOpenFailure = "Can't Open Cor File. Quit Analysis! \n";
inline constexpr DataFitTexts kCovarianceDataFit{
    .recordCount = "The data file {data} does not match its model file {model} ({dataRecords} and {modelRecords} "
                   "records, or other environments). Quit Analysis! \n",
    .environments = "The data file {data} does not match its model file {model} ({dataRecords} and {modelRecords} "
                    "records, or other environments). Quit Analysis! \n",
};
inline constexpr BilingualText kCovarianceTimeLine{"\n Time Used (Hour) = %f \n", "\n 运算时间 (小时) = %f \n"};

}  // namespace marl
