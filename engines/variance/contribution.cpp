#include "engines/variance/contribution.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine_core/jackknife_helpers.h"
#include "engines/common/covariance_components.h"
#include "engines/common/significance.h"
#include "engines/common/variance_jackknife.h"
#include "run_support/text_format.h"

namespace marl {

// ---- model ----

int ContributionModel::firstColumn(int k) const {
  int first = 1;
  for (int j = 1; j < k && j <= randomTermCount; ++j) first += L(j);
  return first;
}

ContributionModel deriveContributionModel(const ModelFile& m, const ContributionForm& form) {
  if (m.randomTermCount < 1 || m.levels(1) < 1 || m.designColumnCount < 1)
    throw RunError(formatText("The model file %s is not usable: it has no varieties (levels of random term 1) or no "
                              "design columns. Quit Analysis! \n",
                              m.path.c_str()));
  ContributionModel model;
  model.form = &form;
  model.randomTermCount = m.randomTermCount;
  model.J = m.columnCount;
  model.E = m.environmentCount;
  model.trailingTermCount = m.trailingTermCount;
  model.levelCounts = m.levelCounts;
  model.widest = 1;
  for (int k = 2; k <= model.randomTermCount; ++k)
    if (model.L(k) > model.L(model.widest)) model.widest = k;
  if (form.minque1Model) {
    // The agronomy and animal models' coefficients, with the environment
    // interaction from four random terms and term 3 as a main term only in
    // model code 5.
    requireVarianceModel(m);
    VarianceModel v = deriveVarianceModel(m, {.interactionTerms = 4, .term3ByModelCode5 = true});
    model.K = v.K;
    model.coefficient = std::move(v.coefficient);
    model.interactionHeritabilities = v.hasInteraction;
    model.narrowJoinsTerm3 = v.heritabilityJoinsTerm3(1);
    model.sexLinked = v.sexLinked;
  } else {
    // The seed models' coefficients without covariance components; a dose in
    // term 1 or term 3 weighs the first two terms alike, and model code 1
    // weighs term 4 by the level counts.
    model.K = model.randomTermCount + 1;
    constexpr SeedComponentRules kRules{.triploidFromTerm3 = true, .term4FollowsLevels = true};
    model.coefficient = covcomp0Components(seedModelShape(m, kRules), false, kRules).multiplier;
    model.interactionHeritabilities = model.geneticTerms() > 2;
  }
  model.names.resize(static_cast<std::size_t>(model.K) + 1);
  for (int i = 1; i <= model.K; ++i) model.names[static_cast<std::size_t>(i)] = reportName(m.componentName(i));
  model.tables = pairLevelTables(m);
  return model;
}

// ---- contrast coefficients ----

ContrastCoefficients contrastCoefficients(const ContributionModel& m, const std::vector<float>& varieties) {
  const int T = m.randomTermCount;
  ContrastCoefficients c;
  for (int k = 1; k <= T; ++k) c.kappa.emplace_back(static_cast<std::size_t>(m.L(k)), 0.0f);
  auto kappa = [&](int k) -> std::vector<float>& { return c.kappa[static_cast<std::size_t>(k - 1)]; };

  std::vector<float>& first = kappa(1);
  std::copy_n(varieties.begin(), std::min(varieties.size(), first.size()), first.begin());
  const auto positive = static_cast<float>(std::count_if(first.begin(), first.end(), [](float v) { return v > 0; }));
  const auto negative = static_cast<float>(std::count_if(first.begin(), first.end(), [](float v) { return v < 0; }));
  for (float& v : first) v = v > 0 ? negative : (v < 0 ? -positive : 0.0f);

  // Terms of the varieties' size take their coefficients; smaller terms 1.
  for (int k = 3; k <= T; ++k) {
    if (m.L(k) == m.L(1))
      kappa(k) = first;
    else if (m.L(k) < m.L(1))
      std::fill(kappa(k).begin(), kappa(k).end(), 1.0f);
  }
  // Term 2 (the pairs) contrasts the parental lines; the later terms of its
  // size follow it.
  const auto& pairs = m.tables.pairs;
  for (int l = 1; l <= std::min(m.L(2), static_cast<int>(pairs.size())); ++l)
    kappa(2)[static_cast<std::size_t>(l - 1)] = pairs[static_cast<std::size_t>(l - 1)][0] == pairs[static_cast<std::size_t>(l - 1)][1] ? -1.0f : 0.0f;
  const int lastMainTerm = m.E == 1 ? T : T / 2 + 1;
  for (int k = 4; k <= lastMainTerm && T >= 2; ++k)
    if (m.L(k) == m.L(2)) kappa(k) = kappa(2);
  // With environments, the parental lines of each environment in the terms
  // of the interaction half take the varieties' coefficients.
  if (m.E > 1) {
    const auto& triples = m.tables.envPairs;
    auto parental = [&](int l) {
      return l <= static_cast<int>(triples.size()) && triples[static_cast<std::size_t>(l - 1)][0] == triples[static_cast<std::size_t>(l - 1)][1];
    };
    for (int k = lastMainTerm; k <= T; ++k) {
      if (m.L(k) == m.L(m.widest))
        for (int l = 1; l <= m.L(k); ++l) kappa(k)[static_cast<std::size_t>(l - 1)] = parental(l) ? -1.0f : 0.0f;
      for (int l = 1; l <= m.L(k); ++l) {
        const int a = parental(l) ? triples[static_cast<std::size_t>(l - 1)][0] : 0;
        if (a >= 1 && a <= m.L(1)) kappa(k)[static_cast<std::size_t>(l - 1)] = first[static_cast<std::size_t>(a - 1)];
      }
    }
  }
  for (const std::vector<float>& term : c.kappa)
    c.nonZero.push_back(static_cast<int>(std::count_if(term.begin(), term.end(), [](float v) { return v != 0.0f; })));
  return c;
}

ContrastCoefficients noContrasts(const ContributionModel& m) {
  ContrastCoefficients c;
  for (int k = 1; k <= m.randomTermCount; ++k) c.kappa.emplace_back(static_cast<std::size_t>(m.L(k)), 0.0f);
  c.nonZero.assign(static_cast<std::size_t>(m.randomTermCount), 0);
  return c;
}

// ---- estimation ----

namespace {

// sum / sqrt(theta nz), 0 where that is not positive.
float standardisedContrast(float sum, float theta, int nonZero) {
  const float scale = theta * static_cast<float>(nonZero);
  return scale > 0.0f ? sum / std::sqrt(scale) : 0.0f;
}

}  // namespace

void estimateContribution(PreparedSample& sample, const FloatVector1& y, Prediction method, const ContributionModel& m,
                          const ContrastCoefficients& contrasts, TraitEstimates& out) {
  estimateVarianceComponents(sample, y, method, out.estimates, out.predictions);
  for (int k = 1; k <= m.randomTermCount; ++k) {
    if (m.form->clampsRandomEstimates && out.estimates[k] < 0.0f) out.estimates[k] = 0.0f;
    float sum = 0.0f;
    for (int l = 1, c = m.firstColumn(k); l <= m.L(k); ++l, ++c) sum += contrasts.at(k, l) * out.predictions[c];
    out.predictions[m.J + k] = standardisedContrast(sum, out.estimates[k], contrasts.nz(k));
  }
}

// ---- jackknife ----

ContributionSums beginContribution(const ContributionModel& m, int g, const TraitEstimates& trait,
                                   const TraitEstimates& finalTrait) {
  const int K = m.K;
  ContributionSums s{.start = floatVector(0, K),
                     .finalStart = floatVector(0, K),
                     .levelStart = floatVector(1, m.J),
                     .sum = doubleVector(0, K + 4),
                     .sumOfSquares = doubleVector(0, K + 4),
                     .proportionSum = doubleVector(1, K),
                     .proportionSumOfSquares = doubleVector(1, K),
                     .contributionSum = doubleVector(0, K),
                     .contributionSumOfSquares = doubleVector(0, K),
                     .otherSum = doubleVector(0, K),
                     .otherSumOfSquares = doubleVector(0, K),
                     .finalSum = doubleVector(0, K),
                     .finalSumOfSquares = doubleVector(0, K),
                     .levelSum = doubleVector(1, m.J),
                     .levelSumOfSquares = doubleVector(1, m.J),
                     .contrastSum = doubleVector(1, m.randomTermCount),
                     .contrastSumOfSquares = doubleVector(1, m.randomTermCount)};
  const bool minque1 = m.form->againstFinalStart;
  double total = 0, finalTotal = 0;
  for (int i = 1; i <= K; ++i) {
    double d = static_cast<double>(m.coefficient[i]) * trait.estimates[i];
    // A negative start is 0: of a random term, and in the MINQUE(1) form of the error too.
    if (d < 0 && (i <= m.randomTermCount || minque1)) d = 0;
    s.start[i] = static_cast<float>(g * d);
    total += minque1 ? s.start[i] : d;  // the seed form's phenotypic start is not scaled by g
    s.finalStart[i] = static_cast<float>(static_cast<double>(g) * m.coefficient[i] * finalTrait.estimates[i]);
    finalTotal += s.finalStart[i];
  }
  s.start[0] = static_cast<float>(total);
  s.finalStart[0] = static_cast<float>(finalTotal);
  for (int c = 1; c <= m.J; ++c)
    s.levelStart[c] = static_cast<float>(minque1 ? static_cast<double>(g) * (finalTrait.predictions[c] - trait.predictions[c])
                                                 : finalTrait.predictions[c] - static_cast<double>(g) * trait.predictions[c]);
  return s;
}

namespace {

// The seed form: each component's pseudo-value against the final trait's of
// the same sample. Returns the final trait's phenotypic pseudo-value.
float accumulateAgainstFinalSample(ContributionSums& s, const ContributionModel& m, int df, const TraitEstimates& trait,
                                   const TraitEstimates& finalTrait, FloatVector1& v) {
  const int K = m.K;
  const float dfF = static_cast<float>(df);
  // Pseudo-values of the trait: raw (u) and at least 0 (v); the error's
  // enters the sums as it is.
  FloatVector1 raw = floatVector(0, K);
  float phenotype = 0.0f;
  for (int i = 1; i <= K; ++i) {
    const float b = s.start[i] - dfF * m.coefficient[i] * trait.estimates[i];
    raw[i] = b;
    v[i] = std::max(b, 0.0f);
    addPseudoValue(s.sum, s.sumOfSquares, i, i <= m.randomTermCount ? v[i] : b);
    phenotype += v[i];
  }
  raw[K] = v[K];
  addPseudoValue(s.sum, s.sumOfSquares, 0, phenotype);

  float finalTotal = 0.0f;
  for (int j = 1; j <= K; ++j) {
    float q = s.finalStart[j] - dfF * m.coefficient[j] * finalTrait.estimates[j];
    float r = -1.0f;
    if (q > 0.0f)
      r = raw[j] / q;
    else
      q = 0.0f;
    addPseudoValue(s.contributionSum, s.contributionSumOfSquares, j, q > 0.0f ? 1.0f - r : -1.0f);
    addPseudoValue(s.otherSum, s.otherSumOfSquares, j, r);
    addPseudoValue(s.finalSum, s.finalSumOfSquares, j, q);
    finalTotal += q;
  }
  const float r0 = finalTotal > 0.0f ? phenotype / finalTotal : -1.0f;
  addPseudoValue(s.contributionSum, s.contributionSumOfSquares, 0, finalTotal > 0.0f ? 1.0f - r0 : -1.0f);
  addPseudoValue(s.otherSum, s.otherSumOfSquares, 0, r0);
  addPseudoValue(s.finalSum, s.finalSumOfSquares, 0, finalTotal);
  return finalTotal;
}

// The MINQUE(1) form: each component's pseudo-value summed as it is; its
// sample part against the final trait's full-data start. Returns the sum of
// the final trait's positive starts.
float accumulateAgainstFinalStart(ContributionSums& s, const ContributionModel& m, int df, const TraitEstimates& trait,
                                  FloatVector1& v) {
  const int K = m.K;
  const float dfF = static_cast<float>(df);
  FloatVector1 part = floatVector(0, K);  // d(i) = df c theta of the sample
  float phenotype = 0.0f, sampleTotal = 0.0f;
  for (int i = 1; i <= K; ++i) {
    part[i] = dfF * m.coefficient[i] * trait.estimates[i];
    const float b = s.start[i] - part[i];
    addPseudoValue(s.sum, s.sumOfSquares, i, b);
    v[i] = std::max(b, 0.0f);
    phenotype += v[i];
    sampleTotal += part[i];
  }
  addPseudoValue(s.sum, s.sumOfSquares, 0, phenotype);

  float finalTotal = 0.0f;
  for (int j = 1; j <= K; ++j) {
    const float B = s.finalStart[j];
    const float r = B > 0.0f ? part[j] / B : -1.0f;
    addPseudoValue(s.contributionSum, s.contributionSumOfSquares, j, B > 0.0f ? 1.0f - r : -1.0f);
    addPseudoValue(s.otherSum, s.otherSumOfSquares, j, r);
    if (B > 0.0f) finalTotal += B;
  }
  const float B0 = s.finalStart[0];
  const float r0 = B0 > 0.0f ? sampleTotal / B0 : -1.0f;
  addPseudoValue(s.contributionSum, s.contributionSumOfSquares, 0, B0 > 0.0f ? 1.0f - r0 : -1.0f);
  addPseudoValue(s.otherSum, s.otherSumOfSquares, 0, r0);
  return finalTotal;
}

}  // namespace

void accumulateContribution(ContributionSums& s, const ContributionModel& m, const ContrastCoefficients& contrasts, int df,
                            const TraitEstimates& trait, const TraitEstimates& finalTrait) {
  const int K = m.K;
  const float dfF = static_cast<float>(df);
  FloatVector1 v = floatVector(0, K);  // the trait's pseudo-values, at least 0
  const float finalTotal = m.form->againstFinalStart ? accumulateAgainstFinalStart(s, m, df, trait, v)
                                                     : accumulateAgainstFinalSample(s, m, df, trait, finalTrait, v);

  // Shares and heritabilities of the final trait's total.
  auto share = [&](int j) { return j >= 1 && j <= K && finalTotal > 0.0f ? v[j] / finalTotal : 0.0f; };
  if (finalTotal > 0.0f)
    for (int j = 1; j <= K; ++j) addPseudoValue(s.proportionSum, s.proportionSumOfSquares, j, share(j));
  const auto narrow = [&](int j) { return share(j) + (m.narrowJoinsTerm3 ? share(j + 2) : 0.0f); };
  addPseudoValue(s.sum, s.sumOfSquares, K + 1, narrow(1));
  addPseudoValue(s.sum, s.sumOfSquares, K + 2, narrow(1) + share(2));
  if (m.interactionHeritabilities) {
    const int h = m.randomTermCount / 2 + 1;
    addPseudoValue(s.sum, s.sumOfSquares, K + 3, narrow(h));
    addPseudoValue(s.sum, s.sumOfSquares, K + 4, narrow(h) + share(h + 1));
  }

  for (int k = 1; k <= m.randomTermCount; ++k) {
    float contrast = 0.0f;
    for (int l = 1, c = m.firstColumn(k); l <= m.L(k); ++l, ++c) {
      const float x = finalTrait.predictions[c] - s.levelStart[c] + dfF * trait.predictions[c];
      addPseudoValue(s.levelSum, s.levelSumOfSquares, c, x);
      contrast += contrasts.at(k, l) * x;
    }
    addPseudoValue(s.contrastSum, s.contrastSumOfSquares, k, standardisedContrast(contrast, trait.estimates[k], contrasts.nz(k)));
  }
}

// ---- report section ----

namespace {

// One-tailed P of an estimate with a standard error (1 without one).
double oneTailed(double x, double se, int df) { return oneTailedP(x, se, df, 1.0); }

class ContributionSection {
 public:
  ContributionSection(CheckedFile& report, const ContributionModel& m, const ContrastCoefficients& contrasts,
                      const ContributionSums& s, int g)
      : out_(report), m_(m), contrasts_(contrasts), s_(s), g_(g), df_(g - 1), e_(floatVector(1, m.K)) {}

