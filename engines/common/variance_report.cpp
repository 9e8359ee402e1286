/*
 * Writes the text report of a variance analysis: a head with counts, method and references, then
 * per trait the components, their shares, heritabilities and predicted effects. Estimates are
 * recovered by dividing the jackknife start values by the number of samples, and standard errors
 * come from the sums over the samples. The head forms hold the wording in two languages and the
 * position of the jackknife line, so engines share one head writer. Column order and number
 * formats are part of the output.
 */
#include "engines/common/variance_report.h"

#include <cmath>
#include <cstdlib>

#include "engines/common/engine_run.h"
#include "engines/common/significance.h"
#include "run_support/program_profile.h"

namespace marl {
namespace {

// Classic literature of the methods: MINQUE, the jackknife and unbiased
// prediction of random effects.
constexpr const char* kReferences =
    " 1. Rao, C. R. (1971). Estimation of variance and covariance components:\n"
    "    MINQUE theory. Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Rao, C. R. (1971). Minimum variance quadratic unbiased estimation of\n"
    "    variance components. Journal of Multivariate Analysis 1: 445-456.\n"
    " 3. Quenouille, M. H. (1956). Notes on bias in estimation.\n"
    "    Biometrika 43: 353-360.\n"
    " 4. Miller, R. G. (1974). The jackknife: a review.\n"
    "    Biometrika 61: 1-15.\n"
    " 5. Henderson, C. R. (1975). Best linear unbiased estimation and prediction\n"
    "    under a selection model. Biometrics 31: 423-447.\n"
    " 6. Harville, D. A. (1976). Extension of the Gauss-Markov theorem to include\n"
    "    the estimation of random effects. Annals of Statistics 4: 384-395.\n";

// The MINQUE(0/1) engines: covariance components besides the variances.
constexpr const char* kCovarianceComponentReferences =
    " 1. Rao, C. R. (1971). Estimation of variance and covariance components:\n"
    "    MINQUE theory. Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Rao, C. R. (1972). Estimation of variance and covariance components in\n"
    "    linear models. Journal of the American Statistical Association 67: 112-115.\n"
    " 3. Searle, S. R. (1971). Linear Models. Wiley, New York.\n"
    "    Chapters 9-11: variance components.\n"
    " 4. Tukey, J. W. (1958). Bias and confidence in not-quite large samples.\n"
    "    Annals of Mathematical Statistics 29: 614.\n"
    " 5. Miller, R. G. (1974). The jackknife: a review.\n"
    "    Biometrika 61: 1-15.\n"
    " 6. Henderson, C. R. (1975). Best linear unbiased estimation and prediction\n"
    "    under a selection model. Biometrics 31: 423-447.\n";

// The heterosis engines: mixed-model genetic analysis, seed genetic models
// and heterosis.
constexpr const char* kHeterosisReferences =
    " 1. Rao, C. R. (1971). Estimation of variance and covariance components:\n"
    "    MINQUE theory. Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Henderson, C. R. (1975). Best linear unbiased estimation and prediction\n"
    "    under a selection model. Biometrics 31: 423-447.\n"
    " 3. Miller, R. G. (1974). The jackknife: a review.\n"
    "    Biometrika 61: 1-15.\n"
    " 4. Griffing, B. (1956). Concept of general and specific combining ability in\n"
    "    relation to diallel crossing systems. Australian Journal of Biological\n"
    "    Sciences 9: 463-493.\n"
    " 5. Hayman, B. I. (1954). The theory and analysis of diallel crosses.\n"
    "    Genetics 39: 789-809.\n"
    " 6. Falconer, D. S. (1960). Introduction to Quantitative Genetics.\n"
    "    Oliver and Boyd, Edinburgh. Chapters 14-15: heterosis and heritability.\n";

// Writes one trait's section. It keeps references to the report and the input, so both must
// outlive it, and it holds the component estimates that the later tables reuse.
class SectionWriter {
 public:
  SectionWriter(CheckedFile& report, const VarianceSectionInput& in)
      : out_(report),
        in_(in),
        v_(in.variance),
        K_(v_.K),
        T_(v_.randomTermCount),
        g_(in.g),
        df_(in.df),
        e_(floatVector(1, K_)) {}

