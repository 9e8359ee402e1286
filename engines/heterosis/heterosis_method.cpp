// The MINQUE(0/1) method family of the heterosis engines: the estimates of
// the variance engines' MINQUE(0/1) family with the trait mean of every
// sample; the jackknife of the components, the phenotypic variance, the
// genetic advance and heritability of every genetic term, the predicted
// effects, the mean and the heterosis of every cross; and the report section
// of a trait.

#include <algorithm>
#include <cmath>
#include <memory>

#include "engines/common/significance.h"
#include "engines/common/variance_jackknife.h"
#include "engines/heterosis/heterosis.h"
#include "engines/variance/minque01_report.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/program_profile.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

constexpr SignificanceMarks kLineMarks{" NS\n", " S+\n", " S*\n", " S**\n"};
constexpr SignificanceMarks kCellMarks{" NS, ", " S +,", " S *,", " S **,"};
// The one-tailed probability of a t value of 0; the three oneTailedP calls of the section pass it
// as their last argument.
constexpr double kUntestedOneTailed = 0.5;
constexpr const char* kUser = "Public Users.";

// A standard error that cannot be formed is a millionth of the value.
double orMillionth(double se, double value) { return se > 0 ? se : std::fabs(value) * 1e-6; }

// Carries one trait from estimates to report. begin turns the full-data results into starting
// totals, accumulate adds the pseudo-values of one sample at a time, and writeSection prints from
// the finished sums. The report indexes those sums by position, so the slot layout of meanSlot and
// the cell order of accumulate must stay in step with HeterosisSection.
class HeterosisMethod : public VarianceMethod {
 public:
  // Members are initialized in the order they are declared, so shape_ must stay declared before
  // crosses_ and the two term tables, which are built from it. The constructor can throw RunError,
  // because heterosisCrosses rejects pair tables that do not fit the terms.
  HeterosisMethod(const VarianceProgram& program, const EngineRun& run)
      : program_(program),
        base_(makeMinque01Method(program, run)),
        file_(run.model),
        model_(makeMinque01Model(run.model, run.args.seedMaternalCov != 0, program.minque01.componentRules)),
        tables_(pairLevelTables(run.model)),
        shape_(heterosisShape(run.model)),
        crosses_(heterosisCrosses(run.model, shape_)),
        generalTerms_(generalHeterosisTerms(shape_)),
        interactionTerms_(interactionHeterosisTerms(shape_)) {}

  int components() const override { return model_.d(); }
  std::vector<CovariancePair> covariancePairs() const override { return model_.pairs; }

  // The estimates and predicted effects of the MINQUE(0/1) family; the
  // sample's trait mean after the effects, at J + 1.
  void estimate(PreparedSample& sample, const FloatVector1& y, Prediction method, TraitEstimates& out) const override {
    // The base method fills the estimates and effects first; the mean then goes one element past
    // the last column, so out.predictions must have room for index J + 1.
    base_->estimate(sample, y, method, out);
    const int n = sample.minque->n();
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += y[i];
    // A sample without records gets mean 0, which accumulate turns into a scale of 0 instead of
    // dividing by it.
    out.predictions[file_.columnCount + 1] = n > 0 ? static_cast<float>(sum / n) : 0.0f;
  }

