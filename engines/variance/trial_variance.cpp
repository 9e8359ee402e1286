/*
 * Prints the variance section of one trait from its jackknife sums. The section writer reads the
 * level tables and fixed levels from the model once, then for each trait prints the title, runs a
 * short-lived section object and appends the fixed level means. Inside the section the components
 * come first, because their clamped estimates and total decide whether shares are printed and
 * which terms get predictions.
 */
#include "engines/variance/trial_variance.h"

#include <cmath>
#include <string>
#include <vector>

#include "engines/common/data_file.h"
#include "engines/common/significance.h"
#include "engines/common/variance_report.h"
#include "run_support/text_format.h"

namespace marl {

VarianceModel trialVarianceModel(const ModelFile& m) {
  // The derivation assigns the whole struct, so the trial's own settings have to follow it.
  VarianceModel v = deriveVarianceModel(m);
  v.coefficient.fill(1.0f);
  v.hasInteraction = false;
  v.joinTerm3 = false;
  return v;
}

namespace {

class TrialSection {
 public:
  TrialSection(CheckedFile& report, const ModelFile& model, const TrialLevelTables& tables, const JackknifeSums& sums, int g)
      : out_(report), m_(model), tables_(tables), sums_(sums), g_(g), df_(g - 1), K_(model.componentCount) {}

  void write() {
    out_.write(localized("\n Var Comp, Estimate,  S. E. , P-value for One-tail t-test\n",
                         "\n方差分量,   估计值,   标准误,   P-值\n"));
    // Clamped estimates, indexed from 1 like the components; the shares and the choice of
    // predicted terms below read them.
    std::vector<float> e(static_cast<std::size_t>(K_) + 1, 0.0f);
    float total = 0.0f;
    for (int i = 1; i <= K_; ++i) {
      float& estimate = e[static_cast<std::size_t>(i)];
      // The start sums carry g times the estimate: with g = 5, a start of 2.5 gives 0.5.
      estimate = sums_.start[i] / static_cast<float>(g_);
      double se = 0;
      double p = 1;
      // A negative estimate is reported as 0 with standard error 0 and P 1, without a t-test.
      if (estimate < 0.0f) {
        estimate = 0.0f;
      } else {
        se = scaledStandardError(estimate, sums_.sum[i], sums_.sumOfSquares[i], g_);
        p = oneTailedP(estimate, se, df_);
      }
      out_.print("(%d): %s, %g, %g, %.3g, ", i, reportName(m_.componentName(i)).c_str(), estimate, se, std::fabs(p));
      out_.write(significanceMark(p));
      // Adding the clamped values makes the shares sum to 1: estimates 3, -1 and 1 count as 3, 0
      // and 1, so the total is 4 and the shares are 0.75, 0 and 0.25.
      total += estimate;
    }
    out_.write("\n");
    // Index 0 of the sums belongs to the total; the components start at 1.
    const double totalSe = plainStandardError(sums_.sum[0], sums_.sumOfSquares[0], g_);
    const double totalP = oneTailedP(total, totalSe, df_);
    out_.print(localized("(%d): Var(Pheno.), %g, %g, %.3g,", "(%d): 表型方差Vp, %g, %g, %.3g,").c_str(), K_ + 1, total, totalSe,
               std::fabs(totalP));
    out_.write(significanceMark(totalP));

    // The total is 0 when no component is positive, and the shares would then divide by zero.
    if (total > 0.0f) {
      out_.write(localized("\n\nProportion of  Var(G)/Var(T), Estimate,  S. E. , P-value for One-tail t-test \n",
                           "\n\n方差分量比率, 估计值,   标准误,   P-值\n"));
      for (int i = 1; i <= K_; ++i) {
        const float share = e[static_cast<std::size_t>(i)] / total;
        const double se =
            share > 0.0f ? plainStandardError(sums_.proportionSum[i], sums_.proportionSumOfSquares[i], g_) : 0.0;
        // A standard error of 0 gives P 1 instead of a division by zero in the t-test.
        const double p = se > 0 ? oneTailedP(share, se, df_) : 1.0;
        out_.print("(%d): %s/Vp, %g, %g, %.3g, ", i, reportName(m_.componentName(i)).c_str(), share, se, std::fabs(p));
        out_.write(significanceMark(p));
      }
    }

    out_.write(localized("\n\nGenetic Predictor,  S. E. , P-value  for Two-tail t-test\n",
                         "\n\n遗传效应值,   预测值,   标准误,   P-值\n"));
    // Term k and component k share a number, so the clamped estimate of the component decides
    // whether its term is predicted. The trailing terms are left out.
    for (int k = 1; k <= m_.randomTermCount - m_.trailingTermCount; ++k)
      if (e[static_cast<std::size_t>(k)] > 0.0f && m_.levels(k) > 0) writePredictions(k);
    out_.write("\n\n");
  }

 private:
  void writePredictions(int k) {
    out_.print(localized("\n\n(%d): Random Effect is %s Effects \n", "\n\n(%d): %s 随机效应 \n").c_str(), k,
               reportName(m_.componentName(k)).c_str());
    const std::string code = trialTermCode(m_.componentName(k));
    const int first = m_.firstColumn(k);
    for (int j = 1; j <= m_.levels(k); ++j) {
      // The levels of a term lie in consecutive columns: if the first is column 10, level 3 is
      // column 12.
      const int c = first + j - 1;
      const float effect = sums_.levelStart[c] / static_cast<float>(g_);
      const double se = scaledStandardError(effect, sums_.levelSum[c], sums_.levelSumOfSquares[c], g_);
      // An effect can have either sign, hence two tails here and one tail for the variances.
      const double p = twoTailedP(effect, se, df_);
      out_.print("%s%d ", code.c_str(), j);
      // For code GY, level 3 with factor levels 2 and 1 prints as "GY3 (G2*Y1) "; without a
      // fitting table only "GY3 " remains.
      out_.write(tables_.label(code, m_.levels(k), j));
      out_.print(", %f, %f, %.3g,", effect, se, p);
      out_.write(significanceMark(p));
    }
    out_.write("\n");
  }

  CheckedFile& out_;
  const ModelFile& m_;
  const TrialLevelTables& tables_;
  const JackknifeSums& sums_;
  const int g_;
  const int df_;
  const int K_;
};

}  // namespace

TrialSectionWriter::TrialSectionWriter(const ModelFile& m)
    : tables_(readTrialLevelTables(m)), fixedLevels_(m.fixedLevelRecords()) {}

void TrialSectionWriter::writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const {
  report.print(localized("\n\n Diallel Analysis of Trait, %s, for %s\n", "\n\n 性状, %s, 的遗传分析, %s\n").c_str(),
               reportName(run.data.traitTitle(trait)).c_str(), localized("Public Users.", "公共用户.").c_str());
  TrialSection(report, run.model, tables_, sums, run.sampleCount).write();
  // These means come from the trait's values directly, not from the jackknife sums.
  const std::vector<float> means = fixedLevelMeans(run.data.traits[static_cast<std::size_t>(trait - 1)], fixedLevels_);
  const std::string line = localized("Fixed Effect <%d>, %g\n", "固定效应 <%d>, %g\n");
  for (std::size_t level = 0; level < means.size(); ++level)
    report.print(line.c_str(), static_cast<int>(level + 1), means[level]);
}

}  // namespace marl
