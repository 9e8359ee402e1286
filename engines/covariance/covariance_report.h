#pragma once
// The covariance report (".COV"): header, one section per trait pair with
// covariance components, totals and correlations, each with its jackknife
// standard error, two-tail t-test and mark, and the time line.

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "checked_file.h"
#include "covariance_components.h"
#include "covariance_estimation.h"
#include "significance.h"

namespace marl {

struct BilingualText {
  const char* english;
  const char* chineseUtf8;
  std::string text() const;  // by the current language, in the program's encoding
};

// What differs between the report writers of the covariance engines.
struct CovarianceReportForm {
  std::string_view program;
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
};

const CovarianceReportForm& covarianceReportForm(std::string_view program);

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

// "\n Time Used (Hour) = %f \n" (Chinese twin by the language).
std::string timeUsedLine(double hours);

}  // namespace marl