  // The component loop must run first: it fills e_, which the share, heritability and predictor
  // tables all read.
  void write() {
    out_.write(localized("\n Var Comp, Estimate,  S. E. , P-value for One-tail t-test\n",
                         "\n方差分量,   估计值,   标准误,   P-值\n"));
    float total = 0.0f;
    for (int i = 1; i <= K_; ++i) {
      // The start value is samples times coefficient times estimate, so 30 with 10 samples gives a
      // scaled component of 3.
      e_[i] = in_.sums.start[i] / static_cast<float>(g_);
      // The row is left out but its number is not reused, so the printed numbering can have a gap.
      if (v_.coefficient[i] == 0.0f) continue;
      double se = 0;
      double p = 1;
      // A negative estimate is reported as 0 with standard error 0 and P 1, and so does not lower
      // the total.
      if (e_[i] < 0.0f) {
        e_[i] = 0.0f;
      } else {
        se = scaledStandardError(e_[i], in_.sums.sum[i], in_.sums.sumOfSquares[i], g_);
        p = oneTailedP(e_[i], se, df_);
      }
      out_.print("(%d): %s Var, %g, %g, %.3g, ", i, name(i).c_str(), e_[i], se, std::fabs(p));
      out_.write(significanceMark(p));
      // The total adds up the clipped, scaled components, so it matches the rows above it.
      total += e_[i];
    }
    out_.write("\n");

    // Slot 0 of the sums holds the pseudo-values of the total, which were likewise built from
    // clipped components.
    const double totalSe = plainStandardError(in_.sums.sum[0], in_.sums.sumOfSquares[0], g_);
    const double totalP = oneTailedP(total, totalSe, df_);
    out_.print("(%d): Var(Pheno.), %g, %g, %.3g,", K_ + 1, total, totalSe, std::fabs(totalP));
    out_.write(significanceMark(totalP));

    // When every component is 0 the total is 0 and the shares would divide by it, so those two
    // tables are dropped.
    if (total > 0.0f) writeShares(total);

    out_.write(localized("\n\nGenetic Predictor,  S. E. , P-value  for Two-tail t-test\n",
                         "\n遗传效应值,   预测值,   标准误,   P-值\n"));
    // Trailing terms stand at the end of the random terms and get no table of effects.
    for (int i = 1; i <= T_ - v_.trailingTermCount; ++i) writePredictors(i);
    out_.write("\n");
  }

 private:
  std::string name(int k) const { return reportName(in_.model.componentName(k)); }
  // Gives 0 for a term the model does not have, which lets the heritability sums name terms 2 and
  // 3 without checking.
  float e(int k) const { return k >= 1 && k <= K_ ? e_[k] : 0.0f; }

  void writeShares(float total) {
    out_.write(localized("\n\nProportion of Var(G)/Var(T), Estimate,  S. E. , P-value for One-tail t-test \n",
                         "\n\n方差分量比率, 估计值,   标准误,   P-值\n"));
    for (int i = 1; i <= K_; ++i) {
      if (v_.coefficient[i] == 0.0f) continue;
      // With components 3, 1 and 4 the total is 8 and the first share is 0.375.
      const float r = e_[i] / total;
      // A share of 0 gets standard error 0 instead of one computed from the samples.
      const double se = r > 0.0f ? plainStandardError(in_.sums.proportionSum[i], in_.sums.proportionSumOfSquares[i], g_) : 0;
      const double p = oneTailedP(r, se, df_);
      out_.print("(%d): %s Var/Vp, %g, %g, %.3g, ", i, name(i).c_str(), r, se, std::fabs(p));
      out_.write(significanceMark(p));
    }
    out_.write("\n");

    out_.write(localized("\nHeritability, Estimate,  S. E. , P-value for One-tail t-test \n",
                         "\n  遗传率,    估计值,   标准误,   P-值\n"));
    const bool withTerm3 = v_.heritabilityJoinsTerm3(5);
    const float narrow = e(1) / total + (withTerm3 ? e(3) / total : 0.0f);
    writeHeritability(K_ + 1, "(%d): Heritability(N), %g, %g, %.3g, ", narrow, true);
    // The broad value adds term 2 to the narrow one: with shares 0.375 and 0.125 and no term 3
    // joined, N is 0.375 and B is 0.5.
    writeHeritability(K_ + 2, "(%d): Heritability(B), %g, %g, %.3g, ", narrow + e(2) / total, true);
    if (v_.hasInteraction) {
      // The interaction rows repeat the same sums from term j on, so j, j + 1 and j + 2 play the
      // parts of terms 1, 2 and 3.
      const int j = v_.interactionStart();
      const float narrowE = e(j) / total + (withTerm3 ? e(j + 2) / total : 0.0f);
      writeHeritability(K_ + 3, "(%d): Heritability(NE), %g, %g, %.3g, ", narrowE, false);
      writeHeritability(K_ + 4, "(%d): Heritability(BE), %g, %g, %.3g,", narrowE + e(j + 1) / total, false);
    }
  }