  void write() {
    writeComponents();
    if (phenotype_ > 0.0f) writeShares();
    writeContributions();
    writeOtherContributions();
    writePredictors();
  }

 private:
  const char* name(int i) const { return m_.names[static_cast<std::size_t>(i)].c_str(); }
  bool reported(int i) const { return m_.coefficient[i] != 0.0f; }
  float e(int i) const { return i >= 1 && i <= m_.K ? e_[i] : 0.0f; }

  void line(double p) { out_.write(significanceMark(p)); }

  // Components and the phenotype: the full-data values; standard errors of
  // the pseudo-values scaled to the estimate (the phenotype's unscaled).
  void writeComponents() {
    out_.write(localized("\n Var Comp, Estimate,  S. E. , P-value for One-tail t-test\n", "\n方差分量,   估计值,   标准误,   P-值\n"));
    for (int i = 1; i <= m_.K; ++i) {
      e_[i] = s_.start[i] / static_cast<float>(g_);
      if (e_[i] < 0.0f && i <= m_.randomTermCount) e_[i] = 0.0f;
      if (!reported(i)) continue;
      const double se = scaledStandardError(e_[i], s_.sum[i], s_.sumOfSquares[i], g_);
      const double p = oneTailed(e_[i], se, df_);
      out_.print("(%d): %s Var, %g, %g, %.3g, ", i, name(i), e_[i], se, std::fabs(p));
      line(p);
      phenotype_ += e_[i];
    }
    out_.write("\n");
    const double se = plainStandardError(s_.sum[0], s_.sumOfSquares[0], g_);
    const double p = oneTailed(phenotype_, se, df_);
    out_.print("(%d): Var(Pheno.), %g, %g, %.3g,", m_.K + 1, phenotype_, se, std::fabs(p));
    line(p);
  }