  // Starting totals are g times the full-data values, so accumulate only has to subtract df times
  // the sample's value, and dividing a start by g gives the full-data value back for the report.
  // The extra genetic() + 1 slots hold one advance or heritability per genetic term and the mean.
  JackknifeSums begin(int g, const TraitEstimates& full) const override {
    const int d = model_.d();
    JackknifeSums sums = beginJackknife(model_.variance, g, full.estimates, full.predictions, genetic() + 1);
    if (program_.minque01.clampsVariances)
      for (int i = 1; i <= d; ++i)
        if (!model_.isCovariance(i) && sums.start[i] < 0.0f) sums.start[i] = 0.0f;
    // The loop stops before d because the last component is the error variance, not a covariance.
    // The test reads the unclamped full estimates, so it looks for an exact 0 in either term.
    for (int i = model_.T() + 1; i < d; ++i)
      if (full.estimates[model_.pairOf(i).termA] == 0.0f || full.estimates[model_.pairOf(i).termB] == 0.0f)
        sums.start[i] = 0.0f;
    sums.start[meanSlot()] = static_cast<float>(g) * full.predictions[file_.columnCount + 1];
    // One run of cells per cross, general crosses first. With two groups and model code 0 a cross
    // takes 3 * 3 + 2 * 4 = 17 cells, so after 6 general crosses the interaction cells begin at
    // 102.
    const std::size_t cells = (crosses_.general.size() + crosses_.interaction.size()) *
                              static_cast<std::size_t>(shape_.cellsPerCross());
    sums.cellSum.assign(cells, 0.0);
    sums.cellSumOfSquares.assign(cells, 0.0);
    return sums;
  }

  // The order matters: component pseudo-values come first, because the phenotypic variance, the
  // advance and the choice of effects that enter the heterosis all depend on them.
  void accumulate(JackknifeSums& sums, const TraitEstimates& sample, int df) const override {
    const int d = model_.d();
    const float dfF = static_cast<float>(df);
    const float mean = sample.predictions[file_.columnCount + 1];
    // A zero mean gives scale 0, so the advances, which carry f as a factor, become 0 instead of
    // infinite.
    const float f = mean != 0.0f ? 1.0f / mean : 0.0f;

    FloatVector1 pseudo = floatVector(1, d);
    for (int k = 1; k <= d; ++k) {
      // The sample's estimate is weighted by the component coefficient before it is taken off.
      // With start 20, df 9, estimate 1.2 and coefficient 2 the value is 20 - 21.6 = -1.6, which
      // becomes 0 for a variance but is kept for a covariance.
      float value = sums.start[k] - dfF * sample.estimates[k] * model_.variance.coefficient[k];
      if (!model_.isCovariance(k) && value < 0.0f) value = 0.0f;
      addPseudoValue(sums.sum, sums.sumOfSquares, k, value);
      pseudo[k] = value;
    }
    float phenotype = 0.0f;
    for (int k = 1; k <= d; ++k) {
      // The covariance is cleared only in the local copy, after its value has entered the sums.
      // The phenotypic variance and the heritabilities therefore see 0, while the jackknife of the
      // covariance itself keeps the computed value.
      if (model_.isCovariance(k) && (pseudo[model_.pairOf(k).termA] == 0.0f || pseudo[model_.pairOf(k).termB] == 0.0f))
        pseudo[k] = 0.0f;
      // A covariance enters the variance of a sum twice: variances 3, 2 and 1 with one covariance
      // of 0.5 give 6 + 2 * 0.5 = 7.
      phenotype += (model_.isCovariance(k) ? 2.0f : 1.0f) * pseudo[k];
    }
    addPseudoValue(sums.sum, sums.sumOfSquares, 0, phenotype);
    // advanceAndHeritability divides by the phenotypic variance and its square root, so it needs a
    // positive one. Otherwise the slots from d + 1 on get nothing from this sample, though the
    // report still works with all g samples.
    if (phenotype > 0.0f) {
      const FloatVector1 b = advanceAndHeritability(model_, pseudo, phenotype, f);
      for (int j = 1; j <= genetic(); ++j) addPseudoValue(sums.sum, sums.sumOfSquares, d + j, b[j]);
    }

    // Predicted effects of the genetic terms; a term without variance has
    // no heterosis in this sample.
    FloatVector1 effects = floatVector(1, file_.columnCount);
    for (int t = 1; t <= genetic(); ++t)
      for (int c = file_.firstColumn(t); c < file_.firstColumn(t) + file_.levels(t); ++c) {
        // The sums take the pseudo-value as it is, whatever the variance of the term; only the
        // copy passed on to the heterosis is zeroed.
        const float value = sums.levelStart[c] - dfF * sample.predictions[c];
        addPseudoValue(sums.levelSum, sums.levelSumOfSquares, c, value);
        effects[c] = pseudo[t] > 0.0f ? value : 0.0f;
      }
    // Only the sum is kept, without squares, because the report uses the mean as a scale and
    // prints no standard error for it.
    sums.sum[meanSlot()] += sums.start[meanSlot()] - dfF * mean;

    // The counter runs on through both loops below and is never reset between crosses. The
    // position of a cell thus follows from the order of crosses and of cells() alone, and
    // writeTables computes the same position from the cross index.
    std::size_t cell = 0;
    const auto add = [&](const CrossHeterosis& h) {
      for (const float value : h.cells()) {
        sums.cellSum[cell] += value;
        sums.cellSumOfSquares[cell] += static_cast<double>(value) * value;
        ++cell;
      }
    };
    for (const HeterosisCross& x : crosses_.general)
      add(crossHeterosis(shape_, generalTerms_, generalCrossEffects(file_, effects, x), x.a, x.b, f));
    for (const HeterosisCross& x : crosses_.interaction)
      add(crossHeterosis(shape_, interactionTerms_, interactionCrossEffects(file_, effects, x), x.a, x.b, f));
  }

