// contrib1C as a process on an agronomy model made by cropgen_ad: every
// estimate and prediction record against the dense MINQUE of its sample,
// the report's component, contribution and predictor lines recomputed from
// the stored records by the definitions of the MINQUE(1) contribution
// jackknife, the contrast lines at 0, no question on standard input, the
// files kept and the refused runs. On a sex-linked herd model made by
// herdgen_sex: the sex labels of the predictor lines and their numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "engines/variance/tests/contribution_records.h"
#include "engines/variance/tests/variance_fixtures.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

using test::Plot;
using test::ReportLine;
using test::reportLine;
using test::RunFolder;

constexpr int kGroupSize = 4;
constexpr int kTraits = 3;

// An AD diallel of four parents (selfs and reciprocals) in two environments
// of two blocks (64 records): terms A D AE DE Blk. The final trait F, F
// conditioned on a trait T, and F conditioned on itself (all 0).
struct ContributionData {
  std::vector<Plot> plots = test::diallelPlots(test::fullDiallel(4), {2, 2});
  std::vector<std::string> titles{"F", "F|T", "F|F"};
  std::vector<std::vector<double>> traits;
  std::string data;

  ContributionData() {
    traits = {test::drawTrait(plots, {.additive = 1.2, .dominance = 0.9, .maternal = 0, .maternalDominance = 0}, 5),
              test::drawTrait(plots, {.additive = 0.8, .dominance = 0.6, .maternal = 0, .maternalDominance = 0}, 23),
              std::vector<double>(plots.size(), 0.0)};
    for (auto& t : traits)
      for (double& v : t) v = std::round(v * 100) / 100;
    data = test::dataText(plots, titles, traits);
  }
};

const ContributionData& fixture() {
  static const ContributionData d;
  return d;
}

// Coefficients of the AD model with environments worked from the rules: A 2,
// D 1; the interaction half from h = T / 2 + 1 = 3: AE 2, DE 1; Blk 0 (the
// trailing term); the error 1.
const std::vector<double> kCoefficients = {2, 1, 2, 1, 0, 1};
const std::vector<std::string> kNames = {"A", "D", "AE", "DE", "Blk", "Error"};

struct EngineRunResult {
  RunFolder folder;
  test::ProcessResult result;
  explicit EngineRunResult(int prediction = 0, const std::string& language = "E", const std::string& input = "1\n-1\n0\n0\n")
      : folder(fixture().data) {
    test::ProcessOptions options;
    options.workingDirectory = folder.exec;
    options.input = input;
    AasChainArguments a = folder.arguments(language, kGroupSize, 0, prediction);
    result = test::runProcess(test::chainCommand(test::modelExecProgram("contrib1C"), a), options);
  }
  std::string report() const { return test::readFile(folder.dir.file("dC.VAR")); }
};

const EngineRunResult& aupRun() {
  static const EngineRunResult r;
  return r;
}

double at(const std::vector<double>& v, int i) { return v[static_cast<std::size_t>(i)]; }
double at(const std::vector<float>& v, int i) { return v[static_cast<std::size_t>(i)]; }

// The predicted effects of every term of a sample, level by level, from
// the trait and its estimates theta: Z'Qy taken as it is for a positive
// estimate (LUP) or scaled to the estimate (AUP), 0 for an estimate not
// above 0.
std::vector<std::vector<double>> predictedEffects(const test::MinqueReference& sample, const ModelFile& m,
                                                  const std::vector<double>& trait, const std::vector<double>& theta, bool lup) {
  const test::Dense qy = sample.q() * sample.sampleColumn(trait);
  std::vector<std::vector<double>> effects;
  for (int k = 1; k <= m.randomTermCount; ++k) {
    const test::Dense& z = sample.termColumns(k);
    std::vector<double> effect(static_cast<std::size_t>(m.levels(k)));
    double squares = 0;
    for (int l = 1; l <= m.levels(k); ++l) {
      for (int i = 1; i <= z.rows(); ++i) effect[static_cast<std::size_t>(l - 1)] += z(i, l) * qy(i, 1);
      squares += effect[static_cast<std::size_t>(l - 1)] * effect[static_cast<std::size_t>(l - 1)];
    }
    const double thetaK = std::max(0.0, at(theta, k - 1));
    const double scale = lup ? (thetaK > 0 ? 1 : 0) : squares > 0 ? std::sqrt(thetaK / squares * (m.levels(k) - 1)) : 0;
    for (double& e : effect) e *= scale;
    effects.push_back(std::move(effect));
  }
  return effects;
}

