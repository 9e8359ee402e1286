/*
 * Prints one trait's section from its jackknife sums and computes the heritabilities of the terms.
 * The component lines come first: they fill the reported estimates, with negative terms set to 0,
 * and return the total that the phenotype line prints and the heritabilities divide by. The same
 * estimates later decide whether a term's level predictions are printed, so the order of the steps
 * in write() matters. Point values come from the full-sample start values and standard errors from
 * the accumulated sums. The heritability rule is also applied to each jackknife sample by the
 * MINQUE(0/1) method, so a change to it affects both places.
 */
#include "engines/variance/minque01_report.h"

#include <algorithm>
#include <cmath>

#include "engines/common/significance.h"
#include "run_support/program_profile.h"

namespace marl {
namespace {

// The marks of this section have no blank before the line end.
constexpr SignificanceMarks kMarks{" NS\n", " S+\n", " S*\n", " S**\n"};
// The section's P-value where no test can be made.
constexpr double kUntestedOneTailed = 0.5;

// Keeps references to the report and the input, so both must outlive the writer. Only est_ changes
// while it runs.
class SectionWriter {
 public:
  SectionWriter(CheckedFile& report, const Minque01SectionInput& in)
      : out_(report), in_(in), m_(in.model), v_(in.model.variance), d_(in.model.d()), g_(in.g), df_(in.df),
        est_(floatVector(1, d_)) {}

  void write() {
    if (chinese())
      out_.print(programText(in_.chineseTitle).c_str(), reportName(in_.title).c_str(), kUser);
    else
      out_.print("\nGenetic Analysis of %d Trait, %s,  %s\n", in_.trait, reportName(in_.title).c_str(), kUser);
    out_.write(localized("\nVar Comp, Estimate,  S. E. , P-value of One Tail t-test\n", "\n方差分量, 估计值,  标准误 , P-值 \n"));
    const float total = writeComponents();
    writePhenotype(total);
    if (total > 0.0f) writeHeritabilities(total);
    out_.write(localized("\n\nGenetic Predictor,  S. E. , P-value of Two Tail t-test \n", "\n遗传效应预测, 预测值,  标准误 , P-值 \n"));
    for (int k = 1; k <= m_.geneticTerms(); ++k) writePredictors(k);
  }

 private:
  static constexpr const char* kUser = "Public Users.";

  std::string name(int i) const { return reportName(m_.names[static_cast<std::size_t>(i)]); }

  // The component lines; returns the phenotypic variance V (covariance
  // components count twice).
  float writeComponents() {
    const JackknifeSums& s = in_.sums;
    float total = 0.0f;
    for (int i = 1; i <= d_; ++i) {
      // Start values are g times the full-sample values, so dividing by g gives the point
      // estimate. It is stored before the coefficient test because the covariance and predictor
      // steps read est_ even for a component without a line.
      est_[i] = s.start[i] / static_cast<float>(g_);
      if (v_.coefficient[i] == 0.0f) continue;
      const bool covariance = m_.isCovariance(i);
      bool tested = true;
      // Only random terms are cut at 0 here; a negative error estimate is printed as it is. A cut
      // value gets a standard error of 0, since the sums no longer describe it.
      if (i <= v_.randomTermCount && est_[i] < 0.0f) {
        est_[i] = 0.0f;
        tested = false;
      }
      // Random terms have lower indices than covariance components, so both paired estimates are
      // already final, cuts included.
      if (covariance && (est_[m_.pairOf(i).termA] == 0.0f || est_[m_.pairOf(i).termB] == 0.0f)) {
        est_[i] = 0.0f;
        tested = false;
      }
      const double se = tested ? scaledStandardError(est_[i], s.sum[i], s.sumOfSquares[i], g_) : 0.0;
      // With two variances of 4 and 3, their covariance 1 and an error of 5 the total is 4 + 3 + 2
      // * 1 + 5 = 14.
      total += (covariance ? 2.0f : 1.0f) * est_[i];
      double p = 0;
      if (covariance) {
        // A covariance may have either sign, hence the two-tailed test; variances are tested
        // one-tailed.
        p = twoTailedP(est_[i], se, df_);
        out_.print(" %s Cov, %g, %g, %.3g, ", name(i).c_str(), est_[i], se, p);
      } else {
        p = oneTailedP(est_[i], se, df_, kUntestedOneTailed);
        if (i == d_)
          out_.print("Error Var, %g, %g, %g, /%g, ", est_[i], se, p, v_.coefficient[i]);
        else
          out_.print(" %s Var, %g, %g, %g, /%g, ", name(i).c_str(), est_[i], se, p, v_.coefficient[i]);
      }
      out_.write(significanceMark(p, kMarks));
    }
    out_.write("\n");
    return total;
  }