  const VarianceHeadForm& headForm() const override { return kHeterosisHead; }

  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const override;

 private:
  friend class HeterosisSection;
  int genetic() const { return model_.geneticTerms(); }
  // Slots of the sums: 0 is the phenotypic variance, 1..d the components, d + 1..d + g the advance
  // or heritability of each genetic term, and the next one the mean. With d = 7 and 4 genetic
  // terms the mean is in slot 12.
  int meanSlot() const { return model_.d() + genetic() + 1; }

  // The program and the run's model are held by reference, so both must outlive the method.
  const VarianceProgram& program_;
  std::unique_ptr<VarianceMethod> base_;
  const ModelFile& file_;
  Minque01Model model_;
  PairLevelTables tables_;
  HeterosisShape shape_;
  HeterosisCrosses crosses_;
  HeterosisTerms generalTerms_, interactionTerms_;
};

// The section of one trait in the heterosis report.
class HeterosisSection {
 public:
  HeterosisSection(CheckedFile& report, const HeterosisMethod& method, const JackknifeSums& sums, int g)
      : out_(report),
        h_(method),
        m_(method.model_),
        s_(sums),
        g_(g),
        df_(g - 1),
        d_(m_.d()),
        shown_(floatVector(1, d_)) {}

  // writeComponents has to run before the other parts: it fills shown_, from which the advances,
  // the predictor tables and the heterosis decide which terms count.
  void write(int trait, const std::string& traitTitle) {
    const std::string title = reportName(traitTitle);
    const HeterosisTexts& texts = *h_.program_.heterosis.texts;
    if (chinese())
      out_.print(programText("\n遗传分析的性状是%s <使用单位:%s> \n").c_str(), title.c_str(), kUser);
    else
      out_.print(texts.title, trait, title.c_str(), kUser);
    out_.write(localized(texts.componentHeading, "\n方差分量, 估计值,  标准误 , P-值 \n"));
    const float phenotype = writeComponents();
    writePhenotype(phenotype);
    // The same condition as in accumulate, so no advance is computed from a phenotypic variance of
    // 0 or less.
    if (phenotype > 0.0f) writeAdvance(phenotype);
    out_.write(localized(texts.predictorHeading, "\n遗传效应预测, 预测值,  标准误 , P-值 \n"));
    for (int t = 1; t <= m_.geneticTerms(); ++t) writePredictors(t);
    writeHeterosis(title);
  }

 private:
  // Names are numbered from 1. Number 0 gives an empty string, which writeAdvance relies on when
  // it asks for the term before the first.
  std::string name(int i) const { return i >= 1 && i <= d_ ? reportName(m_.names[static_cast<std::size_t>(i)]) : std::string(); }
  // The average of the g pseudo-values, which can differ slightly from the plain full-data mean.
  float mean() const { return static_cast<float>(s_.sum[h_.meanSlot()] / g_); }