  void writeShares() {
    out_.write(localized("\n\nProportion of Var(G)/Var(T), Estimate,  S. E. , P-value for One-tail t-test \n",
                         "\n\n方差分量比率, 估计值,   标准误,   P-值\n"));
    for (int i = 1; i <= m_.K; ++i) {
      if (!reported(i)) continue;
      const float r = e_[i] / phenotype_;
      const double se = r > 0.0f ? scaledStandardError(r, s_.proportionSum[i], s_.proportionSumOfSquares[i], g_) : 0;
      const double p = oneTailed(r, se, df_);
      out_.print("(%d): %s Var/Vp, %g, %g, %.3g, ", i, name(i), r, se, std::fabs(p));
      line(p);
    }
    out_.write("\n");
    out_.write(localized("\nHeritability, Estimate,  S. E. , P-value for One-tail t-test \n", "\n  遗传率,    估计值,   标准误,   P-值\n"));
    const float narrow = e(1) / phenotype_;
    writeHeritability(m_.K + 1, "(%d): Heritability(N), %g, %g, %.3g, ", narrow);
    writeHeritability(m_.K + 2, "(%d): Heritability(B), %g, %g, %.3g, ", narrow + e(2) / phenotype_);
    if (m_.interactionHeritabilities) {
      const int h = m_.randomTermCount / 2 + 1;
      const float narrowE = e(h) / phenotype_;
      writeHeritability(m_.K + 3, "(%d): Heritability(NE), %g, %g, %.3g, ", narrowE);
      writeHeritability(m_.K + 4, "(%d): Heritability(BE), %g, %g, %.3g,", narrowE + e(h + 1) / phenotype_);
    }
  }