  void writePhenotype(float total) {
    // Element 0 collects the phenotypic variance of each jackknife sample. It supplies the
    // standard error only; the printed value is the sum of the reported components.
    const double se = plainStandardError(in_.sums.sum[0], in_.sums.sumOfSquares[0], g_);
    const double p = oneTailedP(total, se, df_, kUntestedOneTailed);
    out_.print(localized("Var(Phenotype), %g, %g, %g,", "表现型方差, %g, %g, %g,").c_str(), total, se, p);
    out_.write(significanceMark(p, kMarks));
  }

  // Needs a total above 0, which write() checks, because every share is divided by it.
  void writeHeritabilities(float total) {
    out_.write(in_.heritabilityHeading.text());
    const FloatVector1 h = termHeritabilities(m_, est_, total);
    const int genetic = m_.geneticTerms();
    const int main = m_.mainTerms();
    // General heritabilities of the main terms, then (two or more
    // environments) interaction heritabilities of the others.
    for (int k = 1; k <= genetic; ++k) {
      const double se = plainStandardError(in_.sums.sum[d_ + k], in_.sums.sumOfSquares[d_ + k], g_);
      // A negative covariance can pull a heritability below 0. The test takes its size, while the
      // line prints the signed value.
      const double p = oneTailedP(std::fabs(h[k]), se, df_, kUntestedOneTailed);
      const bool general = k <= main;
      // The broad form joins the term before it; the first term has none.
      const bool broad = k > 1 && (v_.L(k) > v_.L(k + 1) || k == genetic);
      if (broad)
        out_.print((general ? localized("General Heritability B(%s+%s), %g, %g, %g, ", "普通广义遗传率(%s+%s), %g, %g, %g, ")
                            : localized("Interaction Heritability B(%s+%s), %g, %g, %g, ", "互作广义遗传率(%s+%s), %g, %g, %g, "))
                       .c_str(),
                   name(k - 1).c_str(), name(k).c_str(), h[k], se, p);
      else
        out_.print((general ? localized("General Heritability N(%s), %g, %g, %g, ", "普通狭义遗传率(%s), %g, %g, %g, ")
                            : localized("Interaction Heritability N(%s), %g, %g, %g, ", "互作狭义遗传率(%s), %g, %g, %g, "))
                       .c_str(),
                   name(k).c_str(), h[k], se, p);
      out_.write(significanceMark(p, kMarks));
    }
  }