  // index is both the printed row number and the slot in the sums, so K + 1 to K + 4 must keep the
  // order used in accumulateJackknife. The format must take one int and three doubles, in the
  // order index, value, standard error, P.
  void writeHeritability(int index, const char* format, float h, bool onlyPositive) {
    double se = 0;
    // The main rows leave the standard error at 0 when the value is not positive; the interaction
    // rows pass false and compute it regardless.
    if (!onlyPositive || h > 0.0f) se = plainStandardError(in_.sums.sum[index], in_.sums.sumOfSquares[index], g_);
    const double p = oneTailedP(std::fabs(h), se, df_);
    out_.print(format, index, h, se, std::fabs(p));
    out_.write(significanceMark(p));
  }

  // Needs e_ filled by write(). A term whose component was clipped to 0 gets a single line instead
  // of its levels.
  void writePredictors(int i) {
    out_.print(localized("\n\n(%d): Random Effect is %s Effects \n", "\n\n(%d): %s 随机效应 \n").c_str(), i, name(i).c_str());
    if (e(i) <= 0.0f) {
      out_.write("No Significant Effects.\n\n");
      return;
    }
    // The environment counters are indexed by a position that can run up to L(3), so the state is
    // sized for the larger of L(3) and the term's own levels.
    LabelState state(v_.L(3) > v_.L(i) ? v_.L(3) : v_.L(i));
    const int first = in_.model.firstColumn(i);
    for (int j = 1; j <= v_.L(i); ++j) {
      // Levels are numbered within the term but the sums by column: if the term starts at column
      // 7, its level 3 is column 9.
      const int c = first + j - 1;
      const float effect = in_.sums.levelStart[c] / static_cast<float>(g_);
      const double se = scaledStandardError(effect, in_.sums.levelSum[c], in_.sums.levelSumOfSquares[c], g_);
      const double p = twoTailedP(effect, se, df_);
      // The label counters advance by one per call, so levels must be written once each and in
      // ascending order.
      writeLabel(i, j, state, effect, se, p);
      out_.write(significanceMark(p));
    }
  }

  // Counters of the label forms, fresh for every term.
  struct LabelState {
    // The two extra elements leave room for 1-based positions, with element 0 unused.
    explicit LabelState(int levels) : envCount(static_cast<std::size_t>(levels) + 2, 0) {}
    // Position within a run of L(1) levels, starting again at 1 after each run.
    int k = 0;
    // Position within a run of L(3) levels for sex-linked models; it tells which half, and so
    // which sex, a level belongs to.
    int k2 = 0;
    bool secondSex = false;
    // How often each k2 position has come up so far, which is the environment number of the
    // current level.
    std::vector<int> envCount;
  };

  // A table labels a term only when it holds exactly one entry per level.
  template <class Table>
  bool tableFits(const Table& table, int i) const {
    // An exact match also keeps the index j - 1 within the table for every level of the term.
    return static_cast<int>(table.size()) == v_.L(i);
  }

