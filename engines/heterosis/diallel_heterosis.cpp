// The MINQUE(1) method family of the diallel heterosis engines: the
// estimates of the variance engines' MINQUE(1) family with the trait mean of
// every sample; the jackknife of the weighted components, the mean and the
// nine heterosis items of every cross; and the report section of a trait.

#include "engines/heterosis/diallel_heterosis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/common/significance.h"
#include "engines/common/variance_jackknife.h"
#include "engines/common/variance_report.h"
#include "engines/heterosis/heterosis.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

// The order is that of the values diallelItems() returns and of the jackknife cells. The report
// prints a leading run of these labels, so items a model may lack have to stay at the end.
const std::array<const char*, kDiallelItems> kDiallelItemLabels{
    "Pre(F1) ", "Pre(F2) ", "Hpm(F1) ", "Hpm(F2) ", "Hpb(F1) ", "Hpb(F2) ", "Generation n   ", "0.5 Omiga(AA) ", "2Delta(AA) "};

// With interaction, half of the genetic terms are main terms: 7 random terms with 1 trailing leave
// 6 genetic and 3 main ones. Term 3 is taken as AA only if it has as many levels as term 2,
// because both are then indexed by the same pair table.
DiallelShape diallelShape(const ModelFile& m) {
  const VarianceModel v = deriveVarianceModel(m);
  DiallelShape shape;
  shape.triploid = v.term1Dose;
  shape.interaction = v.hasInteraction;
  const int genetic = m.randomTermCount - m.trailingTermCount;
  const int mainTerms = shape.interaction ? genetic / 2 : genetic;
  shape.aa = m.levels(3) == m.levels(2) && m.modelCode != 6 && mainTerms >= 3;
  return shape;
}

// Gives the components their weights in the report. For A, D, AA, AE, DE, AAE and error without a
// triploid dose, the interaction starting at term 4, they are 2, 1, 4, 2, 1, 4, 1.
VarianceModel diallelVarianceModel(const ModelFile& m, const DiallelShape& shape) {
  VarianceModel v = deriveVarianceModel(m);
  const int V = v.K;
  v.coefficient.fill(1.0f);
  // Positions outside 1..V are ignored, so the weights below can be set without asking how many
  // components the model has.
  const auto set = [&](int i, float value) {
    if (i >= 1 && i <= V) v.coefficient[i] = value;
  };
  const auto mainWeights = [&](int first) {
    set(first, shape.triploid ? 4.5f : 2.0f);
    if (shape.triploid) set(first + 1, 3.0f);
    if (shape.aa) set(first + 2, 4.0f);
  };
  mainWeights(1);
  set(V, 1.0f);
  if (shape.interaction) mainWeights(v.interactionStart());
  // A zero weight turns the trailing term's start and pseudo-values to 0, and the report prints an
  // empty line in its place.
  if (v.trailingTermCount == 1) set(v.randomTermCount, 0.0f);
  return v;
}

// Parents are 2a + d + 4aa and heterosis is the cross less the mid-parent, scaled by w. Take mean
// 10, w 0.1, ai 1, aj 0, dii = djj = 1, dij 2 and no AA. The parents deviate by 3 and 1, F1 is 13
// and F2 12.5. Mid-parent heterosis is 0.1 in F1 and 0.05 in F2, and F1 over the better parent is
// 0.1 - 0.2 / 2 = 0.
std::array<double, kDiallelItems> diallelItems(const DiallelEffects& x, double mean, double w) {
  const double aa = x.aaii + x.aajj + 2 * x.aaij;
  const double pi = 2 * x.ai + x.dii + 4 * x.aaii;
  const double pj = 2 * x.aj + x.djj + 4 * x.aajj;
  const double hd = (x.dij - 0.5 * (x.dii + x.djj)) * w;
  const double haa = (2 * x.aaij - x.aaii - x.aajj) * w;
  const double hpmF1 = hd + haa;
  // Only the dominance part halves from F1 to F2; the AA part is carried over whole.
  const double hpmF2 = hpmF1 - 0.5 * hd;
  // The better parent lies half the parental difference above the mid-parent, hence the 0.5 * dp
  // taken off below.
  const double dp = std::fabs(pi - pj) * w;
  // Generations until the heterosis is gone; none where the ratio is not positive.
  const double denominator = 0.1 - 2 * haa + dp;
  // The numerator is the dominance part alone. In the example above r = 0.1 / 0.3, and log2(r) + 2
  // gives about 0.42 generations. Ratios up to 0.25 come out as 0. With w = 0 the numerator is 0
  // as well, so the item is 0.
  const double r = denominator != 0 ? (hpmF1 - haa) / denominator : 0;
  const double generations = r > 0 ? std::max(0.0, std::log(r) / std::log(2.0) + 2) : 0;
  return {mean + x.ai + x.aj + x.dij + aa,
          mean + x.ai + x.aj + 0.5 * x.dij + 0.25 * (x.dii + x.djj) + aa,
          hpmF1,
          hpmF2,
          hpmF1 - 0.5 * dp,
          hpmF2 - 0.5 * dp,
          generations,
          std::fabs(2 * x.aaii - 2 * x.aajj) * w,
          haa};
}

