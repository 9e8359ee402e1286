// The MINQUE(0/1) method family (vcomp0C, vcomp0R) of the seed models: the
// random terms, covariance components between paired terms (argument 8) and
// the error, with the seed component coefficients; the covariance and
// zero-error rules, per-term heritabilities and their report section.

#include <cstdio>
#include <memory>

#include "engine_core/quad_forms.h"
#include "engines/common/covariance_components.h"
#include "engines/variance/minque01_report.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

}  // namespace

// The component count c.nc includes the error, so K is also the index of the error. Everything
// that loops over 1..d relies on the order terms, covariances, error.
Minque01Model makeMinque01Model(const ModelFile& m, bool withCovariances, const SeedComponentRules& rules) {
  const CovarianceComponents c = covcomp0Components(seedModelShape(m, rules), withCovariances, rules);
  Minque01Model model;
  VarianceModel& v = model.variance;
  v.randomTermCount = m.randomTermCount;
  v.K = c.nc;
  v.J = m.columnCount;
  v.trailingTermCount = m.trailingTermCount;
  v.modelCode = m.modelCode == 2 ? 0 : m.modelCode;
  v.levelCounts = m.levelCounts;
  v.coefficient = floatVector(1, c.nc);
  for (int i = 1; i <= c.nc; ++i) v.coefficient[i] = c.multiplier[i];
  model.pairs = c.pairs;
  model.environments = m.environmentCount;
  // Terms by the model's names, covariance components by their labels (or
  // the paired terms' names where the labels run out), the error last.
  model.names = covcomp0ComponentNames(c, m.names);
  // Fills only names left empty, so every random term can be labelled in the report.
  for (int i = 1; i <= v.randomTermCount; ++i)
    if (model.names[static_cast<std::size_t>(i)].empty()) model.names[static_cast<std::size_t>(i)] = m.componentName(i);
  return model;
}

namespace {

// Estimates come from estimate(); begin() turns those of the full sample into start values,
// accumulate() adds one pseudo-value per reduced sample, and writeSection() reads the sums. The
// program is held by reference and must outlive the method.
class Minque01Method : public VarianceMethod {
 public:
  Minque01Method(const VarianceProgram& program, const ModelFile& m, bool withCovariances)
      : program_(program),
        model_(makeMinque01Model(m, withCovariances, program.minque01.componentRules)),
        tables_(pairLevelTables(m)) {}

  int components() const override { return model_.d(); }
  std::vector<CovariancePair> covariancePairs() const override { return model_.pairs; }

  void estimate(PreparedSample& sample, const FloatVector1& y, Prediction method, TraitEstimates& out) const override {
    MinqueSample& s = *sample.minque;
    const RandomDesign& design = s.design;
    const int T = model_.T();
    const int d = model_.d();
    FloatVector1& theta = out.estimates;
    FloatVector1& predicted = out.predictions;

    FloatVector1 q = floatVector(1, d);
    // Besides q[k], each call leaves the unscaled level values of the term in predicted; the last
    // loop scales them in place.
    for (int k = 1; k <= T; ++k) q[k] = sample.factorQuadForm(design.termRange(k), y, &predicted);
    for (int i = T + 1; i < d; ++i) {
      const CovariancePair& pair = model_.pairOf(i);
      // The covariance enters the variance matrix through the cross products of both orders, which
      // give equal quadratic forms, hence the factor 2.
      q[i] = 2.0f * sample.covQuadForm(design.termRange(pair.termA), design.termRange(pair.termB), y);
    }
    q[d] = sample.errorQuadForm(y);
    applyMinqueInverse(sample.minqueInverse(), q, d, theta);

    // Must come before the covariance rule, which looks for estimates of exactly 0: a term cut
    // here also loses its covariances.
    if (program_.minque01.clampsVariances)
      for (int k = 1; k <= T; ++k)
        if (theta[k] < 0.0f) theta[k] = 0.0f;
    const float totalBefore = total(theta);
    zeroUnpairedCovariances(theta, theta);
    // An error of exactly 0 becomes a twentieth of the summed estimates. For terms 3 and 0, their
    // covariance 2 and error 0, that is 3 / 20 = 0.15 with clamping and 5 / 20 = 0.25 without,
    // where the sum from before the covariance was zeroed counts.
    if (theta[d] == 0.0f) theta[d] = (program_.minque01.clampsVariances ? total(theta) : totalBefore) / 20.0f;

    const int predictedTerms = program_.minque01.predictsTrailingTerms ? T : model_.geneticTerms();
    // Scaling waits until here because it needs the final theta[k]. LUP keeps the values as they
    // are, and terms past predictedTerms stay unscaled under either method.
    for (int k = 1; k <= predictedTerms; ++k) {
      const LevelRange levels = design.termRange(k);
      const float scale = method == Prediction::LUP ? 1.0f : aupScale(theta[k], q[k], levels.count());
      for (int c = levels.first; c <= levels.last; ++c) predicted[c] *= scale;
    }
  }