// A contributed predictor, F's effect less F|T's, with the error of the
// pseudo-values T1(sample) - g (T1 - e) + df e(sample) and its two-tailed
// test; effect(s, t) is the level's effect of F (t = 0) or F|T (t = 1) in
// sample s (0 the full data).
struct ExpectedPredictor {
  double estimate = 0, se = 0, p = 1;
};
ExpectedPredictor contributedPredictor(const std::function<double(int, int)>& effect, int g) {
  const int df = g - 1;
  const double start = g * (effect(0, 0) - effect(0, 1));
  double s1 = 0, s2 = 0;
  for (int s = 1; s <= g; ++s) {
    const double x = effect(s, 0) - start + df * effect(s, 1);
    s1 += x;
    s2 += x * x;
  }
  ExpectedPredictor e;
  e.estimate = start / g;
  const double v = std::pow(e.estimate / (s1 / g), 2) * test::JackknifeCheck{g}.variance(s1, s2);
  e.se = v > 0 ? std::sqrt(v) : 0;
  e.p = e.se > 0 ? test::twoSidedStudent(std::fabs(e.estimate / e.se), df) : 1;
  return e;
}

// Every record against the dense MINQUE of its sample: the estimates as
// they come (no clamping), the predicted effects by LUP or AUP, the
// contrast slots 0.
void expectRecords(const EngineRunResult& r, bool lup) {
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  const ModelFile m = r.folder.model();
  const int n = m.recordCount, T = m.randomTermCount, K = m.componentCount, J = m.columnCount, g = n / kGroupSize;
  ASSERT_EQ(K, T + 1);
  const auto estimates = test::sampleRecords(r.folder, "MATVAR.con", K + 1, kTraits, g);
  const auto predictions = test::sampleRecords(r.folder, "MATPRE.CON", J + T + 1, kTraits, g);
  bool negative = false;
  for (int s = 0; s <= g; ++s) {
    const test::MinqueReference sample(m, test::keptRecords(n, kGroupSize, s), {}, {.absolute = 1e-8, .relative = 0});
    for (int t = 1; t <= kTraits; ++t) {
      const std::vector<double> theta = test::minque1(sample, fixture().traits[static_cast<std::size_t>(t - 1)]);
      const std::vector<float>& stored = estimates[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)];
      const std::vector<float>& predicted = predictions[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)];
      ASSERT_EQ(stored.size(), static_cast<std::size_t>(K + 1));
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      for (int i = 1; i <= K; ++i) {
        EXPECT_NEAR(at(stored, i), at(theta, i - 1), 2e-3 * largest + 1e-6) << "trait " << t << ", sample " << s << ", component " << i;
        negative = negative || at(theta, i - 1) < -0.02 * largest;
      }
      const std::vector<std::vector<double>> effects = predictedEffects(sample, m, fixture().traits[static_cast<std::size_t>(t - 1)], theta, lup);
      for (int k = 1, column = 1; k <= T; ++k) {
        const std::vector<double>& effect = effects[static_cast<std::size_t>(k - 1)];
        double largestEffect = 0;
        for (const double e : effect) largestEffect = std::max(largestEffect, std::fabs(e));
        for (int l = 1; l <= m.levels(k); ++l, ++column)
          EXPECT_NEAR(at(predicted, column), effect[static_cast<std::size_t>(l - 1)], 5e-3 * largestEffect + 1e-5)
              << "trait " << t << ", sample " << s << ", term " << k << ", level " << l;
        EXPECT_EQ(at(predicted, J + k), 0.0) << "no contrast: term " << k;
      }
    }
  }
  // Some sample has a negative estimate, stored as it is.
  EXPECT_TRUE(negative);
  const std::vector<float> finalEstimates = r.folder.floats("MATKVX.var");
  ASSERT_EQ(finalEstimates.size(), static_cast<std::size_t>((1 + g) * (K + 1)));
  for (int s = 0; s <= g; ++s)
    EXPECT_TRUE(std::equal(estimates[static_cast<std::size_t>(s)][0].begin(), estimates[static_cast<std::size_t>(s)][0].end(),
                           finalEstimates.begin() + s * (K + 1)));
  for (const char* kept : {"MATRIX.UQ3", "MATRIX.UQ4", "MATVAR.con", "MATPRE.CON", "MATKVX.var", "MATRIX.pre"})
    EXPECT_TRUE(test::fileExists(r.folder.exec + "/" + kept)) << kept;
}

