// trial_weighted: the weighted composite of all traits of a fixed-model
// regional trial, each as percentages of the check variety; MINQUE(1)
// components of every trait pair, then means, contrasts and stability of the
// composite. Uses the MINQUE rows trial_multi left for the same model.
#include "engines/common/trial_terms.h"
#include "engines/trial/trial_fixed_engine.h"
#include "run_support/fatal.h"
#include "run_support/text_format.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatal = &kUnixTrailer};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Var,
    .incidenceTraces = true,
    .sums = {.factorTraces = SumWidth::Float, .factorErrorTraces = SumWidth::Float,
             .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float,
             .factorCrossQuad = SumWidth::Float, .errorCrossQuad = SumWidth::Float},
};


// Weights are appended in trait order, so weights[t - 1] belongs to trait t; this relies on the
// vector being empty beforehand. They are used as entered, without scaling them to a sum of 1.
void readWeights(TrialFixedRun& run, CheckedFile& report) {
  for (int t = 1; t <= run.model.traitCount; ++t) {
    run.weights.push_back(readInputNumber(formatText("the weight of trait %d", t).c_str()));
    report.print("<W%d>: %g, ", t, run.weights.back());
  }
  report.print("\n\n");
}

// The label of a component from its term's name in the model file:
// "Var(GY)" for "Var×Year", "(B)" for the block term, "(e)" for the error.
std::string componentLabel(const TrialFixedModel& model, int k) {
  // The error is the last component and gets its label without a term lookup.
  if (k == model.componentCount) return "(e)";
  const std::string code = reportName(trialTermCode(model.componentName(k)));
  return code == "B" ? "(B)" : "Var(" + code + ")";
}

// Every trait as percentages of the check variety, into the transformed
// traits file; returns their weighted composite.
std::vector<float> transformTraits(TrialFixedRun& run) {
  std::vector<float> z(static_cast<std::size_t>(run.model.recordCount), 0.0f);
  for (int t = 1; t <= run.model.traitCount; ++t) {
    const std::vector<float> transformed = checkTransformed(run, t);
    // analyseComposite reads the traits back with readTransformedTrait, so they have to be written
    // here first.
    writeTransformedTrait(run, t, transformed);
    const float w = run.weights[static_cast<std::size_t>(t - 1)];
    // Adds the trait's share record by record: weights 0.6 and 0.4 on 110 and 90 percent give 66 +
    // 36 = 102.
    for (std::size_t r = 0; r < z.size(); ++r) z[r] += w * transformed[r];
  }
  return z;
}