namespace {

// Every mark ends in a comma and a blank, so it closes its own column of the report.
constexpr SignificanceMarks kMarks{" NS, ", " S+, ", " S*, ", " S**, "};
constexpr const char* kUser = "Public Users.";

// A cross and the columns (1..J) of the effects its items read; 0 for an
// effect the model lacks.
struct DiallelCross {
  int i = 0, j = 0, environment = 0;
  // effects() fills DiallelEffects by position, so this order and the member order of that type
  // must change together. Columns count from 1, which leaves 0 free as the mark for no effect.
  std::array<int, 8> columns{};  // ai, aj, dii, djj, dij, aaii, aajj, aaij

  DiallelEffects effects(const FloatVector1& x) const {
    const auto at = [&](std::size_t k) { return columns[k] ? static_cast<double>(x[columns[k]]) : 0.0; };
    return {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
  }
};

// The general crosses come before the interaction ones in the jackknife cells too. accumulate()
// writes the cells in that order, and the report finds them by it.
struct DiallelCrosses {
  std::vector<DiallelCross> general;      // the crosses of term 2 in level order
  std::vector<DiallelCross> interaction;  // the crosses within environments, environment by environment
  int lastTerm = 0;                       // the last term an item reads
};

// The crosses from the pair tables: over environments A, D and AA are terms
// 1, 2 and 3, whose first L(1) levels are the parents' own entries; within
// environments AE, DE and AAE are terms R / 2 + 1 .. R / 2 + 3, a parent's
// AE level numbered by its own entry among all own entries of the table.
DiallelCrosses diallelCrosses(const ModelFile& m, const DiallelShape& shape) {
  const HeterosisShape tableShape{.randomTerms = m.randomTermCount, .environments = m.environmentCount};
  const HeterosisCrosses crosses = heterosisCrosses(m, tableShape);
  // Turns a level of a term into its column: with the first column at 21, level 3 is column 23.
  // Without the check a level out of range would silently read an effect of a neighbouring term.
  const auto column = [&](int t, int level) {
    if (level < 1 || level > m.levels(t))
      throw RunError(formatText("The pair tables of the model file %s do not fit its terms: term %d has no level %d. "
                                "Quit Analysis! \n",
                                m.path.c_str(), t, level));
    return m.firstColumn(t) + level - 1;
  };
  DiallelCrosses out;
  out.lastTerm = shape.aa ? 3 : 2;
  for (const HeterosisCross& x : crosses.general) {
    DiallelCross c{.i = x.a, .j = x.b, .environment = 0, .columns = {}};
    c.columns = {column(1, x.a), column(1, x.b), column(2, x.a), column(2, x.b), column(2, x.level), 0, 0, 0};
    if (shape.aa) c.columns[5] = column(3, x.a), c.columns[6] = column(3, x.b), c.columns[7] = column(3, x.level);
    out.general.push_back(c);
  }
  // Leaving here keeps lastTerm at the main terms, so no interaction effects are worked out for
  // the samples.
  if (!shape.interaction || crosses.interaction.empty()) return out;

  const int ae = m.randomTermCount / 2 + 1, de = ae + 1, aae = de + 1;
  out.lastTerm = shape.aa ? aae : de;
  const std::vector<std::array<int, 3>> triples = pairLevelTables(m).envPairs;
  // Numbers the parents' own entries in table order and leaves 0 for the crosses: own, own, cross,
  // own gives 1, 2, 0, 3. A 0 that reached column() would be refused as a level below 1.
  std::vector<int> ownNumber(triples.size() + 1, 0);
  for (std::size_t level = 1, own = 0; level <= triples.size(); ++level)
    if (triples[level - 1][0] == triples[level - 1][1]) ownNumber[level] = static_cast<int>(++own);
  const auto own = [&](int level) { return ownNumber[static_cast<std::size_t>(level)]; };
  for (const HeterosisCross& x : crosses.interaction) {
    DiallelCross c{.i = x.a, .j = x.b, .environment = x.environment, .columns = {}};
    // AE has one level per parent and environment and needs the own number, while DE and AAE have
    // one per table entry and take the table level itself.
    c.columns = {column(ae, own(x.ownLevelA)), column(ae, own(x.ownLevelB)), column(de, x.ownLevelA),
                 column(de, x.ownLevelB),      column(de, x.level),          0, 0, 0};
    if (shape.aa)
      c.columns[5] = column(aae, x.ownLevelA), c.columns[6] = column(aae, x.ownLevelB), c.columns[7] = column(aae, x.level);
    out.interaction.push_back(c);
  }
  return out;
}

// The scale of the relative items: 1 / mean, 0 for a zero mean.
double relativeScale(double mean) { return mean != 0 ? 1.0 / mean : 0.0; }

// Wraps the MINQUE(1) method and adds what heterosis needs. estimate() puts the trait mean behind
// the effects, begin() turns the full data's results into start values, accumulate() adds the
// pseudo-values of one sample, and writeSection() reports from the sums alone.
class DiallelHeterosisMethod : public VarianceMethod {
 public:
  DiallelHeterosisMethod(const VarianceProgram& program, const EngineRun& run)
      : program_(program),
        base_(makeMinque1Method(program, run)),
        file_(run.model),
        shape_(diallelShape(run.model)),
        model_(diallelVarianceModel(run.model, shape_)),
        crosses_(diallelCrosses(run.model, shape_)) {}