TEST(Contrib1C, RecordsOfEverySampleAgreeWithTheDenseMinque) { expectRecords(aupRun(), false); }

TEST(Contrib1C, LupPredictions) { expectRecords(EngineRunResult(1), true); }

// The jackknife of F|T against F from the stored estimates by the
// definitions of the MINQUE(1) form, and the report's lines compared with it.
TEST(Contrib1C, ReportLinesFollowFromTheStoredEstimates) {
  const EngineRunResult& r = aupRun();
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  const ModelFile m = r.folder.model();
  const int T = m.randomTermCount, K = T + 1, J = m.columnCount, g = m.recordCount / kGroupSize, df = g - 1;
  ASSERT_EQ(m.environmentCount, 2);
  for (int i = 1; i <= K; ++i) ASSERT_EQ(m.componentName(i), kNames[static_cast<std::size_t>(i - 1)]);
  const auto theta = test::sampleRecords(r.folder, "MATVAR.con", K + 1, kTraits, g);
  const auto predicted = test::sampleRecords(r.folder, "MATPRE.CON", J + T + 1, kTraits, g);
  const auto value = [&](int s, int t, int i) { return at(theta[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)], i); };
  const auto c = [&](int i) { return kCoefficients[static_cast<std::size_t>(i - 1)]; };
  const std::string report = r.report();
  const test::JackknifeCheck check{g};
  const std::size_t size = static_cast<std::size_t>(K) + 1;

  // Starts: A = g c theta at least 0 (the error too), A(0) their sum; B = g c theta of F.
  std::vector<double> A(size), B(size), sum(size), squares(size), ct(size), ctSquares(size), rt(size), rtSquares(size);
  for (int i = 1; i <= K; ++i) {
    A[static_cast<std::size_t>(i)] = std::max(0.0, g * c(i) * value(0, 2, i));
    B[static_cast<std::size_t>(i)] = g * c(i) * value(0, 1, i);
    A[0] += A[static_cast<std::size_t>(i)];
    B[0] += B[static_cast<std::size_t>(i)];
  }
  // Each sample: the pseudo-values unclamped; the sample part d against F's start.
  for (int s = 1; s <= g; ++s) {
    double phenotype = 0, part = 0;
    for (int i = 1; i <= K; ++i) {
      const double d = df * c(i) * value(s, 2, i);
      const double b = A[static_cast<std::size_t>(i)] - d;
      sum[static_cast<std::size_t>(i)] += b;
      squares[static_cast<std::size_t>(i)] += b * b;
      phenotype += std::max(0.0, b);
      part += d;
      const double Bi = B[static_cast<std::size_t>(i)];
      const double ratio = Bi > 0 ? d / Bi : -1;
      const double contribution = Bi > 0 ? 1 - ratio : -1;
      ct[static_cast<std::size_t>(i)] += contribution;
      ctSquares[static_cast<std::size_t>(i)] += contribution * contribution;
      rt[static_cast<std::size_t>(i)] += ratio;
      rtSquares[static_cast<std::size_t>(i)] += ratio * ratio;
    }
    sum[0] += phenotype;
    squares[0] += phenotype * phenotype;
    ct[0] += 1 - part / B[0];
    ctSquares[0] += (1 - part / B[0]) * (1 - part / B[0]);
    rt[0] += part / B[0];
    rtSquares[0] += (part / B[0]) * (part / B[0]);
  }

  double vp = 0;
  int untested = 0;
  for (int i = 1; i <= K; ++i) {
    const std::string label = "(" + std::to_string(i) + "): " + kNames[static_cast<std::size_t>(i - 1)] + " Var, ";
    if (c(i) == 0) {
      EXPECT_FALSE(reportLine(report, "F|T", "\n Var Comp,", label)) << label;
      continue;
    }
    const std::size_t I = static_cast<std::size_t>(i);
    const double e = A[I] / g;
    const double mean = sum[I] / g;
    const double v = (e / mean) * (e / mean) * check.variance(sum[I], squares[I]);
    const double se = e > 0 && v > 0 ? std::sqrt(v) : 0;
    check.expectLine(reportLine(report, "F|T", "\n Var Comp,", label), e, se, check.oneTailed(e, se), "component " + label);
    vp += e;

    // The printed contribution is the full-data one, tested with the error
    // of its pseudo-values scaled to it.
    const double gamma = B[I] > 0 ? 1 - A[I] / B[I] : -1;
    const double gammaV = std::pow(gamma / (ct[I] / g), 2) * check.variance(ct[I], ctSquares[I]);
    const std::optional<ReportLine> contribution = reportLine(report, "F|T", "\n Contribution(1-V(f|t)/V(f)),", label);
    if (gammaV > 1e-12) {
      check.expectLine(contribution, gamma, std::sqrt(gammaV), check.oneTailed(gamma, std::sqrt(gammaV)), "contribution " + label);
    } else {
      ASSERT_TRUE(contribution) << label;
      EXPECT_EQ(contribution->text, label + "N/A, N/A, N/A,");
      ++untested;
    }
    const double rho = B[I] > 0 ? A[I] / B[I] : -1;
    const double rhoV = std::pow(rho / (rt[I] / g), 2) * check.variance(rt[I], rtSquares[I]);
    if (rhoV > 1e-12)
      check.expectLine(reportLine(report, "F|T", "\n Other Contribution(V(f|t)/V(f)),", label), rho, std::sqrt(rhoV),
                 check.oneTailed(rho, std::sqrt(rhoV)), "other contribution " + label);
  }
  EXPECT_LT(untested, 3);
  const double vpSe = std::sqrt(check.variance(sum[0], squares[0]));
  check.expectLine(reportLine(report, "F|T", "(6): Error Var, ", "(7): Var(Pheno.), "), vp, vpSe, check.oneTailed(vp, vpSe), "phenotype");
  // The ratio of the totals and its complement, their variances brought to
  // them by k = |(Vp / g) / ratio|: the complement's divided by k^2 when
  // k > 1, else multiplied; the ratio's divided.
  const double gamma0 = 1 - A[0] / B[0], rho0 = A[0] / B[0];
  const double kGamma = std::fabs((vp / g) / gamma0), kRho = std::fabs((vp / g) / rho0);
  const double gamma0V = check.variance(ct[0], ctSquares[0]) * (kGamma > 1 ? 1 / (kGamma * kGamma) : kGamma * kGamma);
  const double rho0V = check.variance(rt[0], rtSquares[0]) / (kRho * kRho);
  check.expectLine(reportLine(report, "F|T", "\n Contribution(1-V(f|t)/V(f)),", "(7): Var(Pheno.), "), gamma0, std::sqrt(gamma0V),
             check.oneTailed(gamma0, std::sqrt(gamma0V)), "phenotypic contribution");
  check.expectLine(reportLine(report, "F|T", "\n Other Contribution(V(f|t)/V(f)),", "(7): Var(Pheno.), "), rho0, std::sqrt(rho0V),
             check.oneTailed(rho0, std::sqrt(rho0V)), "other phenotypic");

  // Contributed predictors of A: F's effect less F|T's, with the error of
  // the pseudo-values T1(sample) - g (T1 - e) + df e(sample).
  const std::string heading = "\n\n(1): Contributed  Random Effect is A Effects \n";
  ASSERT_NE(report.find(heading), std::string::npos);
  for (int l = 1; l <= m.levels(1); ++l) {
    const auto [pi, se, p] = contributedPredictor(
        [&](int s, int t) { return at(predicted[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)], l); }, g);
    const std::optional<ReportLine> line = reportLine(report, "F|T", heading, "\n" + std::to_string(l) + ", ");
    ASSERT_TRUE(line && line->numbers) << l;
    EXPECT_NEAR(line->estimate, pi, 1e-5 + 1e-4 * std::fabs(pi)) << l;
    EXPECT_NEAR(line->se, se, 1e-5 + 2e-3 * se) << l;
    EXPECT_NEAR(line->p, p, 0.01 * p + 2e-4) << l;
  }
}

