#pragma once
// The covariance report (".COV"): header, one section per trait pair with
// covariance components, totals and correlations, each with its jackknife
// standard error, two-tail t-test and mark, and the time line.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "engines/common/checked_file.h"
#include "engines/common/covariance_components.h"
#include "engines/common/engine_run.h"
#include "engines/common/significance.h"
#include "engines/covariance/covariance_estimation.h"

namespace marl {

// What differs between the report writers of the covariance engines.
struct CovarianceReportForm {
  BilingualText header;  // traits, component count, df, report path
  BilingualText methodLine;
  BilingualText jackknifeLine;
  BilingualText title;  // trait I, trait J, user label
  BilingualText userLabel;
  BilingualText componentHead;
  bool showMultiplier;  // "/%g,  " after the P-value of a component
  BilingualText totalsHead;
  BilingualText correlationHead;
  BilingualText correlationTotalsHead;
  SignificanceMarks marks;
  bool clampVarianceEstimates;  // negative variance estimates count as 0
  bool invertLargeRatios;       // totals and correlations: v/ratio² when the ratio exceeds 1
  // The covariance totals "2" and "1" with the plain jackknife S.E. of their
  // pseudo-value sums (else rescaled as the components are).
  bool plainTotalErrors = false;
  // The literature of the head (none: the four references of the family).
  BilingualText references{};
  // The labels of the tested lines: a component's name, a total's number.
  BilingualText componentLabel{"%s Cov, ", "%s Cov, "};
  BilingualText totalLabel{"Cov %d, ", "Cov %d, "};
  BilingualText correlationLabel{"%s Cor, ", "%s Cor, "};
  BilingualText correlationTotalLabel{"Cor %d, ", "Cor %d, "};
};

extern const CovarianceReportForm kCovcomp0CReport;
extern const CovarianceReportForm kCovcomp1CReport;
extern const CovarianceReportForm kTrialrCovcomp1CReport;
extern const CovarianceReportForm kCovcomp0RReport;
extern const CovarianceReportForm kCovcomp1RReport;
extern const CovarianceReportForm kSeedagrocovReport;

void writeCovarianceHeader(CheckedFile& report, const CovarianceReportForm& form, int traits, int components, int df,
                           const std::string& reportPath, std::time_t start);

struct CovarianceSectionContext {
  int g = 0;
  const CovarianceComponents* components = nullptr;     // multipliers, pairs
  const std::vector<std::string>* componentNames = nullptr;  // 1..nc
  std::string traitI, traitJ;
};

// One pair's section from pair.scaled and the sums; the variance and
// covariance sums of the components and totals are replaced by the reported
// estimates on the way (the correlations read them).
void writeCovarianceSection(CheckedFile& report, const CovarianceReportForm& form, const CovarianceSectionContext& context,
                            CovarianceJackknife& pair);

// The seed-agronomy section: every component with a multiplier and the
// genotypic and phenotypic totals, each the mean pseudo-value of the cross
// row with its plain jackknife SE.
void writeSeedAgronomySection(CheckedFile& report, const CovarianceReportForm& form,
                              const CovarianceSectionContext& context, CovarianceJackknife& pair);

}  // namespace marl