  // Prints the components and returns the phenotypic variance summed from the values as shown,
  // that is, after negative variances and the covariances that depend on them have been set to 0.
  float writeComponents() {
    float phenotype = 0.0f;
    for (int i = 1; i <= d_; ++i) {
      shown_[i] = s_.start[i] / static_cast<float>(g_);
      bool tested = true;
      const bool covariance = m_.isCovariance(i);
      // The bound T() leaves out the covariances, which may be negative, and the error variance,
      // which is shown as estimated.
      if (i <= m_.T() && shown_[i] < 0.0f) shown_[i] = 0.0f, tested = false;
      // Relies on both terms having lower numbers than their covariance, so that their shown
      // values are already final here.
      if (covariance && (shown_[m_.pairOf(i).termA] == 0.0f || shown_[m_.pairOf(i).termB] == 0.0f))
        shown_[i] = 0.0f, tested = false;
      // A component with coefficient 0 is neither printed nor counted in the phenotypic variance,
      // but its value stays in shown_.
      if (m_.variance.coefficient[i] == 0.0f) continue;
      phenotype += (covariance ? 2.0f : 1.0f) * shown_[i];
      const double se =
          tested ? orMillionth(scaledStandardError(shown_[i], s_.sum[i], s_.sumOfSquares[i], g_), shown_[i]) : 0.0;
      // A covariance can deviate from 0 in either direction, hence two tails; a variance is tested
      // in one.
      const double p = covariance ? twoTailedP(shown_[i], se, df_) : oneTailedP(std::fabs(shown_[i]), se, df_, kUntestedOneTailed);
      if (covariance)
        out_.print(localized("%s Cov, %g, %g, %.3g, ", "%s 协方差, %g, %g, %.3g, ").c_str(), name(i).c_str(), shown_[i], se, p);
      else if (i == d_)
        out_.print(localized("Error Var, %g, %g, %g, /%g, ", "机误方差, %g, %g, %g, /%g, ").c_str(), shown_[i], se, p,
                   m_.variance.coefficient[i]);
      else
        out_.print(localized("%s Var, %g, %g, %g, /%g, ", "%s 方差, %g, %g, %g, /%g, ").c_str(), name(i).c_str(), shown_[i],
                   se, p, m_.variance.coefficient[i]);
      out_.write(significanceMark(p, kLineMarks));
    }
    out_.write("\n");
    return phenotype;
  }

  void writePhenotype(float phenotype) {
    const double se = orMillionth(plainStandardError(s_.sum[0], s_.sumOfSquares[0], g_), phenotype);
    const double p = oneTailedP(phenotype, se, df_, kUntestedOneTailed);
    out_.print(localized("Var(Phenotype), %g, %g, %g,", "表现型方差, %g, %g, %g,").c_str(), phenotype, se, p);
    out_.write(significanceMark(p, kLineMarks));
  }