  // Picks the label form from the term's place and level count: main terms first, then interaction
  // terms with a pair table, the sex-linked form, a parent table, and last a computed or plain
  // number. Each branch prints its line and returns, so their order decides which form wins.
  void writeLabel(int i, int j, LabelState& s, float effect, double se, double p) {
    const std::string termName = name(i);
    const char* n = termName.c_str();
    const auto& tables = in_.tables;
    const std::size_t at = static_cast<std::size_t>(j - 1);
    // With 8 random terms, no trailing term and interaction, terms 1 to 4 are main terms and 5 to
    // 8 their interactions; without interaction every term counts as a main term.
    const bool firstHalf = !v_.hasInteraction || i <= (T_ - v_.trailingTermCount) / 2;
    if (firstHalf) {
      // Terms with as many levels as term 2 are labelled by the number pair of the cross, provided
      // the table covers them.
      if (v_.L(i) == v_.L(2) && tableFits(tables.pairs, i)) {
        out_.print("%s (%d*%d), %f, %f, %.3g ,", n, tables.pairs[at][0], tables.pairs[at][1], effect, se, p);
        return;
      }
      if (v_.sexLinked && v_.L(i) != v_.L(2)) {
        // With L(1) = 4 and L(3) = 8, level 5 of term 3 wraps k to 1 and turns secondSex on, so
        // levels 5 to 8 print as 1 to 4 for Sex2.
        if (++s.k > v_.L(1)) {
          s.k -= v_.L(1);
          s.secondSex = true;
        }
        if (i == 3) {
          out_.print(s.secondSex ? "%s %d for Sex2, %f, %f, %.3g, " : "%s %d for Sex1, %f, %f, %.3g, ", name(3).c_str(), s.k,
                     effect, se, p);
          return;
        }
      }
      out_.print("%s %d, %f, %f, %.3g, ", n, j, effect, se, p);
      return;
    }
    // The model code serves as a term number here; L() gives 0 for a code outside the terms, and
    // then no term with levels matches.
    if (v_.L(i) == v_.L(v_.modelCode) && T_ > 4 && tableFits(tables.envPairs, i)) {
      out_.print("%s (%dx%d) in E%d, %f, %f, %.3g,", n, tables.envPairs[at][0], tables.envPairs[at][1], tables.envPairs[at][2],
                 effect, se, p);
      return;
    }
    if (!(v_.L(i) == v_.L(v_.modelCode) && T_ > 4)) {
      ++s.k;
      ++s.k2;
      // Wrapping at L(3) starts a new environment. With L(1) = 4 and L(3) = 8, level 9 brings both
      // k and k2 back to 1.
      if (v_.sexLinked && s.k2 > v_.L(3)) s.k2 -= v_.L(3);
      if (s.k > v_.L(1)) {
        s.k -= v_.L(1);
        // The sex is worked out again at each wrap of k, because in a sex-linked model it must
        // return to the first one when a new environment starts.
        s.secondSex = !v_.sexLinked || s.k2 > v_.L(1);
      }
      if (v_.sexLinked && i == 7 && s.k2 >= 1 && s.k2 < static_cast<int>(s.envCount.size())) {
        // In the same example level 9 finds position 1 for the second time, so it prints as 1 for
        // Sex1 in E2.
        const int env = ++s.envCount[static_cast<std::size_t>(s.k2)];
        out_.print(s.secondSex ? "%s %d for Sex2 in E%d, %f, %f, %.3g, " : "%s %d for Sex1 in E%d, %f, %f, %.3g, ",
                   name(7).c_str(), s.k, env, effect, se, p);
        return;
      }
      if (tableFits(tables.envParents, i)) {
        out_.print("%s %d in E%d, %f, %f, %.3g, ", n, tables.envParents[at][0], tables.envParents[at][1], effect, se, p);
        return;
      }
    }
    // No table for this term: the level within its environment where the
    // levels divide evenly over the environments, else the level number.
    const int E = in_.model.environmentCount;
    // With 12 levels over 3 environments each has 4, so level 7 prints as 3 in E2.
    if (v_.L(i) % E == 0) {
      const int perEnvironment = v_.L(i) / E;
      out_.print("%s %d in E%d, %f, %f, %.3g, ", n, (j - 1) % perEnvironment + 1, (j - 1) / perEnvironment + 1, effect, se, p);
    } else {
      out_.print("%s %d, %f, %f, %.3g, ", n, j, effect, se, p);
    }
  }