  void writeHeritability(int index, const char* format, float h) {
    const double se = h > 0.0f ? plainStandardError(s_.sum[index], s_.sumOfSquares[index], g_) : 0;
    const double p = oneTailed(std::fabs(h), se, df_);
    out_.print(format, index, h, se, std::fabs(p));
    line(p);
  }

  // A contribution line: the printed value, tested as `tested` with the
  // standard error of its pseudo-values scaled to it; the form's untested
  // line where they do not vary. A printed value without a denominator is 0,
  // untested.
  void writeContribution(int i, bool printable, float printed, float tested, const DoubleVector1& sum,
                         const DoubleVector1& squares) {
    const double m = sum[i] / g_;
    const double variance = m == 0 ? 0 : (tested / m) * (tested / m) * jackknifeVariance(sum[i], squares[i], g_);
    if (!(variance > 0)) {
      out_.print(m_.form->untestedContribution, i, name(i));
      return;
    }
    const double se = printable ? std::sqrt(variance) : 0;
    const double p = oneTailed(tested, se, df_);
    out_.print("(%d): %s Var, %g, %g, %.3g, ", i, name(i), printable ? printed : 0.0f, se, std::fabs(p));
    line(p);
  }

  // The full-data ratio A(i) / B(i) of the trait's component to the final
  // trait's (0 the phenotype), -1 without a positive denominator.
  float ratio(int i) const { return s_.finalStart[i] > 0.0f ? s_.start[i] / s_.finalStart[i] : -1.0f; }