  void writeAdvance(float phenotype) {
    out_.write(localized("\n\nGenetic Advance(for 0.05), Estimate,  S. E. , P-value of One Tail t-test \n",
                         "\n\n遗传进度(0.05), 估计值,  标准误 , P-值 \n"));
    // The estimates come from the full-data components, but the scale uses the jackknifed mean;
    // the standard errors come from the per-sample values in slots d + 1 and up.
    const float mu = mean();
    const FloatVector1 b = advanceAndHeritability(m_, shown_, phenotype, mu != 0.0f ? 1.0f / mu : 0.0f);
    const int g = m_.geneticTerms();
    // With several environments the first half of the genetic terms is general and the second half
    // interaction: of 8 terms, 1..4 and 5..8.
    const int general = m_.environments == 1 ? g : g / 2;
    for (int j = 1; j <= g; ++j) {
      const int slot = d_ + j;
      const double se = orMillionth(plainStandardError(s_.sum[slot], s_.sumOfSquares[slot], g_), b[j]);
      const double p = oneTailedP(std::fabs(b[j]), se, df_, kUntestedOneTailed);
      // Must match the rule inside advanceAndHeritability, since it decides how b[j] is labelled.
      // If L is 5, 10 and 4 for terms 1 to 3, then term 2 closes its group and is printed as the
      // heritability of terms 1 + 2, while term 1 is printed as an advance.
      const bool heritability = m_.variance.L(j + 1) < m_.variance.L(j) || j == g;
      if (heritability)
        out_.print((j <= general ? localized("General Heritability B(%s+%s), %g, %g, %g, ", "普通广义遗传率(%s+%s), %g, %g, %g, ")
                                 : localized("Interaction Heritability B(%s+%s), %g, %g, %g, ", "互作广义遗传率(%s+%s), %g, %g, %g, "))
                       .c_str(),
                   name(j - 1).c_str(), name(j).c_str(), b[j], se, p);
      else
        out_.print((j <= general ? localized("General Genetic Advance(%s), %g, %g, %g, ", "普通遗传进度(%s), %g, %g, %g, ")
                                 : localized("Interaction Genetic Advance(%s), %g, %g, %g, ", "互作遗传进度(%s), %g, %g, %g, "))
                       .c_str(),
                   name(j).c_str(), b[j], se, p);
      out_.write(significanceMark(p, kLineMarks));
    }
  }

  void writePredictors(int t) {
    out_.print(localized("\n<%d>: Random Effect is %s\n", "\n<%d>: 遗传效应是 %s\n").c_str(), t, name(t).c_str());
    if (shown_[t] <= 0.0f) {
      out_.write("No Significant Effects.\n\n");
      return;
    }
    const ModelFile& f = h_.file_;
    const int g = m_.geneticTerms();
    const bool interaction = m_.environments > 1 && t > g / 2;
    const int parents = f.levels(1);
    // Term 3 or 8 is split by sex only when term 3 has more levels than there are parents; the
    // levels then run through the parents once per sex.
    const bool bySex = parents < f.levels(3) && (t == 3 || t == 8);
    std::vector<int> seen(static_cast<std::size_t>(parents) + 1, 0);
    // A term whose levels stand for crosses within environments is recognized by its level count
    // alone, as the one with the most levels in the model.
    const int mostLevels = *std::max_element(f.levelCounts.begin(), f.levelCounts.end());
    const int first = f.firstColumn(t);
    for (int j = 1; j <= f.levels(t); ++j) {
      const int c = first + j - 1;
      const float value = s_.levelStart[c] / static_cast<float>(g_);
      const double se = orMillionth(scaledStandardError(value, s_.levelSum[c], s_.levelSumOfSquares[c], g_), value);
      const double p = twoTailedP(value, se, df_);
      const std::string& n = name(t);
      const std::size_t at = static_cast<std::size_t>(j - 1);
      // Level numbers wrap around after the last parent: with 4 parents, level 13 belongs to
      // parent 1.
      const int number = parents > 0 ? (j - 1) % parents + 1 : j;
      // The bound on the table size sends levels without a pair entry on to the plainer labels
      // below.
      if (interaction && f.levels(t) == mostLevels && at < h_.tables_.envPairs.size()) {
        const auto& [a, b, e] = h_.tables_.envPairs[at];
        out_.print("%s (%d*%d) in E%d, %f, %f, %.3g, ", n.c_str(), a, b, e, value, se, p);
      } else if (interaction) {
        // The environment follows from how often this parent has come up. With 4 parents split by
        // sex, level 13 is the fourth occurrence of parent 1, so it is Sex2 in environment (4 + 1)
        // / 2 = 2; without the split, the occurrence is itself the environment.
        const int occurrence = ++seen[static_cast<std::size_t>(number)];
        if (bySex)
          out_.print(occurrence % 2 ? "%s%d for Sex1 in E%d, %f, %f, %.3g, " : "%s%d for Sex2 in E%d, %f, %f, %.3g, ",
                     n.c_str(), number, (occurrence + 1) / 2, value, se, p);
        else
          out_.print("%s%d in E%d, %f, %f, %.3g, ", n.c_str(), number, occurrence, value, se, p);
      } else if (f.levels(t) == f.levels(2) && at < h_.tables_.pairs.size()) {
        out_.print("%s (%d*%d), %f, %f, %.3g, ", n.c_str(), h_.tables_.pairs[at][0], h_.tables_.pairs[at][1], value, se, p);
      } else if (bySex) {
        out_.print(j <= parents ? "%s %d for Sex1, %f, %f, %.3g, " : "%s %d for Sex2, %f, %f, %.3g, ", n.c_str(), number,
                   value, se, p);
      } else {
        out_.print("%s %d, %f, %f, %.3g, ", n.c_str(), j, value, se, p);
      }
      out_.write(significanceMark(p, kLineMarks));
    }
  }