TEST(Contrib1C, ContrastLinesStandAtZeroAndNothingIsAsked) {
  const EngineRunResult& r = aupRun();
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  EXPECT_EQ(r.result.err.find("Variety"), std::string::npos) << r.result.err;
  EXPECT_EQ(r.result.err.find("Iteration"), std::string::npos);
  const std::string report = r.report();
  // D (the pairs) and DE (the widest term) give heterosis deltas, A and AE linear contrasts.
  std::size_t lines = 0;
  for (const char* label : {"Linear Contrast/SE,   ", "Heterosis <Delta>,   "}) {
    const std::string zero = std::string(label) + "0, 0, 1, NS \n";
    for (std::size_t found = report.find(label); found != std::string::npos; found = report.find(label, found + 1), ++lines)
      EXPECT_EQ(report.compare(found, zero.size(), zero), 0) << report.substr(found, 40);
  }
  EXPECT_GE(lines, 2u) << "a line for each genetic term of a positive estimate";
  EXPECT_EQ(report.find("Linear Contrasing Test"), std::string::npos);
  EXPECT_EQ(report.find("Total Var"), std::string::npos);
  EXPECT_EQ(report.find("Jac Var"), std::string::npos);
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(1) with CONTRIB1C.EXE.\n\n"), std::string::npos);
  EXPECT_NE(r.result.err.find("Jac 16 / 16\n"), std::string::npos);
  EXPECT_NE(r.result.out.find("\n\n"), std::string::npos);
  EXPECT_EQ(r.result.err.find("Total size"), std::string::npos);
  // F|F (nothing left of F) takes all of F's variation: contribution 1.
  const std::optional<ReportLine> all = reportLine(report, "F|F", "\n Contribution(1-V(f|t)/V(f)),", "(7): Var(Pheno.), ");
  ASSERT_TRUE(all && all->numbers);
  EXPECT_EQ(all->estimate, 1);
  const std::size_t final = report.find("\n Diallel Analysis of Trait, F, for Public Users.\nFixed Effect <1>, ");
  EXPECT_NE(final, std::string::npos);
}