// Builds the composite's components from those of the trait pairs instead of estimating them from
// z, using Var(sum of w y) = sum of w^2 Var + 2 * sum of w w' Cov, component by component. The
// composite values z go on to the report sections together with these components.
void analyseComposite(TrialFixedRun& run, CheckedFile& report) {
  const int T = run.model.traitCount;
  const int C = run.model.componentCount;
  // Has to come before the pair loop: its first pass over a already reads traits 1 to T from the
  // transformed traits file.
  const std::vector<float> z = transformTraits(run);

  report.print(localized("\n\n Analysis for %s\n", "\n\n %s的分析\n").c_str(), localized("Public Users", "公共用户").c_str());
  const std::string varianceTitle = localized("\n Estimated Var for <%s> \n", "\n 性状 <%s> 的方差估计 \n");
  const std::string covarianceTitle = localized("\n Estimated Cov for <%s> & <%s>\n", "\n 性状 <%s> & <%s> 的协方差估计\n");
  const std::string varianceLine = localized("Estimate for Var%s =, %g\n", "方差估计 %s =, %g\n");
  const std::string covarianceLine = localized("Estimate for Cov%s =, %g\n", "协方差估计 %s =, %g\n");
  // One running total per component, the error last, in the same order as theta.
  std::vector<float> composite(static_cast<std::size_t>(C), 0.0f);
  // Starting b at a visits a pair once, variances included: three traits give six pairs.
  for (int a = 1; a <= T; ++a)
    for (int b = a; b <= T; ++b) {
      const std::string titleA = reportName(run.traitTitles[static_cast<std::size_t>(a - 1)]);
      if (a == b)
        report.print(varianceTitle.c_str(), titleA.c_str());
      else
        report.print(covarianceTitle.c_str(), titleA.c_str(), reportName(run.traitTitles[static_cast<std::size_t>(b - 1)]).c_str());
      const std::vector<float> ya = readTransformedTrait(run, a);
      std::vector<float> theta = a == b ? trialComponentEstimates(run, ya, ya)
                                        : trialComponentEstimates(run, ya, readTransformedTrait(run, b));
      // The check stands before the clamp and the sum because a NaN is not below 0: it would pass
      // the clamp and spread into the composite.
      requireFiniteComponents(theta, formatText("traits %d and %d", a, b), run.dataPath());
      // A variance cannot be negative, so negative estimates become 0 before they are printed and
      // summed. Covariances keep their sign, as a negative one is meaningful and lowers the
      // composite.
      if (a == b)
        for (float& value : theta)
          if (value < 0.0f) value = 0.0f;
      // The factor 2 stands for the pair (b, a), which the loop skips. With weights 0.6 and 0.4,
      // variances 10 and 5 and covariance 2, a component totals 0.36 * 10 + 0.16 * 5 + 2 * 0.24 *
      // 2 = 5.36.
      const float factor = run.weights[static_cast<std::size_t>(a - 1)] * run.weights[static_cast<std::size_t>(b - 1)] *
                           (a == b ? 1.0f : 2.0f);
      for (int k = 1; k <= C; ++k) {
        report.print((a == b ? varianceLine : covarianceLine).c_str(), componentLabel(run.model, k).c_str(),
                     theta[static_cast<std::size_t>(k - 1)]);
        composite[static_cast<std::size_t>(k - 1)] += factor * theta[static_cast<std::size_t>(k - 1)];
      }
    }
  report.write(localized("\n\nAnalysis for multiple traits:\n", "\n\n多性状综合分析:\n"));
  // Splits the totals by position: the last is the error, those before it the model's terms. A
  // change in component order would have to be made here and in componentLabel too.
  const TrialComponents components{.terms = {composite.begin(), composite.end() - 1}, .error = composite.back()};
  writeTrialSections(run, report, z, components);
}

// Ties the two steps of this program to the shared trial analysis. readWeights must have run
// before analyseComposite, which indexes run.weights by trait. The stability style asks for float
// sums, so the regression accumulates in float although its inputs are double.
const TrialAnalysis kAnalysis{
    .transformedTraits = &chain::kTrialTransformedTraits,
    .modelSizeLine = "\n\n nt=%d, nx=%d, mk=%d, mt=%d, mh=%d, ml=%d \n",
    .means = {.factorOpening = {"\n Combined Variety Mean:\n", "\n 品种综合均值:\n"},
              .contrastLine = {"Cont. %d,  %f,  %f,  %f\n", "对比 %d,  %f,  %f,  %f\n"},
              .zeroVarianceShowsVariance = true},
    .stability = {.rankLabel = {"Order of b (%2d), ", "b的次序 (%2d), "}, .sums = SumWidth::Float},
    .readInputs = readWeights,
    .analyse = analyseComposite,
};

// Uses the MINQUE rows trial_multi left for this run (else prepares its
// own); removes them with its transformed traits.
const EngineRow kRow{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = kTrialTokenCount, .countError = "Input arguments error.\n"},
    .files = {
        .openFailures = {.data = "Can't Open This Data File. Quit Analysis!\n",
                         .model = "Can't Open *.mat File. Quit Analysis!\n",
                         .trait = "Can't Open *.dat File. Quit Analysis! "},
        .reportExtension = ".COV",
        .reportOpenFailure = "Can't Open %s. Quit Analysis! \n",
    },
    .scratch = {.created = {&chain::kTrialTransformedTraits},
                .fullRows = &chain::kTrialRows,
                .fullBlocks = &chain::kTrialBlocks,
                .reusesLeftMaterial = true,
                .removedAtEnd = {&chain::kTrialRows, &chain::kTrialBlocks, &chain::kTrialTransformedTraits}},
    .texts = {.jackLine = "", .timeLine = kTrialTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeTrialFixedAnalysis(kAnalysis); },
};

}  // namespace

namespace programs {
const ConsoleProgram& trial_weighted() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls get the same object.
  static const EngineProgram program(kRow);
  return program;
}
}  // namespace programs

}  // namespace marl