  // ---- heterosis ----

  // The label of G and Hm column c: the totals, the parental groups, the
  // cytoplasm (model code 1) and the maternal group.
  std::string columnLabel(int c) const {
    // With F = 2 the columns are Total, P1, M under model code 0, and Total, P1, Cy, M under model
    // code 1.
    const int F = h_.shape_.groups();
    if (c == 0) return "Total";
    if (c < F) return formatText("P%d", c);
    if (c == F && h_.shape_.modelCode == 1) return "Cy";
    return "M";
  }

  // " No., Cross, " and one " <name>(<label>), S.E., P-value, Signif.," per
  // column; the Hf tables end with their maternal column and the number of
  // generations.
  void head(const std::string& array, int columns, bool withGenerations) {
    out_.write(" No., Cross, ");
    for (int c = 0; c < columns; ++c) out_.print(" %s(%s), S.E., P-value, Signif.,", array.c_str(), columnLabel(c).c_str());
    if (withGenerations) out_.print(" %s(M), S.E., P-value, Signif., Num of Gen., S.E., P-value, Signif.", array.c_str());
    out_.write("\n");
  }

  // One row's cells: the full-data values and, from sumsAt on, their
  // jackknife sums.
  void cells(const std::vector<float>& values, std::size_t sumsAt) {
    // Takes as many sums as there are values, so sumsAt must be the first cell of the same array
    // of the same cross; a wrong offset would pair values with foreign standard errors without any
    // failure.
    for (std::size_t c = 0; c < values.size(); ++c) {
      const double value = values[c];
      const double se = orMillionth(plainStandardError(s_.cellSum[sumsAt + c], s_.cellSumOfSquares[sumsAt + c], g_), value);
      const double p = twoTailedP(value, se, df_);
      out_.print(" %g, %g, %.3g,", value, se, p);
      out_.write(significanceMark(p, kCellMarks));
    }
    out_.write("\n");
  }

  // The full-data heterosis of a list of crosses, in the order of that list, with the position of
  // its first cell in the jackknife sums.
  struct Table {
    std::vector<CrossHeterosis> values;
    std::size_t firstCell = 0;
  };

