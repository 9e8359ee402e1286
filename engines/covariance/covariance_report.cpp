/*
 * Writes the covariance report: a head, then one section per trait pair. The constant forms hold
 * the bilingual texts, marks and switches in which the engines differ, and the writing functions
 * read them instead of branching on the engine. A section takes the scaled full-data estimates and
 * jackknife sums of a pair, turns them into estimates with standard errors, and passes them to a
 * SectionWriter that adds the P-value and mark. The standard section also stores its estimates
 * back into the pair's sums for the correlations that follow, so those sums are used up by one
 * call.
 */
#include "engines/covariance/covariance_report.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "engine_core/numerics.h"
#include "run_support/program_profile.h"
#include "run_support/run_error.h"

namespace marl {
namespace {

constexpr BilingualText kReferencesHead{"\n For Statistical Methods, Seeing the Following References:\n",
                                        "\n 统计方法参见下列文献:\n"};
// The common list, used by every form that leaves its own references empty.
constexpr BilingualText kReferences{
    " 1. Rao, C. R. (1971) Estimation of variance and covariance components - MINQUE theory.\n"
    "    Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Rao, C. R. (1971) Minimum variance quadratic unbiased estimation of variance components.\n"
    "    Journal of Multivariate Analysis 1: 445-456.\n"
    " 3. Miller, R. G. (1974) The jackknife - a review. Biometrika 61: 1-15.\n"
    " 4. Searle, S. R., G. Casella and C. E. McCulloch (1992) Variance Components. Wiley, New York.\n",
    " 1. Rao, C. R. (1971) 方差和协方差分量的估算 - MINQUE理论.\n"
    "    Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Rao, C. R. (1971) 方差分量的最小方差二次无偏估算.\n"
    "    Journal of Multivariate Analysis 1: 445-456.\n"
    " 3. Miller, R. G. (1974) Jackknife方法综述. Biometrika 61: 1-15.\n"
    " 4. Searle, S. R., G. Casella and C. E. McCulloch (1992) 方差分量 (Variance Components). Wiley, New York.\n"};
constexpr BilingualText kLegend1{" NS = Not significant; S+ = Significant at 0.10 level. \n",
                                 " NS = 不显著; S+ = 在0.10水平上显著. \n"};
constexpr BilingualText kLegend2{" S* = Significant at 0.05 level; S** = Significant at 0.01 level. \n\n",
                                 " S* = 在0.05水平上显著; S** = 在0.01水平上显著. \n\n"};
// std::ctime ends its text with a newline, so this line is followed by an empty one.
constexpr BilingualText kDateLine{"Date and Time for Analysis: %s\n", "分析日期和时间: %s\n"};

// Full-data variances at or below this floor give a correlation line of 0 with SE 0, since the
// quotient has no usable root there.
constexpr double kEstimateFloor = 1e-10;

}  // namespace

// The texts are print formats, and one argument list serves both languages, so each pair must keep
// the same conversions in the same order: three numbers and the path in the header, two traits and
// the user label in the title. Each mark carries the newline that ends its line.
const CovarianceReportForm kCovcomp0CReport{
     .header = {" \n Traits =, %d\n Variance components = , %d\n Degree of freedom = , %d\n File name is %s \n ",
                " \n 性状数 =, %d\n 方差分量数 = , %d\n 自由度 = , %d\n 文件名为 %s \n "},
     .methodLine = {"\n Variance Components Estimated by MINQUE(0/1) with COVCOMP0C.EXE. \n",
                    "\n 用MINQUE(0/1)法估算方差分量 (COVCOMP0C.EXE). \n"},
     .jackknifeLine = {"\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n",
                       "\n 用单元均值的Jackknife法估算标准误. \n"},
     .title = {"\n Covariances and Correlations Between, %s &, %s ,for, %s:\n",
               "\n 性状, %s &, %s ,的协方差和相关系数, %s:\n"},
     .userLabel = {"Public Users.", "公共用户."},
     .componentHead = {"\n Covariances, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                       "\n 协方差, 估计值,   标准误,  双尾t测验P值\n"},
     .showMultiplier = true,
     .totalsHead = {"\n Cov <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test \n",
                    "\n 协方差 <1=G+GE><2=表型>, 估计值,   标准误,  双尾t测验P值 \n"},
     .correlationHead = {"\n Correlation, Estimates,   S.E.,  P-value of Two Tail t-Test \n",
                         "\n 相关系数, 估计值,   标准误,  双尾t测验P值 \n"},
     .correlationTotalsHead = {"\n Cor <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test \n",
                               "\n 相关系数 <1=G+GE><2=表型>, 估计值,   标准误,  双尾t测验P值 \n"},
     .marks = {" NS\n", " S+\n", " S*\n", " S**\n"},
     .clampVarianceEstimates = false,
     .invertLargeRatios = true};

// Differs from the MINQUE(0/1) form in behaviour as well as wording: negative variance estimates
// count as 0, no multiplier is printed, and large ratios enlarge a standard error instead of
// shrinking it.
const CovarianceReportForm kCovcomp1CReport{
     .header = {" \n Traits =, %d\n Covariance components = , %d\n Degree of freedom = , %d\n File name is %s \n ",
                " \n 性状数 =, %d\n 协方差分量数 = , %d\n 自由度 = , %d\n 文件名为 %s \n "},
     .methodLine = {"\n Covariance Components Estimated by MINQUE(1) with COVCOMP1C.EXE.\n\n",
                    "\n 用MINQUE(1)法估算协方差分量 (COVCOMP1C.EXE).\n\n"},
     .jackknifeLine = {"\n Jackknifing Over Cell Mean Conducted for Estimating S.E. \n",
                       "\n 用单元均值的Jackknife法估算标准误. \n"},
     .title = {"\n Covariances and Correlations Between, %s, , &, %s, for %s:\n",
               "\n 性状, %s, , &, %s, 的协方差和相关系数, %s:\n"},
     .userLabel = {"Public Users.", "公共用户."},
     .componentHead = {"\n Covariances, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                       "\n 协方差, 估计值,   标准误,  双尾t测验P值\n"},
     .showMultiplier = false,
     .totalsHead = {"\n Cov <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                    "\n 协方差 <1=G+GE><2=表型>, 估计值,   标准误,  双尾t测验P值\n"},
     .correlationHead = {"\n Correlation, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                         "\n 相关系数, 估计值,   标准误,  双尾t测验P值\n"},
     .correlationTotalsHead = {"\n Cor <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                               "\n 相关系数 <1=G+GE><2=表型>, 估计值,   标准误,  双尾t测验P值\n"},
     .marks = {" NS \n", " S +\n", " S *\n", " S **\n"},
     .clampVarianceEstimates = true,
     .invertLargeRatios = false};

// The cell covariance report of the regional trials: its own program in the
// method line, no jackknife line in the Chinese head, five references, the
// totals' S.E. as their pseudo-values give it, every label with its twin.
const CovarianceReportForm kTrialrCovcomp1CReport = [] {
  // Starts from a copy, so later changes to the cell form carry over unless they are overridden
  // here. That form is defined above in the same file, which guarantees that it is initialised
  // first.
  CovarianceReportForm form = kCovcomp1CReport;
  form.methodLine = {"\n Covariance Components Estimated by MINQUE(1) with TRIALR_COVCOMP1C.EXE.\n\n",
                     "\n 用MINQUE(1)法估算协方差分量 (TRIALR_COVCOMP1C.EXE).\n\n"};
  form.jackknifeLine = {kCovcomp1CReport.jackknifeLine.english, ""};
  // Affects the covariance totals alone; the component lines and the correlations still have their
  // errors rescaled.
  form.plainTotalErrors = true;
  // A non-empty English text is what makes the head use this list in place of the common one, in
  // either language.
  form.references = {
      " 1. Rao, C. R. (1971) Estimation of variance and covariance components - MINQUE theory.\n"
      "    Journal of Multivariate Analysis 1: 257-275.\n"
      " 2. Rao, C. R. (1971) Minimum variance quadratic unbiased estimation of variance components.\n"
      "    Journal of Multivariate Analysis 1: 445-456.\n"
      " 3. Quenouille, M. H. (1956) Notes on bias in estimation. Biometrika 43: 353-360.\n"
      " 4. Miller, R. G. (1974) The jackknife - a review. Biometrika 61: 1-15.\n"
      " 5. Searle, S. R., G. Casella and C. E. McCulloch (1992) Variance Components. Wiley, New York.\n",
      " 1. Rao, C. R. (1971) 方差和协方差分量的估算 - MINQUE理论.\n"
      "    Journal of Multivariate Analysis 1: 257-275.\n"
      " 2. Rao, C. R. (1971) 方差分量的最小方差二次无偏估算.\n"
      "    Journal of Multivariate Analysis 1: 445-456.\n"
      " 3. Quenouille, M. H. (1956) 估算中的偏差. Biometrika 43: 353-360.\n"
      " 4. Miller, R. G. (1974) Jackknife方法综述. Biometrika 61: 1-15.\n"
      " 5. Searle, S. R., G. Casella and C. E. McCulloch (1992) 方差分量 (Variance Components). Wiley, New York.\n"};
  // Component labels take a name and total labels a number; swapping the conversions would not
  // match what SectionWriter passes.
  form.componentLabel = {"%s Cov, ", "%s 协方差, "};
  form.totalLabel = {"Cov %d, ", "协方差 %d, "};
  form.correlationLabel = {"%s Cor, ", "%s 相关, "};
  form.correlationTotalLabel = {"Cor %d, ", "相关 %d, "};
  return form;
}();
// Shares most texts with the cell form, so an edit there changes this report too. The title and
// component head are spelled out because they differ from it by a space before the newline.
const CovarianceReportForm kCovcomp0RReport{
     .header = kCovcomp0CReport.header,
     .methodLine = {"\n Variance Components Estimated by MINQUE(0/1) with COVCOMP0R.EXE. \n",
                    "\n 用MINQUE(0/1)法估算方差分量 (COVCOMP0R.EXE). \n"},
     .jackknifeLine = {kBlockJackknifeLine, "\n 用区组的Jackknife法估算标准误. \n"},
     .title = {"\n Covariances and Correlations Between, %s &, %s ,for, %s: \n",
               "\n 性状, %s &, %s ,的协方差和相关系数, %s: \n"},
     .userLabel = kCovcomp0CReport.userLabel,
     .componentHead = {"\n Covariances, Estimates,   S.E.,  P-value of Two Tail t-Test \n",
                       "\n 协方差, 估计值,   标准误,  双尾t测验P值 \n"},
     .showMultiplier = true,
     .totalsHead = kCovcomp0CReport.totalsHead,
     .correlationHead = kCovcomp0CReport.correlationHead,
     .correlationTotalsHead = kCovcomp0CReport.correlationTotalsHead,
     .marks = kCovcomp0CReport.marks,
     .clampVarianceEstimates = false,
     .invertLargeRatios = true};

// The user label has no full stop and the marks have no space inside, unlike the cell form from
// which the heads are taken.
const CovarianceReportForm kCovcomp1RReport{
     .header = kCovcomp1CReport.header,
     .methodLine = {"\n Covariance Components Estimated by MINQUE(1) with COVCOMP1R.EXE.\n\n",
                    "\n 用MINQUE(1)法估算协方差分量 (COVCOMP1R.EXE).\n\n"},
     .jackknifeLine = {kBlockJackknifeLine, "\n 用区组的Jackknife法估算标准误. \n"},
     .title = kCovcomp1CReport.title,
     .userLabel = {"Public Users", "公共用户"},
     .componentHead = kCovcomp1CReport.componentHead,
     .showMultiplier = false,
     .totalsHead = kCovcomp1CReport.totalsHead,
     .correlationHead = kCovcomp1CReport.correlationHead,
     .correlationTotalsHead = kCovcomp1CReport.correlationTotalsHead,
     .marks = {" NS \n", " S+\n", " S*\n", " S**\n"},
     .clampVarianceEstimates = true,
     .invertLargeRatios = false};

// The seed-agronomy report: covcomp0C's head naming its own program, its
// own section (covariances and totals, no correlations).
const CovarianceReportForm kSeedagrocovReport = [] {
  // The copied correlation heads are emptied below, as writeSeedAgronomySection prints no
  // correlations. That section does not read the clamp and ratio switches either, so their copied
  // values have no effect.
  CovarianceReportForm form = kCovcomp0CReport;
  form.methodLine = {"\n Variance Components Estimated by MINQUE(0/1) with SEEDAGROCOV.EXE. \n",
                     "\n 用MINQUE(0/1)法估算方差分量 (SEEDAGROCOV.EXE). \n"};
  form.title = {"\n Covariances Between %s & %s for %s:\n", "\n 性状 %s & %s 的协方差, %s:\n"};
  form.showMultiplier = false;
  form.totalsHead = {"\n Cov <1=Genotypic><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
                     "\n 协方差 <1=遗传><2=表型>, 估计值,   标准误,  双尾t测验P值\n"};
  form.correlationHead = {};
  form.correlationTotalsHead = {};
  return form;
}();

namespace {

// Mean pseudo-value and jackknife variance of a slot.
struct SlotMoments {
  double mean = 0.0;
  double variance = 0.0;
};

// The sums hold g pseudo-values, so g must not be 0. Both sums have to be read before a section
// overwrites the slot.
SlotMoments slotMoments(double sum, double squares, int g) {
  return {sum / g, jackknifeVariance(sum, squares, g)};
}

// The jackknife variance of an estimate rescaled by |estimate / mean
// pseudo-value|; a zero mean leaves nothing to scale by (SE 0).
double rescaledVariance(double estimate, const SlotMoments& moments, bool invertLargeRatio) {
  if (moments.mean == 0.0) return 0.0;
  // Scaling the error by this ratio keeps estimate / SE the same size as mean / SE of the
  // pseudo-values, so the test result carries over to the printed estimate.
  const double ratio = std::fabs(estimate / moments.mean);
  // With estimate 2, mean 1 and variance 0.04 the ratio is 2: the inverted form gives 0.01 (SE
  // 0.1), the plain one 0.16 (SE 0.4). Up to a ratio of 1 both agree.
  if (invertLargeRatio && ratio > 1.0) return moments.variance / (ratio * ratio);
  return ratio * ratio * moments.variance;
}

// Writes the tested lines of a section: label, estimate, SE, |P|, mark;
// the file is flushed after every line.
class SectionWriter {
 public:
  // Keeps references to the file and the form, so both must outlive the writer.
  SectionWriter(CheckedFile& out, const CovarianceReportForm& form, int df) : out_(out), form_(form), df_(df) {}

  // The multiplier is passed by pointer so that nullptr can mean "print none", which a value of 0
  // could not express.
  void named(const BilingualText& label, const std::string& name, const char* estimateFormat, double estimate,
             double variance, const float* multiplier = nullptr) {
    out_.print(label.text().c_str(), reportName(name).c_str());
    fields(estimateFormat, estimate, variance, multiplier);
  }
  void numbered(const BilingualText& label, int number, const char* estimateFormat, double estimate, double variance) {
    out_.print(label.text().c_str(), number);
    fields(estimateFormat, estimate, variance, nullptr);
  }
  void text(const std::string& s) { out_.write(s); }

 private:
  void fields(const char* estimateFormat, double estimate, double variance, const float* multiplier) {
    // A variance that is zero, negative or NaN gives SE 0 and so keeps the square root from
    // failing.
    const double se = variance > 0.0 ? std::sqrt(variance) : 0.0;
    const double p = std::fabs(twoTailedP(estimate, se, df_));
    out_.print(estimateFormat, estimate);
    out_.print(", %g, %.3g, ", se, p);
    if (multiplier) out_.print("/%g,  ", static_cast<double>(*multiplier));
    // The mark is chosen from the unrounded P, so it can disagree with the three digits printed at
    // a limit. Its text also ends the line.
    out_.write(significanceMark(p, form_.marks));
  }

  CheckedFile& out_;
  const CovarianceReportForm& form_;
  int df_;
};

// A section's title and component head; the writer of its lines.
SectionWriter startSection(CheckedFile& report, const CovarianceReportForm& form, const CovarianceSectionContext& context) {
  report.print(form.title.text().c_str(), reportName(context.traitI).c_str(), reportName(context.traitJ).c_str(),
               form.userLabel.text().c_str());
  report.write(form.componentHead.text());
  // g jackknife samples leave g - 1 degrees of freedom for the t-test of every line in the
  // section.
  return SectionWriter(report, form, context.g - 1);
}

}  // namespace

void writeCovarianceHeader(CheckedFile& report, const CovarianceReportForm& form, int traits, int components, int df,
                           const std::string& reportPath, std::time_t start) {
  report.print(form.header.text().c_str(), traits, components, df, reportName(reportPath).c_str());
  report.print(kDateLine.text().c_str(), std::ctime(&start));
  // Looks at the first character of the English text alone; the choice then holds for both
  // languages.
  const BilingualText& references = *form.references.english ? form.references : kReferences;
  for (const BilingualText* text : {&form.methodLine, &form.jackknifeLine, &kReferencesHead, &references, &kLegend1, &kLegend2})
    report.write(text->text());
}

// Overwrites the variance and covariance sums of the pair with full-data estimates, slot by slot,
// and reads them again for the correlations. A second call on the same pair would take those
// estimates for sums of pseudo-values, so the pair has to be accumulated anew first.
void writeCovarianceSection(CheckedFile& report, const CovarianceReportForm& form, const CovarianceSectionContext& context,
                            CovarianceJackknife& pair) {
  const CovarianceComponents& c = *context.components;
  const std::vector<std::string>& names = *context.componentNames;
  const int g = context.g;
  const int nc = c.nc;
  SectionWriter out = startSection(report, form, context);

  double sumI = 0.0, sumCov = 0.0, sumJ = 0.0;
  for (int i = 1; i <= nc; ++i) {
    // A component with multiplier 0 is not in the model. Its slots keep their old sums, which is
    // harmless because the correlation loop skips it as well.
    if (c.multiplier[i] == 0.0f) continue;
    // Undoes the factor g of the scaled value: 6 with g = 10 is an estimate of 0.6.
    const double e = pair.scaled[kCovariance][i] / g;
    // Must come before the assignment to sumCovariance[i] below, which destroys the sum.
    const SlotMoments moments = slotMoments(pair.sumCovariance[i], pair.sumCovarianceSquares[i], g);
    // Components use the plain ratio whatever the form says; invertLargeRatios governs the totals
    // and correlations.
    const double variance = rescaledVariance(e, moments, false);
    double eI = pair.scaled[kVarianceA][i] / g;
    double eJ = pair.scaled[kVarianceB][i] / g;
    // Covers every slot of the two variance rows, the traits' own covariance components included;
    // the pair's covariance `e` keeps its sign.
    if (form.clampVarianceEstimates) {
      if (eI < 0.0) eI = 0.0;
      if (eJ < 0.0) eJ = 0.0;
    }
    int times = 1;
    if (c.isCovariance(i)) {
      const CovariancePair& terms = c.pairOf(i);
      // Tests the scaled values rather than the clamped ones, so a term that was negative and
      // merely printed as 0 does not cancel the component.
      if (pair.scaled[kVarianceA][terms.termA] == 0.0f || pair.scaled[kVarianceA][terms.termB] == 0.0f) eI = 0.0;
      if (pair.scaled[kVarianceB][terms.termA] == 0.0f || pair.scaled[kVarianceB][terms.termB] == 0.0f) eJ = 0.0;
      times = 2;
    }
    sumI += times * eI;
    sumCov += times * e;
    sumJ += times * eJ;
    // From here on these slots hold estimates, not sums; the correlation lambda depends on that.
    pair.sumVarianceA[i] = static_cast<float>(eI);
    pair.sumCovariance[i] = static_cast<float>(e);
    pair.sumVarianceB[i] = static_cast<float>(eJ);
    out.named(form.componentLabel, names[static_cast<std::size_t>(i)], "%g", e, variance,
              form.showMultiplier ? &c.multiplier[i] : nullptr);
  }

  out.text(form.totalsHead.text());
  // Index 0 is padding, so that the PairRow values index the array directly.
  const double residual[4] = {0.0, pair.scaled[kVarianceA][nc] / g, pair.scaled[kCovariance][nc] / g,
                              pair.scaled[kVarianceB][nc] / g};
  // Runs downwards, so the phenotypic total is printed before G+GE.
  for (int k = 2; k >= 1; --k) {
    const int slot = nc + k;
    const SlotMoments moments = slotMoments(pair.sumCovariance[slot], pair.sumCovarianceSquares[slot], g);
    // The ratio is taken from the total in `scaled`, while the printed estimate is added up from
    // the lines above.
    const double variance = form.plainTotalErrors
                                ? moments.variance
                                : rescaledVariance(pair.scaled[kCovariance][slot] / g, moments, form.invertLargeRatios);
    const bool phenotypic = k == 2;
    // With a term of 0.6, a covariance component of 0.1 and a residual of 0.3 the phenotypic total
    // is 0.6 + 2 x 0.1 + 0.3 = 1.1, and G+GE is 0.8.
    const double e = phenotypic ? sumCov : sumCov - residual[kCovariance];
    pair.sumVarianceA[slot] = static_cast<float>(phenotypic ? sumI : sumI - residual[kVarianceA]);
    pair.sumCovariance[slot] = static_cast<float>(e);
    pair.sumVarianceB[slot] = static_cast<float>(phenotypic ? sumJ : sumJ - residual[kVarianceB]);
    out.numbered(form.totalLabel, k, "%g", e, variance);
  }

  // Combines the stored full-data estimates of a slot with the spread of its pseudo-value
  // correlations, whose sums are still intact. It is valid only after both loops above have filled
  // the slots.
  const auto correlation = [&](int slot) {
    const SlotMoments moments = slotMoments(pair.sumCorrelation[slot], pair.sumCorrelationSquares[slot], g);
    const double vI = pair.sumVarianceA[slot];
    const double vJ = pair.sumVarianceB[slot];
    if (vI <= kEstimateFloor || vJ <= kEstimateFloor) return std::pair<double, double>{0.0, 0.0};
    const double r = pair.sumCovariance[slot] / std::sqrt(vI) / std::sqrt(vJ);
    // Uses the quotient before it is limited: covariance 3 with variances 4 and 1 gives 1.5 for
    // the ratio, though 1 is printed.
    const double variance = rescaledVariance(r, moments, form.invertLargeRatios);
    return std::pair<double, double>{r > 1.0 ? 1.0 : (r < -1.0 ? -1.0 : r), variance};
  };
  out.text(form.correlationHead.text());
  for (int i = 1; i <= nc; ++i) {
    // A covariance component has no correlation line of its own; it enters the correlations
    // through the totals. The residual does get a line.
    if (c.multiplier[i] == 0.0f || c.isCovariance(i)) continue;
    const auto [r, variance] = correlation(i);
    out.named(form.correlationLabel, names[static_cast<std::size_t>(i)], "%f", r, variance);
  }
  out.text(form.correlationTotalsHead.text());
  for (int k = 2; k >= 1; --k) {
    const auto [r, variance] = correlation(nc + k);
    out.numbered(form.correlationTotalLabel, k, "%f", r, variance);
  }
}

// Works from the pseudo-value sums alone, ignores `scaled`, and leaves the pair unchanged, unlike
// writeCovarianceSection.
void writeSeedAgronomySection(CheckedFile& report, const CovarianceReportForm& form,
                              const CovarianceSectionContext& context, CovarianceJackknife& pair) {
  const CovarianceComponents& c = *context.components;
  const std::vector<std::string>& names = *context.componentNames;
  const int g = context.g;
  const int nc = c.nc;
  SectionWriter out = startSection(report, form, context);
  // Every line reports the mean pseudo-value with the plain jackknife SE.
  const auto line = [&](int slot) {
    return std::pair<double, double>{pair.sumCovariance[slot] / g,
                                     jackknifeVariance(pair.sumCovariance[slot], pair.sumCovarianceSquares[slot], g)};
  };
  double total = 0.0;
  for (int i = 1; i <= nc; ++i) {
    // Skipping these does not disturb the total: with multiplier 0 both parts of each pseudo-value
    // are 0.
    if (c.multiplier[i] == 0.0f) continue;
    const auto [e, variance] = line(i);
    total += e;
    out.named(form.componentLabel, names[static_cast<std::size_t>(i)], "%g", e, variance);
  }
  out.text(form.totalsHead.text());
  for (int k = 2; k >= 1; --k) {
    // The estimate comes from the component lines, but its error comes from the total's own slot,
    // because variances of correlated components cannot simply be added. Lines of 0.5 and 0.2 with
    // a residual of 0.3 give 1.0 phenotypic and 0.7 genotypic.
    const double e = k == 2 ? total : total - line(nc).first;
    out.numbered(form.totalLabel, k, "%g", e, line(nc + k).second);
  }
}

}  // namespace marl