  JackknifeSums begin(int g, const TraitEstimates& full) const override {
    JackknifeSums sums = beginJackknife(model_.variance, g, full.estimates, full.predictions, model_.T());
    // The test reads the full-sample estimates, not the start values, so clamping afterwards
    // cannot zero further covariances.
    zeroUnpairedCovariances(full.estimates, sums.start);
    if (program_.minque01.clampsVariances) clampVariances(sums.start);
    return sums;
  }

  void accumulate(JackknifeSums& sums, const TraitEstimates& sample, int df) const override {
    const VarianceModel& v = model_.variance;
    const int d = model_.d();
    const float dfF = static_cast<float>(df);
    FloatVector1 b = floatVector(1, d);
    // Pseudo-value g * full - (g - 1) * sample, on the coefficient scale. With g = 20, full 2.0,
    // sample 1.9 and coefficient 1 it is 40 - 36.1 = 3.9.
    for (int i = 1; i <= d; ++i) b[i] = sums.start[i] - dfF * sample.estimates[i] * v.coefficient[i];
    if (program_.minque01.clampsVariances) clampVariances(b);
    zeroUnpairedCovariances(sample.estimates, b);
    float phenotype = 0.0f;
    for (int i = 1; i <= d; ++i) {
      addPseudoValue(sums.sum, sums.sumOfSquares, i, b[i]);
      // Same weights as the report's total, so that element 0 yields the standard error of the
      // printed phenotypic variance.
      phenotype += (model_.isCovariance(i) ? 2.0f : 1.0f) * b[i];
    }
    addPseudoValue(sums.sum, sums.sumOfSquares, 0, phenotype);
    // The shares divide by the phenotype, so a sample without a positive one adds nothing to the
    // heritability sums.
    if (phenotype > 0.0f) {
      const FloatVector1 h = termHeritabilities(model_, b, phenotype);
      for (int k = 1; k <= model_.geneticTerms(); ++k) addPseudoValue(sums.sum, sums.sumOfSquares, d + k, h[k]);
    }
    addLevelPseudoValues(sums, v.J, sample.predictions, df);
  }

  const VarianceHeadForm& headForm() const override { return kMinque01Head; }

  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const override {
    const int g = run.sampleCount;
    writeMinque01Section(report, {model_, tables_, sums, trait, run.data.traitTitle(trait), g, g - 1,
                                  program_.minque01.heritabilityHeading, program_.minque01.chineseTitle});
  }

 private:
  // Plain sum with each covariance counted once, unlike the phenotypic variance; it serves only
  // the replacement of a zero error.
  float total(const FloatVector1& theta) const {
    float sum = 0.0f;
    for (int i = 1; i <= model_.d(); ++i) sum += theta[i];
    return sum;
  }

  // Covariance component values set to 0 where an estimate of one of its
  // terms is exactly 0.
  void zeroUnpairedCovariances(const FloatVector1& estimates, FloatVector1& values) const {
    for (int i = model_.T() + 1; i < model_.d(); ++i) {
      const CovariancePair& pair = model_.pairOf(i);
      if (estimates[pair.termA] == 0.0f || estimates[pair.termB] == 0.0f) values[i] = 0.0f;
    }
  }

  // Negative values of the random terms and of the error set to 0.
  void clampVariances(FloatVector1& values) const {
    for (int i = 1; i <= model_.d(); ++i)
      if (!model_.isCovariance(i) && values[i] < 0.0f) values[i] = 0.0f;
  }

  const VarianceProgram& program_;
  Minque01Model model_;
  PairLevelTables tables_;
};

}  // namespace

// The model check runs first, before anything is printed or built from the model. A nonzero
// seedMaternalCov adds the covariance components.
std::unique_ptr<VarianceMethod> makeMinque01Method(const VarianceProgram& program, const EngineRun& run) {
  const ModelFile& m = run.model;
  requireVarianceModel(m);
  if (program.minque01.printsLastIncidence) printLastIncidence(m);
  return std::make_unique<Minque01Method>(program, m, run.args.seedMaternalCov != 0);
}

}  // namespace marl