  int components() const override { return model_.K; }

  // The MINQUE(1) estimates and predicted effects; the sample's trait mean
  // after the effects, at J + 1.
  void estimate(PreparedSample& sample, const FloatVector1& y, Prediction method, TraitEstimates& out) const override {
    // The base method fills the estimates and effects first, and the mean then goes into the
    // column after the last effect. The sum is kept in double so that long float columns lose
    // little precision.
    base_->estimate(sample, y, method, out);
    const int n = sample.minque->n();
    double sum = 0;
    for (int i = 1; i <= n; ++i) sum += y[i];
    out.predictions[meanColumn()] = n > 0 ? static_cast<float>(sum / n) : 0.0f;
  }

  // Start values: S w(i) theta(i); S times each effect of a term whose start
  // is positive (else 0); S times the mean.
  JackknifeSums begin(int g, const TraitEstimates& full) const override {
    const int V = model_.K;
    JackknifeSums sums = makeJackknifeSums(V, model_.J, 1);
    for (int i = 1; i <= V; ++i)
      sums.start[i] = static_cast<float>(static_cast<double>(g) * (model_.coefficient[i] * full.estimates[i]));
    // Needs the component starts from the loop above: a term whose weighted estimate is not
    // positive gets zero effects.
    for (int t = 1; t <= model_.randomTermCount; ++t)
      for (int c = file_.firstColumn(t); c < file_.firstColumn(t) + model_.L(t); ++c)
        sums.levelStart[c] = sums.start[t] > 0.0f ? static_cast<float>(g) * full.predictions[c] : 0.0f;
    sums.start[meanSlot()] = static_cast<float>(g) * full.predictions[meanColumn()];
    // All nine items have cells even if the report prints fewer, because accumulate() steps
    // through nine per cross. For 6 general and 12 interaction crosses that is 18 * 9 = 162 cells.
    const std::size_t cells = (crosses_.general.size() + crosses_.interaction.size()) * kDiallelItems;
    sums.cellSum.assign(cells, 0.0);
    sums.cellSumOfSquares.assign(cells, 0.0);
    return sums;
  }

