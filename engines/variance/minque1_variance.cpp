// The MINQUE(1) method family (vcomp1C, vcomp1R): the random terms and the
// error with the component coefficients of the agronomy and animal models,
// and their section of the variance report; and its regional-trial member
// (trialr_varcomp1C): every coefficient 1 and the trial section.

#include <memory>
#include <utility>

#include "engines/common/data_file.h"
#include "engines/common/variance_model.h"
#include "engines/variance/trial_variance.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Has no covariance components: K counts the random terms and the error only. The steps are handed
// to shared functions, all using the variance_ passed in at construction, so a derived class can
// change the coefficients without overriding the estimation or the jackknife.
class Minque1Method : public VarianceMethod {
 public:
  Minque1Method(const VarianceProgram& program, const ModelFile& m, VarianceModel variance)
      : program_(program), variance_(std::move(variance)), tables_(pairLevelTables(m)) {}

  int components() const override { return variance_.K; }

  // The program's lupZeroesNonPositive flag is passed on here, so programs sharing this class can
  // differ in their LUP predictions.
  void estimate(PreparedSample& sample, const FloatVector1& y, Prediction method, TraitEstimates& out) const override {
    estimateVarianceComponents(sample, y, method, out.estimates, out.predictions,
                               program_.minque1.lupZeroesNonPositive);
  }

  JackknifeSums begin(int g, const TraitEstimates& full) const override {
    return beginJackknife(variance_, g, full.estimates, full.predictions);
  }

  void accumulate(JackknifeSums& sums, const TraitEstimates& sample, int df) const override {
    accumulateJackknife(sums, variance_, sample.estimates, sample.predictions, df);
  }

  const VarianceHeadForm& headForm() const override { return kMinque1Head; }

  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const override {
    const int g = run.sampleCount;
    writeTraitLine(report, run.data.traitTitle(trait), program_.minque1.user);
    // The g - 1 after g is the degrees of freedom of the tests.
    writeVarianceReport(report, {run.model, variance_, tables_, sums, g, g - 1});
    // Traits are numbered from 1 but stored from 0. The means come from the trait's data values,
    // not from the jackknife sums.
    writeFixedEffectLines(report,
                          environmentMeans(run.data.traits[static_cast<std::size_t>(trait - 1)], run.model.envRecordCounts));
  }

 protected:
  const VarianceProgram& program_;
  VarianceModel variance_;
  PairLevelTables tables_;
};

// Gives the base class the trial variance model, so estimation and jackknife are inherited
// unchanged and only the head and the section differ.
class TrialMethod : public Minque1Method {
 public:
  TrialMethod(const VarianceProgram& program, const ModelFile& m)
      : Minque1Method(program, m, trialVarianceModel(m)), trial_(m) {}

  const VarianceHeadForm& headForm() const override { return kTrialVarianceHead; }

  // Replaces the whole base section, including its trait line and fixed effect lines.
  void writeSection(CheckedFile& report, const EngineRun& run, int trait, const JackknifeSums& sums) const override {
    trial_.writeSection(report, run, trait, sums);
  }

 private:
  TrialSectionWriter trial_;
};

}  // namespace

// The model is checked before its coefficients are derived from it.
std::unique_ptr<VarianceMethod> makeMinque1Method(const VarianceProgram& program, const EngineRun& run) {
  const ModelFile& m = run.model;
  requireVarianceModel(m);
  return std::make_unique<Minque1Method>(program, m, deriveVarianceModel(m));
}

// Same check as for the general method, but the constructor picks the trial coefficients itself.
std::unique_ptr<VarianceMethod> makeTrialMethod(const VarianceProgram& program, const EngineRun& run) {
  requireVarianceModel(run.model);
  return std::make_unique<TrialMethod>(program, run.model);
}

}  // namespace marl