  // Writes the G, Hm and Hf tables from one list of crosses. The accumulator keeps the five arrays
  // of a cross together, while the report goes array by array, so each table steps through the
  // sums by perCross.
  void writeTables(const std::vector<HeterosisCross>& crosses, const Table& t, bool interaction) {
    const HeterosisShape& shape = h_.shape_;
    const std::size_t perCross = static_cast<std::size_t>(shape.cellsPerCross());
    const std::size_t gCells = static_cast<std::size_t>(shape.gColumns());
    const std::size_t hfCells = static_cast<std::size_t>(shape.hfColumns());
    const auto row = [&](std::size_t i, bool reciprocal) {
      const HeterosisCross& x = crosses[i];
      const int a = reciprocal ? x.b : x.a, b = reciprocal ? x.a : x.b;
      if (interaction)
        out_.print("Env. <%d>, Entry <%d * %d>, ", x.environment, a, b);
      else
        out_.print(reciprocal ? "R-Cross<%d>, Entry <%d * %d>, " : "Cross<%d>, Entry <%d * %d>, ", static_cast<int>(i + 1), a, b);
    };
    // With 17 cells per cross, 3 of them in G, and the first cell at 102, the Hm cells of the
    // third cross (i = 2) begin at 102 + 34 + 3 = 139.
    const auto at = [&](std::size_t i, std::size_t offset) { return t.firstCell + i * perCross + offset; };
    const std::string suffix = interaction ? "E" : "";

    head("G" + suffix, shape.gColumns(), false);
    for (std::size_t i = 0; i < crosses.size(); ++i) {
      row(i, false);
      cells(t.values[i].g, at(i, 0));
    }
    out_.write("\n\n");
    head("Hm" + suffix, shape.gColumns(), false);
    for (std::size_t i = 0; i < crosses.size(); ++i) {
      row(i, false);
      cells(t.values[i].hm, at(i, gCells));
      row(i, true);
      cells(t.values[i].hmReciprocal, at(i, 2 * gCells));
    }
    out_.write("\n\n");
    // Only F columns are passed because head itself adds the maternal and the generations column,
    // which makes the F + 2 cells of an Hf row.
    head("Hf" + suffix, shape.groups(), true);
    for (std::size_t i = 0; i < crosses.size(); ++i) {
      row(i, false);
      cells(t.values[i].hf, at(i, 3 * gCells));
      row(i, true);
      cells(t.values[i].hfReciprocal, at(i, 3 * gCells + hfCells));
    }
    out_.write("\n\n");
  }

  void writeHeterosis(const std::string& title) {
    const ModelFile& f = h_.file_;
    const float mu = mean();
    const float scale = mu != 0.0f ? 1.0f / mu : 0.0f;
    // The full-data effects of the genetic terms with a variance.
    FloatVector1 effects = floatVector(1, f.columnCount);
    // The same selection as in accumulate, but by the shown estimates, so a term whose variance
    // was set to 0 in the report adds nothing to the tables.
    for (int t = 1; t <= m_.geneticTerms(); ++t)
      if (shown_[t] > 0.0f)
        for (int c = f.firstColumn(t); c < f.firstColumn(t) + f.levels(t); ++c)
          effects[c] = s_.levelStart[c] / static_cast<float>(g_);
    const HeterosisCrosses& crosses = h_.crosses_;
    Table general;
    for (const HeterosisCross& x : crosses.general)
      general.values.push_back(crossHeterosis(h_.shape_, h_.generalTerms_, generalCrossEffects(f, effects, x), x.a, x.b, scale));
    out_.print("\n Heterosis Analysis of Trait, %s, for F2 Seeds with total mean =, %f\n\n", title.c_str(), mu);
    writeTables(crosses.general, general, false);
    if (m_.environments < 2) return;
    // Skips the cells of the general crosses, which accumulate filled first.
    Table interaction{.values = {},
                      .firstCell = crosses.general.size() * static_cast<std::size_t>(h_.shape_.cellsPerCross())};
    for (const HeterosisCross& x : crosses.interaction)
      interaction.values.push_back(
          crossHeterosis(h_.shape_, h_.interactionTerms_, interactionCrossEffects(f, effects, x), x.a, x.b, scale));
    out_.print("\n Interaction Heterosis Analysis of Trait, %s, for F2 Seeds with total mean =, %f\n\n", title.c_str(), mu);
    writeTables(crosses.interaction, interaction, true);
  }

  CheckedFile& out_;
  const HeterosisMethod& h_;
  const Minque01Model& m_;
  const JackknifeSums& s_;
  const int g_;
  const int df_;
  const int d_;
  FloatVector1 shown_;  // the reported estimates, 1..d
};

// The section divides by run.sampleCount, so it must be the same g that begin multiplied the
// full-data values by.
void HeterosisMethod::writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const {
  HeterosisSection(report, *this, sums, run.sampleCount).write(trait, run.data.traitTitle(trait));
}

}  // namespace

std::unique_ptr<VarianceMethod> makeHeterosisMethod(const VarianceProgram& program, const EngineRun& run) {
  return std::make_unique<HeterosisMethod>(program, run);
}

}  // namespace marl