  void accumulate(JackknifeSums& sums, const TraitEstimates& sample, int df) const override {
    const int V = model_.K;
    const float dfF = static_cast<float>(df);
    for (int i = 1; i <= V; ++i) {
      // With df = g - 1 this is the weighted pseudo-value. For g = 5, weight 2, full estimate 3
      // and sample estimate 2.5 it is 30 - 4 * 2.5 * 2 = 10.
      float value = sums.start[i] - dfF * sample.estimates[i] * model_.coefficient[i];
      // Negative pseudo-values count as 0. The reported estimate comes from the start value, not
      // from this sum, so the cut affects only its S.E.
      if (value < 0.0f) value = 0.0f;
      addPseudoValue(sums.sum, sums.sumOfSquares, i, value);
    }
    // The effects of the sample are their pseudo-values, 0 for a term
    // whose estimate in the sample is not positive.
    FloatVector1 effects = floatVector(1, model_.J);
    for (int t = 1; t <= crosses_.lastTerm; ++t)
      for (int c = file_.firstColumn(t); c < file_.firstColumn(t) + model_.L(t); ++c)
        effects[c] = sample.estimates[t] > 0.0f ? sums.levelStart[c] - dfF * sample.predictions[c] : 0.0f;
    const float mean = sample.predictions[meanColumn()];
    // The mean's pseudo-value is neither cut at 0 nor squared, as the report gives the mean
    // without an S.E.
    sums.sum[meanSlot()] += sums.start[meanSlot()] - dfF * mean;

    // The scale is the sample's own mean, so the relative items also carry the variation of the
    // mean between samples.
    const double w = relativeScale(mean);
    // Runs on through both lists, nine items a cross. With 6 general crosses, item 3 of
    // interaction cross 2 (both from 0) is cell (6 + 2) * 9 + 3 = 75, the index the report works
    // out.
    std::size_t cell = 0;
    const auto add = [&](const DiallelCross& x, double itemMean) {
      for (const double value : diallelItems(x.effects(effects), itemMean, w)) {
        sums.cellSum[cell] += value;
        sums.cellSumOfSquares[cell] += value * value;
        ++cell;
      }
    };
    for (const DiallelCross& x : crosses_.general) add(x, mean);
    // Within environments the items are deviations, so no mean is added to the predicted values.
    for (const DiallelCross& x : crosses_.interaction) add(x, 0.0);
  }

  const VarianceHeadForm& headForm() const override { return kDiallelHeterosisHead; }

  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const override;

 private:
  friend class DiallelSection;
  int meanColumn() const { return model_.J + 1; }
  int meanSlot() const { return model_.K + 1; }

  // The program and the model file are held by reference and must outlive this object.
  const VarianceProgram& program_;
  std::unique_ptr<VarianceMethod> base_;
  const ModelFile& file_;
  // Declared before model_ and crosses_, whose initialisers read it; members are initialised in
  // this order.
  DiallelShape shape_;
  VarianceModel model_;
  DiallelCrosses crosses_;
};

// The section of one trait in the diallel heterosis report.
class DiallelSection {
 public:
  DiallelSection(CheckedFile& report, const DiallelHeterosisMethod& method, const JackknifeSums& sums, int g)
      : out_(report), h_(method), s_(sums), g_(g), df_(g - 1), items_(method.shape_.items()) {}

  // The order matters: the mean sets the scale of the relative items, and writeComponents() stores
  // the estimates that fullDataEffects() checks.
  void write(int trait, const std::string& title) {
    writeTraitLine(out_, title, kUser);
    // The mean reported is the average of the pseudo-values, not the plain mean of the full data.
    mean_ = s_.sum[h_.meanSlot()] / g_;
    if (mean_ == 0)
      std::fprintf(stderr, "Trait %d (%s) has a mean of 0: its heterosis relative to the mean is given as 0.\n", trait,
                   title.c_str());
    writeComponents();
    const FloatVector1 effects = fullDataEffects();
    const double w = relativeScale(mean_);
    out_.print("\n Heterosis Analysis of Trait, %s, for with total mean =, %f\n\n", reportName(title).c_str(), mean_);
    out_.write("\n\n Prediction of Heterosis with ");
    out_.write(h_.shape_.aa ? " Additive, Dominance, Additive * Additive Effects:\n\n" : " Additive, Dominance Effects:\n\n");
    if (!h_.crosses_.interaction.empty()) writeWithinEnvironments(effects, w);
    writeOverEnvironments(effects, w);
    out_.write(h_.program_.heterosis.diallelSectionEnd);
  }

 private:
  const VarianceModel& model() const { return h_.model_; }

  void mark(double p) { out_.write(significanceMark(p, kMarks)); }