  void writeContributions() {
    out_.write(localized("\n Contribution(1-V(f|t)/V(f)), Estimate,  S. E. , P-value for One-tail t-test\n",
                         "\n贡献率(1-V(f|t)/V(f)),   估计值,   标准误,   P-值\n"));
    const bool minque1 = m_.form->againstFinalStart;
    for (int i = 1; i <= m_.K; ++i) {
      if (!reported(i)) continue;
      const float gamma = contribution(i);
      if (minque1) {
        writeContribution(i, true, gamma, gamma, s_.contributionSum, s_.contributionSumOfSquares);
        continue;
      }
      const float finalMean = static_cast<float>(s_.finalSum[i] / g_);
      finalTotal_ += finalMean;
      writeContribution(i, finalMean != 0.0f, finalMean != 0.0f ? 1.0f - e_[i] / finalMean : 0.0f, gamma, s_.contributionSum,
                        s_.contributionSumOfSquares);
    }
    out_.write("\n");
    if (minque1) {
      // The ratio of the totals' complement, its variance brought to it.
      const float gamma0 = contribution(0);
      const double se = phenotypeRatioError(gamma0, s_.contributionSum[0], s_.contributionSumOfSquares[0], RatioScale::DivideLarge);
      const double p = oneTailed(gamma0, se, df_);
      out_.print("(%d): Var(Pheno.), %g, %g, %.3g,", m_.K + 1, gamma0, se, std::fabs(p));
      line(p);
      return;
    }
    // The phenotype: tested as the mean phenotypic pseudo-value, which the
    // phenotypic sum now holds as the printed phenotype.
    const bool printable = finalTotal_ != 0.0f;
    const double se = printable ? plainStandardError(s_.contributionSum[0], s_.contributionSumOfSquares[0], g_) : 0;
    const double p = oneTailed(phenotype_ / static_cast<float>(g_), se, df_);
    out_.print("(%d): Var(Pheno.), %g, %g, %.3g,", m_.K + 1, printable ? 1.0f - phenotype_ / finalTotal_ : 0.0f, se, std::fabs(p));
    line(p);
  }