  CheckedFile& out_;
  // Members are initialised in the order declared here: in_ must precede v_, and v_ must precede
  // the counts taken from it.
  const VarianceSectionInput& in_;
  const VarianceModel& v_;
  const int K_;
  const int T_;
  const int g_;
  const int df_;
  // Scaled component estimates 1..K, with negatives set to 0 once write() has passed them.
  FloatVector1 e_;
};

}  // namespace

// Each pair holds the English text, then the Chinese one. Both must take the same conversions in
// the same order, since one set of arguments serves either language.
const VarianceHeadForm kMinque1Head{
    .counts = {" \n Traits =, %d\n Variance components = , %d\n Degree of freedom = , %d\n File name is %s \n ",
               " \n 性状数, %d\n 方差分量数, %d\n 自由度, %d\n 文件名是: %s \n "},
    .method = {"\n Variance Components Estimated by MINQUE(1) with %s.\n\n", "\n 采用MINQUE(1)法估算方差分量 <%s>.\n\n"},
    .lup = {"\n Predecting Genetic Effects by Linear Unbiased Prediction (LUP) Method.\n\n", "\n 采用LUP法预测遗传效应值.\n\n"},
    .aup = {"\n Predecting Genetic Effects by Adjusted Unbiased Prediction (AUP) Method.\n\n", "\n 采用AUP法预测遗传效应值.\n\n"},
    .references = kReferences,
};

const VarianceHeadForm kMinque01Head{
    .counts = {" \n Traits =, %d\n Variance components = , %d\n Degree of freedom = , %d\n File name is %s \n ",
               " \n 性状数, %d\n 协方差分量数, %d\n 自由度, %d\n 文件名是: %s \n "},
    .method = {"\n Variance Components Estimated by MINQUE(0/1) with %s. \n", "\n 采用MINQUE(0/1)法估算方差分量 <运行%s>.\n\n"},
    .lup = {"\n Predecting Genetic Effects by Linear Unbiased Prediction (LUP) Method.\n",
            "\n 采用线性无偏预测方法 (LUP) 预测随机效应.\n"},
    .aup = {"\n Predecting Genetic Effects by Adjusted Unbiased Prediction (AUP) Method.\n",
            "\n  采用调整无偏预测方法 (AUP) 预测随机效应.\n"},
    .jackknifeAfterPrediction = true,
    .references = kCovarianceComponentReferences,
};

// Copies its wording from kMinque01Head and must stay below it, because objects in one file are
// initialised in the order of their definitions.
const VarianceHeadForm kHeterosisHead{
    .counts = kMinque01Head.counts,
    .method = kMinque01Head.method,
    .lup = kMinque01Head.lup,
    .aup = kMinque01Head.aup,
    .jackknifeAfterPrediction = true,
    .references = kHeterosisReferences,
};

// The regional trials: the MINQUE(1) head with a twin for the date and the
// jackknife lines.
const VarianceHeadForm kTrialVarianceHead = [] {
  // Starts from a full copy, so a change to the wording of kMinque1Head also reaches the trial
  // reports; only the two fields below differ.
  VarianceHeadForm form = kMinque1Head;
  form.date = {kVarianceDateLine, "分析日期和时间: %s\n"};
  form.chineseJackknifeLine = "\n 用单元均值的Jackknife法估算标准误. \n";
  return form;
}();

// Keeps the MINQUE(1) wording and its jackknife line before the prediction line, and swaps only
// the references.
const VarianceHeadForm kDiallelHeterosisHead{
    .counts = kMinque1Head.counts,
    .method = kMinque1Head.method,
    .lup = kMinque1Head.lup,
    .aup = kMinque1Head.aup,
    .references = kHeterosisReferences,
};

// The order of the writes is the layout of the head. Arguments must match the conversions in the
// forms, because the compiler cannot check formats chosen at run time.
void writeVarianceReportHead(CheckedFile& report, const VarianceReportHead& head, const VarianceHeadForm& form) {
  report.print(form.counts.text().c_str(), head.traitCount, head.componentCount, head.df,
               reportName(head.reportPath).c_str());
  // The text from ctime already ends in a line break and lies in a shared static buffer, so it is
  // printed at once and not kept.
  report.print(form.date.text().c_str(), std::ctime(&head.analysisTime));
  report.print(form.method.text().c_str(), head.programFile.c_str());
  // A Chinese line given by the form wins over the cell or block choice; cellJackknife matters
  // only when the language is English or the form has no such line.
  const std::string jackknifeLine = chinese() && form.chineseJackknifeLine ? programText(form.chineseJackknifeLine)
                                    : head.cellJackknife                   ? kCellJackknifeLine
                                                                           : kBlockJackknifeLine;
  // Exactly one of the two tests around the prediction line holds, so the jackknife line appears
  // once, before or after it.
  if (!form.jackknifeAfterPrediction) report.write(jackknifeLine);
  report.write((head.lup ? form.lup : form.aup).text());
  if (form.jackknifeAfterPrediction) report.write(jackknifeLine);
  report.write(localized("\n For Statistical Methods, Seeing the Following References:\n", "\n 统计分析方法参见以下参考文献:\n"));
  report.write(form.references);
  report.write(localized(" NS = Not significant; S+ = Significant at 0.10 level. \n", " NS = 不显著; S+ = 显著达到0.10 水准. \n"));
  report.write(localized(" S* = Significant at 0.05 level; S** = Significant at 0.01 level. \n\n",
                         " S* = 显著达到0.05 水准; S** = 显著达到0.01 水准. \n\n"));
}

// user is printed as a C string and must not be null.
void writeTraitLine(CheckedFile& report, const std::string& traitTitle, const char* user) {
  report.print("\n\n Diallel Analysis of Trait, %s, for %s\n", reportName(traitTitle).c_str(), user);
}

// The writer is a temporary that lives for this one call, so its references to the arguments stay
// valid and each trait starts with fresh estimates.
void writeVarianceReport(CheckedFile& report, const VarianceSectionInput& in) { SectionWriter(report, in).write(); }

// Effects are numbered from 1 in the order of the vector; an empty vector writes nothing.
void writeFixedEffectLines(CheckedFile& report, const std::vector<float>& environmentMeans) {
  for (std::size_t e = 0; e < environmentMeans.size(); ++e)
    report.print("Fixed Effect <%d>, %g\n", static_cast<int>(e + 1), environmentMeans[e]);
}

}  // namespace marl