  void writeComponents() {
    const int V = model().K;
    out_.write(localized("\n Var Comp, Estimate,  S. E. , P-value for One-tail t-test\n",
                         "\n 方差分量, 估计值,  标准误 , P-值(单尾测验)\n"));
    estimates_ = floatVector(1, V);
    for (int i = 1; i <= V; ++i) {
      // The line stays empty, so the components after it keep their own numbers.
      if (model().coefficient[i] == 0.0f) {
        out_.write("\n");
        continue;
      }
      // The start is g times the weighted estimate, so dividing gives it back: g = 8, weight 2 and
      // estimate 1.5 store 24 and report 3. A negative estimate is shown as 0 with an S.E. of 0.
      float estimate = s_.start[i] / static_cast<float>(g_);
      double se = 0;
      if (estimate < 0.0f)
        estimate = 0.0f;
      else
        se = scaledStandardError(estimate, s_.sum[i], s_.sumOfSquares[i], g_);
      estimates_[i] = estimate;
      const double p = oneTailedP(estimate, se, df_);
      out_.print("(%d): %s Var, %g, %g, %.3g, ", i, reportName(h_.file_.componentName(i)).c_str(), estimate, se,
                 std::fabs(p));
      mark(p);
      out_.write("\n");
    }
    out_.write("\n");
  }

  // The full data's effects of the genetic terms, 0 for a term whose
  // reported component is not positive.
  FloatVector1 fullDataEffects() const {
    // Must follow writeComponents(), which fills estimates_. Dividing the level starts by g
    // returns the effects of the full data.
    FloatVector1 effects = floatVector(1, model().J);
    const int genetic = model().randomTermCount - model().trailingTermCount;
    for (int t = 1; t <= genetic; ++t)
      if (estimates_[t] > 0.0f)
        for (int c = h_.file_.firstColumn(t); c < h_.file_.firstColumn(t) + model().L(t); ++c)
          effects[c] = s_.levelStart[c] / static_cast<float>(g_);
    return effects;
  }

  // The rescaled jackknife SE of item value h from its sums at cell; P
  // tests |(h - centre) / SE|.
  struct Tested {
    double se = 0, variance = 0, p = 1;
  };
  Tested test(double h, std::size_t cell, double centre) const {
    Tested t;
    const double m = s_.cellSum[cell] / g_;
    // The variance is that of the mean pseudo-value m, rescaled to the value h reported. With m =
    // 2, h = 3 and variance 0.04 it becomes 2.25 * 0.04 = 0.09, an S.E. of 0.3. If m is 0 there is
    // no ratio, and the S.E. stays 0 and P stays 1.
    if (m != 0) t.variance = (h / m) * (h / m) * jackknifeVariance(s_.cellSum[cell], s_.cellSumOfSquares[cell], g_);
    if (t.variance > 0) {
      t.se = std::sqrt(t.variance);
      // The centre shifts only the test; the S.E. does not depend on it.
      t.p = twoTailedP(h - centre, t.se, df_);
    }
    return t;
  }

  void head(const char* suffix, const char* end) {
    out_.write(" No., Cross, ");
    // Four headings per item, matching the value, S.E., P and mark that the rows print.
    for (int k = 0; k < items_; ++k) out_.print(" %s(%s), S.E., P-value, Signif.,", kDiallelItemLabels[static_cast<std::size_t>(k)], suffix);
    out_.write(end);
  }

  // The mean of each item over the e crosses of an environment.
  struct EnvironmentSums {
    std::array<double, kDiallelItems> sum{}, squares{};
    int crosses = 0;
  };
  void writeEnvironmentMean(const char* line, EnvironmentSums& env) {
    out_.print(line, env.crosses);
    for (int k = 0; k < items_; ++k) {
      const std::size_t at = static_cast<std::size_t>(k);
      const int e = env.crosses;
      const double a = e > 0 ? env.sum[at] / e : 0;
      // The S.E. comes from the spread between the crosses, not from the jackknife: items 1 and 3
      // give (10 - 2 * 4) / (2 * 1) = 1. A single cross has no spread and gets 0. The test still
      // uses the jackknife's degrees of freedom.
      const double variance = e > 1 ? (env.squares[at] - a * env.sum[at]) / (e * (e - 1.0)) : 0;
      const double se = variance > 0 ? std::sqrt(variance) : 0;
      const double p = twoTailedP(a, se, df_);
      out_.print(" %g, %g, %.3g, ", a, se, p);
      mark(p);
    }
    // Clears the sums so that the next environment starts empty.
    env = {};
  }