  void writeOtherContributions() {
    out_.write(localized("\n Other Contribution(V(f|t)/V(f)), Estimate,  S. E. , P-value for One-tail t-test\n",
                         "\n其它贡献率(V(f|t)/V(f)),   估计值,   标准误,   P-值\n"));
    for (int i = 1; i <= m_.K; ++i)
      if (reported(i)) writeContribution(i, true, ratio(i), ratio(i), s_.otherSum, s_.otherSumOfSquares);
    out_.write("\n");
    const float rho = ratio(0);
    const bool minque1 = m_.form->againstFinalStart;
    // The seed form's phenotype prints the ratio of the mean pseudo-values;
    // its variance needs them.
    const bool printable = minque1 || finalTotal_ != 0.0f;
    const double se = printable ? phenotypeRatioError(rho, s_.otherSum[0], s_.otherSumOfSquares[0],
                                                      minque1 ? RatioScale::Divide : RatioScale::DivideLarge)
                                : 0;
    const double p = oneTailed(rho, se, df_);
    const float printed = minque1 ? rho : finalTotal_ != 0.0f ? phenotype_ / finalTotal_ : 0.0f;
    out_.print("(%d): Var(Pheno.), %g, %g, %.3g,", m_.K + 1, printed, se, std::fabs(p));
    line(p);
  }