// A herd model from herdgen_sex on a diallel of four parents whose every
// entry stands once for each sex (the block is the sex): term 3 keeps a
// level per parent and sex, L(3) = 2 L(1), so the model is sex-linked and
// the predictors of term 3 and of its interaction (term 7) are labelled by
// sex. Each of those lines against the contributed predictor and its
// jackknife error worked from the dense MINQUE of every sample.
TEST(Contrib1C, SexLinkedHerdLabelsTheTermThreePredictorsBySex) {
  const std::vector<Plot> plots = test::diallelPlots(test::fullDiallel(4), {2, 2});
  const auto drawHerdTrait = [&](std::uint64_t seed) {
    std::vector<double> y = test::drawTrait(plots, {.additive = 1.0, .dominance = 0.6, .maternal = 0, .maternalDominance = 0}, seed);
    test::Deviates z(seed + 1);
    std::map<std::vector<int>, double> effect;
    const auto draw = [&](std::vector<int> key, double sd) {
      auto [at, added] = effect.try_emplace(std::move(key), 0.0);
      if (added) at->second = sd * z.next();
      return at->second;
    };
    for (std::size_t r = 0; r < plots.size(); ++r) {
      const Plot& x = plots[r];
      y[r] += draw({x.block, x.female}, 1.5) + draw({x.block, x.male}, 1.5) + draw({x.env, x.block, x.female}, 1.0);
      y[r] = std::round(y[r] * 100) / 100;
    }
    return y;
  };
  const std::vector<std::vector<double>> traits{drawHerdTrait(41), drawHerdTrait(67)};
  std::string data = "Env Female Male Gen Blk Sex F F|T \n";
  for (std::size_t r = 0; r < plots.size(); ++r) {
    const Plot& x = plots[r];
    data += formatText("%d %d %d %d %d %d %.2f %.2f \n", x.env, x.female, x.male, x.gen, x.block, x.block, traits[0][r],
                       traits[1][r]);
  }
  RunFolder f(data, "written by herdgen_sex");
  test::ProcessOptions options;
  options.workingDirectory = f.exec;
  options.input = "n\n";  // no block term
  const test::ProcessResult generated = test::runProcess(test::chainCommand(test::modelExecProgram("herdgen_sex"), f.arguments()), options);
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  const ModelFile m = f.model();
  ASSERT_EQ(m.modelCode, 6);
  ASSERT_EQ(m.levels(1), 4);
  ASSERT_EQ(m.levels(3), 2 * m.levels(1));
  ASSERT_EQ(m.randomTermCount, 8);
  ASSERT_EQ(m.levels(7), 2 * m.levels(3));

  options.input = {};
  const test::ProcessResult r =
      test::runProcess(test::chainCommand(test::modelExecProgram("contrib1C"), f.arguments("E", kGroupSize, 0, 0)), options);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(f.dir.file("dC.VAR"));

  // The AUP effects of F and F|T in every sample.
  const int n = m.recordCount, g = n / kGroupSize;
  std::vector<std::array<std::vector<std::vector<double>>, 2>> effects(static_cast<std::size_t>(g) + 1);
  for (int s = 0; s <= g; ++s) {
    const test::MinqueReference sample(m, test::keptRecords(n, kGroupSize, s), {}, {.absolute = 1e-8, .relative = 0});
    for (std::size_t t = 0; t < 2; ++t)
      effects[static_cast<std::size_t>(s)][t] = predictedEffects(sample, m, traits[t], test::minque1(sample, traits[t]), false);
  }

  const std::vector<std::string> term3{"1 for Sex1", "2 for Sex1", "3 for Sex1", "4 for Sex1",
                                       "1 for Sex2", "2 for Sex2", "3 for Sex2", "4 for Sex2"};
  for (const int k : {3, 7}) {
    std::vector<std::string> labels;
    for (int e = 1; e <= (k == 7 ? 2 : 1); ++e)
      for (const std::string& label : term3) labels.push_back(k == 7 ? label + " in E" + std::to_string(e) : label);
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(m.levels(k)));
    // The term's level lines in order, each its label and three numbers.
    const std::string heading = "\n\n(" + std::to_string(k) + "): Contributed  Random Effect is " + m.componentName(k) + " Effects \n";
    const std::size_t part = report.find("\n Diallel Analysis of Trait, F|T, ");
    ASSERT_NE(part, std::string::npos);
    const std::size_t head = report.find(heading, part);
    ASSERT_NE(head, std::string::npos) << k;
    std::istringstream section(report.substr(head + heading.size()));
    double largest = 0;
    for (int l = 1; l <= m.levels(k); ++l)
      for (std::size_t t = 0; t < 2; ++t)
        largest = std::max(largest, std::fabs(effects[0][t][static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(l - 1)]));
    for (int l = 1; l <= m.levels(k); ++l) {
      const std::string& label = labels[static_cast<std::size_t>(l - 1)];
      std::string text;
      std::getline(section, text);
      ASSERT_EQ(text.compare(0, label.size() + 2, label + ", "), 0) << "term " << k << ", level " << l << ": " << text;
      double estimate = 0, se = 0, p = 0;
      ASSERT_EQ(std::sscanf(text.c_str() + label.size() + 2, "%lf, %lf, %lf", &estimate, &se, &p), 3) << text;

      const ExpectedPredictor expected = contributedPredictor(
          [&](int s, int t) {
            return effects[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)][static_cast<std::size_t>(k - 1)]
                          [static_cast<std::size_t>(l - 1)];
          },
          g);
      EXPECT_NEAR(estimate, expected.estimate, 1e-5 + 1e-4 * largest) << text;
      EXPECT_NEAR(se, expected.se, 1e-5 + 2e-3 * expected.se) << text;
      EXPECT_NEAR(p, expected.p, 0.01 * expected.p + 2e-4) << text;
    }
    std::string contrast;
    std::getline(section, contrast);
    EXPECT_EQ(contrast.rfind("Linear Contrast/SE,   0, 0, 1,", 0), 0u) << "term " << k << ": no more levels";
  }
}