  void writeWithinEnvironments(const FloatVector1& effects, double w) {
    head("GE", "\n");
    const std::vector<DiallelCross>& crosses = h_.crosses_.interaction;
    // The cells of the interaction crosses begin after those of the general ones.
    const std::size_t first = h_.crosses_.general.size();
    EnvironmentSums env;
    for (std::size_t t = 0; t < crosses.size(); ++t) {
      const DiallelCross& x = crosses[t];
      // A change of environment closes the previous one, which relies on the crosses being grouped
      // by environment.
      if (t > 0 && x.environment != crosses[t - 1].environment) {
        writeEnvironmentMean("Mean for Env., Cross No.= %d , ", env);
        out_.write("\n\n");
      }
      out_.print("Cross %d <E%d>,  <%d * %d>, ", static_cast<int>(t + 1), x.environment, x.i, x.j);
      const std::array<double, kDiallelItems> values = diallelItems(x.effects(effects), 0.0, w);
      for (int k = 0; k < items_; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        // Rounded to float once, so the printed value, the sums and the test all use the same
        // number.
        const double h = static_cast<float>(values[at]);
        env.sum[at] += h;
        env.squares[at] += h * h;
        const Tested tested = test(h, (first + t) * kDiallelItems + at, 0.0);
        out_.print(" %g, %g, %.3g, ", h, tested.se, tested.p);
        mark(tested.p);
      }
      out_.write("\n");
      ++env.crosses;
    }
    // The last environment has no cross after it to trigger its mean inside the loop.
    writeEnvironmentMean("Mean for Env. , Cross No.= %d , ", env);
  }

  void writeOverEnvironments(const FloatVector1& effects, double w) {
    out_.print("\n\n Significance of F1 or F2 is over Population Mean %f\n", mean_);
    head("G", " \n");
    const std::vector<DiallelCross>& crosses = h_.crosses_.general;
    std::array<double, kDiallelItems> sum{}, variances{};
    for (std::size_t t = 0; t < crosses.size(); ++t) {
      const DiallelCross& x = crosses[t];
      out_.print("Cross %d,  <%d * %d>,", static_cast<int>(t + 1), x.i, x.j);
      const std::array<double, kDiallelItems> values = diallelItems(x.effects(effects), mean_, w);
      for (int k = 0; k < items_; ++k) {
        const std::size_t at = static_cast<std::size_t>(k);
        const double h = static_cast<float>(values[at]);
        // The predicted F1 and F2 contain the mean and are tested against it; the other items are
        // tested against 0.
        const Tested tested = test(h, t * kDiallelItems + at, predictedValue(k) ? mean_ : 0.0);
        sum[at] += h;
        variances[at] += tested.variance;
        out_.print(" %g, %g, %.3g,", h, tested.se, tested.p);
        mark(tested.p);
      }
      out_.write("\n");
    }
    out_.print("\n Significance of Heterosis is over Population Mean %f\n\n", mean_);
    const double n = static_cast<double>(crosses.size());
    for (int k = 0; k < items_; ++k) {
      const std::size_t at = static_cast<std::size_t>(k);
      const double a = n > 0 ? sum[at] / n : 0;
      // The variance of a mean of n crosses taken as independent: variances 0.04 and 0.12 give
      // 0.16 / 4 = 0.04, an S.E. of 0.2. Unlike the environment means, this uses the jackknife
      // variances and not the spread between crosses.
      const double variance = n > 0 ? variances[at] / (n * n) : 0;
      const double se = variance > 0 ? std::sqrt(variance) : 0;
      const double p = twoTailedP(a - (predictedValue(k) ? mean_ : 0.0), se, df_);
      out_.print("%s, %g, %g, %.3g, ", kDiallelItemLabels[at], a, se, p);
      mark(p);
      out_.write("\n");
    }
  }

  // Items 1 and 2, the predicted F1 and F2, are tested against the mean.
  static bool predictedValue(int k) { return k < 2; }

  CheckedFile& out_;
  const DiallelHeterosisMethod& h_;
  const JackknifeSums& s_;
  const int g_;
  const int df_;
  const int items_;
  double mean_ = 0;
  FloatVector1 estimates_;  // the reported components, 1..V
};

void DiallelHeterosisMethod::writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const {
  // A new section object for every trait, so no mean or estimate of one trait reaches the next.
  DiallelSection(report, *this, sums, run.sampleCount).write(trait, run.data.traitTitle(trait));
}

}  // namespace

// The method keeps references to the program and to the run's model, so both must outlive the
// returned object.
std::unique_ptr<VarianceMethod> makeDiallelHeterosisMethod(const VarianceProgram& program, const EngineRun& run) {
  return std::make_unique<DiallelHeterosisMethod>(program, run);
}

}  // namespace marl