  // The full-data contribution 1 - A(i) / B(i) of component i (0 the
  // phenotype), -1 without a positive denominator.
  float contribution(int i) const { return s_.finalStart[i] > 0.0f ? 1.0f - s_.start[i] / s_.finalStart[i] : -1.0f; }

  // How a phenotypic ratio's variance is brought to the ratio by k:
  // divided by k^2, or divided when k > 1 and else multiplied.
  enum class RatioScale { Divide, DivideLarge };

  // The standard error of a phenotypic ratio from its pseudo-values' sums,
  // brought to the ratio by k = |(mean phenotype) / ratio|, the mean
  // phenotype being the printed phenotype over g. 0 where that is not
  // positive.
  double phenotypeRatioError(float ratio, double sum, double squares, RatioScale scale) const {
    if (ratio == 0.0f || phenotype_ == 0.0f) return 0;
    const double k = std::fabs((phenotype_ / static_cast<float>(g_)) / ratio);
    const double v = jackknifeVariance(sum, squares, g_);
    const double variance = scale == RatioScale::Divide || k > 1 ? v / (k * k) : v * k * k;
    return variance > 0 ? std::sqrt(variance) : 0;
  }

  void writePredictors() {
    out_.write(localized("\n\n Contributed Genetic Predictor,  S. E. , P-value  for Two-tail t-test\n",
                         "\n贡献的遗传效应值,   预测值,   标准误,   P-值\n"));
    for (int k = 1; k <= m_.geneticTerms(); ++k) writeTerm(k);
    out_.write("\n");
  }

  void writeTerm(int k) {
    out_.print(localized("\n\n(%d): Contributed  Random Effect is %s Effects \n", "\n\n(%d): %s 贡献的随机效应 \n").c_str(), k, name(k));
    if (e(k) <= 0.0f) {
      out_.write("No Significant Effects.\n\n");
      return;
    }
    LabelCounters counters(std::max(m_.L(1), m_.L(3)));
    float contrast = 0.0f;
    for (int l = 1, c = m_.firstColumn(k); l <= m_.L(k); ++l, ++c) {
      const float predictor = s_.levelStart[c] / static_cast<float>(g_);
      const double se = scaledStandardError(predictor, s_.levelSum[c], s_.levelSumOfSquares[c], g_);
      const double p = twoTailedP(predictor, se, df_);
      contrast += contrasts_.at(k, l) * predictor;
      writeLevelLabel(k, l, counters, predictor, se, p);
      line(p);
    }
    // The term's contrast, standardised by its variance.
    const float scale = e(k) * static_cast<float>(contrasts_.nz(k)) / m_.coefficient[k];
    const float zeta = scale > 0.0f ? contrast / std::sqrt(scale) : 0.0f;
    const double se = plainStandardError(s_.contrastSum[k], s_.contrastSumOfSquares[k], g_);
    const double p = twoTailedP(zeta, se, df_);
    const char* label = m_.L(k) == m_.L(2) || k == m_.widest ? "Heterosis <Delta>,   %g, %g, %.3g,"
                                                             : "Linear Contrast/SE,   %g, %g, %.3g,";
    out_.print(chinese() ? programText("线性对比/SE,   %g, %g, %.3g, ").c_str() : label, zeta, se, std::fabs(p));
    line(p);
  }