  void writePredictors(int k) {
    out_.print(localized("\n<%d>: Random Effect is %s\n", "\n<%d>: 遗传效应是 %s\n").c_str(), k, name(k).c_str());
    // Reads the estimate left by writeComponents, so a term cut to 0 there gets this message
    // instead of level lines.
    if (est_[k] <= 0.0f) {
      out_.write("No Significant Effects.\n\n");
      return;
    }
    const JackknifeSums& s = in_.sums;
    const bool firstHalf = m_.environments < 2 || k <= m_.geneticTerms() / 2;
    const int levels = v_.L(k);
    const int first = firstColumn(k);
    // Counts how often each parent has come up so far, which gives the environment number when no
    // pair table fits. Element 0 is unused.
    std::vector<int> environmentOf(static_cast<std::size_t>(std::max(v_.L(1), v_.L(2))) + 1, 0);
    int parent = 0;
    for (int j = 1; j <= levels; ++j) {
      const int c = first + j - 1;
      const float effect = s.levelStart[c] / static_cast<float>(g_);
      const double se = scaledStandardError(effect, s.levelSum[c], s.levelSumOfSquares[c], g_);
      const double p = twoTailedP(effect, se, df_);
      const std::size_t at = static_cast<std::size_t>(j - 1);
      if (firstHalf) {
        if (levels == v_.L(2) && fits(in_.tables.pairs, levels))
          out_.print("%s (%d*%d), %f, %f, %.3g, ", name(k).c_str(), in_.tables.pairs[at][0], in_.tables.pairs[at][1], effect,
                     se, p);
        else
          out_.print("%s %d, %f, %f, %.3g, ", name(k).c_str(), j, effect, se, p);
      } else if (levels == maxLevels() && fits(in_.tables.envPairs, levels)) {
        out_.print("%s (%d*%d) in E%d, %f, %f, %.3g, ", name(k).c_str(), in_.tables.envPairs[at][0],
                   in_.tables.envPairs[at][1], in_.tables.envPairs[at][2], effect, se, p);
      } else {
        // Levels run parent by parent, environment after environment.
        if (++parent > v_.L(1)) parent -= v_.L(1);
        const int environment = parent >= 1 && static_cast<std::size_t>(parent) < environmentOf.size()
                                    ? ++environmentOf[static_cast<std::size_t>(parent)]
                                    : 0;
        out_.print("%s %d in E%d, %f, %f, %.3g, ", name(k).c_str(), parent, environment, effect, se, p);
      }
      out_.write(significanceMark(p, kMarks));
    }
  }

  // The level sums of all terms lie end to end from column 1. With 10 and 30 levels in the first
  // two terms, term 3 starts at column 41.
  int firstColumn(int k) const {
    int column = 1;
    for (int t = 1; t < k; ++t) column += v_.L(t);
    return column;
  }
  int maxLevels() const {
    int most = 0;
    for (int t = 1; t <= v_.randomTermCount; ++t) most = std::max(most, v_.L(t));
    return most;
  }
  // The pair tables are indexed by level, so they are used only with exactly one row per level;
  // otherwise plain level numbers are printed.
  template <class Table>
  static bool fits(const Table& table, int levels) {
    return static_cast<int>(table.size()) == levels;
  }

  CheckedFile& out_;
  const Minque01SectionInput& in_;
  const Minque01Model& m_;
  const VarianceModel& v_;
  const int d_;
  const int g_;
  const int df_;
  FloatVector1 est_;  // the reported estimates, 1..d
};

}  // namespace

// The total must not be 0. With levels 10 and 30, values 4 and 6 and a total of 20, one
// environment and no covariance, the results are 4 / 20 = 0.2 and 6 / 20 + 4 / 20 = 0.5.
FloatVector1 termHeritabilities(const Minque01Model& model, const FloatVector1& v, float total) {
  const VarianceModel& terms = model.variance;
  const int genetic = model.geneticTerms();
  const int main = model.mainTerms();
  FloatVector1 h = floatVector(1, std::max(1, genetic));
  for (int k = 1; k <= genetic; ++k) {
    h[k] = v[k] / total;
    if (k > 1 && k != main + 1 && terms.L(k - 1) < terms.L(k)) h[k] += v[k - 1] / total;
  }
  for (int i = terms.randomTermCount + 1; i < model.d(); ++i) {
    const CovariancePair& pair = model.pairOf(i);
    // The share goes once to each paired term, although the total counts the covariance twice.
    // Trailing terms have no element in h, hence the range test.
    for (const int k : {pair.termA, pair.termB})
      if (k >= 1 && k <= genetic) h[k] += v[i] / total;
  }
  return h;
}

void writeMinque01Section(CheckedFile& report, const Minque01SectionInput& in) { SectionWriter(report, in).write(); }

}  // namespace marl