TEST(Contrib1C, RefusesBadRunsWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(RunFolder&, AasChainArguments&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"ten arguments", [](RunFolder&, AasChainArguments&) {}, "Input arguments error.\n"},
      {"no data file", [](RunFolder& f, AasChainArguments& a) { a.analysedPath = f.dir.file("no.pfd"); },
       "Can't Open This Data File. Quit Analysis!\n"},
      {"no model file", [](RunFolder& f, AasChainArguments&) { std::filesystem::remove(f.dir.file("d.MAT")); },
       "Can't Open *.mat File. Quit Analysis!\n"},
      {"group size 0", [](RunFolder&, AasChainArguments& a) { a.groupSize = 0; }, "The jackknife group size must be at least 1"},
      {"a scratch file not created",
       [](RunFolder& f, AasChainArguments&) { std::filesystem::create_directory(f.exec + "/MATPRE.CON"); },
       "Can't Open Matrix File. Quit Analysis!\n"},
      {"data without trait columns: the simulation count is asked, and there is nothing to simulate from",
       [](RunFolder& f, AasChainArguments&) { test::writeFile(f.data, test::dataText(fixture().plots, {}, {})); },
       "\n\n Input Iteration Number for Simulation = \nThe data file"},
      {"a final trait that does not vary",
       [](RunFolder& f, AasChainArguments&) {
         std::vector<std::vector<double>> traits = fixture().traits;
         std::fill(traits[0].begin(), traits[0].end(), 3.0);
         test::writeFile(f.data, test::dataText(fixture().plots, fixture().titles, traits));
       },
       "The first trait of"},
  };
  const std::string earlier = "the report of an earlier good run\n";
  for (const Case& c : cases) {
    RunFolder f(fixture().data);
    test::writeFile(f.dir.file("dC.VAR"), earlier);
    AasChainArguments a = f.arguments("E", kGroupSize, 0, 0);
    c.change(f, a);
    std::vector<std::string> argv = test::chainCommand(test::modelExecProgram("contrib1C"), a);
    const bool tooFew = std::string(c.message) == "Input arguments error.\n";
    if (tooFew) argv.pop_back();
    test::ProcessOptions options;
    options.workingDirectory = f.exec;
    options.input = "3\n";
    const test::ProcessResult r = test::runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(test::readFile(f.dir.file("dC.VAR")), earlier) << c.what;
    if (tooFew) {
      EXPECT_EQ(r.err, c.message);
    }
  }
}

}  // namespace
}  // namespace marl