  // Counters of a term's level labels.
  struct LabelCounters {
    explicit LabelCounters(int levels) : seen(static_cast<std::size_t>(levels) + 1, 0) {}
    int parent = 0;          // the running parent number
    int cycle = 0;           // sex-linked interaction: the level within the third term's levels
    bool secondSex = false;  // sex-linked: past the first sex's varieties
    std::vector<int> seen;   // how often each parent (or cycle) came, its environment
  };

  // The level's label: its parents from the pair tables where they name it,
  // else its number; in the interaction half the parent and how often it has
  // come in this term (its environment). In a sex-linked model the third
  // term's levels, and those of its interaction (term 7), are the first
  // sex's varieties, then the second's. The level prefix is empty.
  void writeLevelLabel(int k, int l, LabelCounters& s, float predictor, double se, double p) {
    const std::size_t at = static_cast<std::size_t>(l - 1);
    const auto& pairs = m_.tables.pairs;
    const auto& triples = m_.tables.envPairs;
    const int varieties = m_.L(1);
    if (m_.E == 1 || k <= m_.geneticTerms() / 2) {
      if (m_.L(k) == m_.L(2) && at < pairs.size()) {
        out_.print("%d*%d, %f, %f, %.3g ,", pairs[at][0], pairs[at][1], predictor, se, std::fabs(p));
      } else if (m_.sexLinked && k == 3) {
        if (++s.parent > varieties) {
          s.parent -= varieties;
          s.secondSex = true;
        }
        out_.print(s.secondSex ? "%d for Sex2, %f, %f, %.3g, " : "%d for Sex1, %f, %f, %.3g, ", s.parent, predictor, se,
                   std::fabs(p));
      } else {
        out_.print("%d, %f, %f, %.3g, ", l, predictor, se, std::fabs(p));
      }
      return;
    }
    if (m_.L(k) == m_.L(m_.widest) && m_.randomTermCount > 4 && at < triples.size()) {
      out_.print("%d%d in E%d, %f, %f, %.3g,", triples[at][0], triples[at][1], triples[at][2], predictor, se,
                 std::fabs(p));
      return;
    }
    if (m_.sexLinked && k == 7 && m_.L(3) >= 1) {
      if (++s.cycle > m_.L(3)) s.cycle -= m_.L(3);
      if (++s.parent > varieties) {
        s.parent -= varieties;
        s.secondSex = s.cycle > varieties;
      }
      const int environment = ++s.seen[static_cast<std::size_t>(s.cycle)];
      out_.print(s.secondSex ? "%d for Sex2 in E%d, %f, %f, %.3g, " : "%d for Sex1 in E%d, %f, %f, %.3g, ", s.parent, environment,
                 predictor, se, std::fabs(p));
      return;
    }
    s.parent = s.parent % varieties + 1;
    const int environment = ++s.seen[static_cast<std::size_t>(s.parent)];
    out_.print("%d in E%d, %f, %f, %.3g, ", s.parent, environment, predictor, se, std::fabs(p));
  }

  CheckedFile& out_;
  const ContributionModel& m_;
  const ContrastCoefficients& contrasts_;
  const ContributionSums& s_;
  const int g_;
  const int df_;
  FloatVector1 e_;         // the printed components
  float phenotype_ = 0.0f;  // Vp, their sum
  float finalTotal_ = 0.0f; // the final trait's mean pseudo-values, summed
};

}  // namespace

void writeContributionSection(CheckedFile& report, const ContributionModel& model, const ContrastCoefficients& contrasts,
                              const ContributionSums& sums, int g) {
  ContributionSection(report, model, contrasts, sums, g).write();
}

}  // namespace marl
