// contrib0C as a process on a seed-dialect model written in the test: every
// estimate and prediction record against the dense MINQUE of its sample
// with the contrast coefficients worked by hand, the report's component and
// contribution lines recomputed from the stored records by the definitions,
// the contrast input, the files the engine keeps, the golden reports and
// the refused runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "engines/variance/tests/contribution_records.h"
#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::Plot;
using test::ReportLine;
using test::reportLine;
using test::RunFolder;

const std::string kGolden = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";
constexpr int kGroupSize = 4;
constexpr int kTraits = 3;

// Four parents, every cross and its reciprocal and the selfs, in blocks of
// environments: terms A D Am Dm (with two environments AE DE AmE DmE) Blk.
struct ContributionData {
  std::vector<Plot> plots;
  std::vector<std::string> titles{"F", "F|T", "F|F"};
  std::vector<std::vector<double>> traits;
  std::string data, model;

  // The final trait F, F conditioned on a trait T, and F conditioned on
  // itself, which leaves nothing (a component trait identical to F).
  explicit ContributionData(const std::vector<int>& blocksPerEnvironment)
      : plots(test::diallelPlots(test::fullDiallel(4), blocksPerEnvironment)) {
    traits = {test::drawTrait(plots, {.maternal = 0.6}, 5),
              test::drawTrait(plots, {.additive = 0.9, .dominance = 0.7, .maternal = 0.5}, 23),
              std::vector<double>(plots.size(), 0.0)};
    for (auto& t : traits)
      for (double& v : t) v = std::round(v * 100) / 100;
    data = test::dataText(plots, titles, traits);
    model = test::seedModelText(plots, 4, kTraits);
  }
};

// Two blocks in each of two environments (64 records).
const ContributionData& fixture() {
  static const ContributionData d({2, 2});
  return d;
}
// Three blocks in one environment (48 records): terms A D Am Dm Blk.
const ContributionData& oneEnvironment() {
  static const ContributionData d({3});
  return d;
}

// Component coefficients of the model worked from the rules: Am 2 (model
// code 0); A, D 2 and 0.375 (L(1) = L(3), no dose); AE, DE likewise and AmE
// 2; Blk 0 (the trailing term); the error 1.
const std::vector<double> kCoefficients = {2, 0.375, 2, 1, 2, 0.375, 2, 1, 0, 1};
const std::vector<std::string> kNames = {"A", "D", "Am", "Dm", "AE", "DE", "AmE", "DmE", "Blk", "Error"};

// The varieties' coefficients 1, 1, -1, 0 (two varieties against one) as
// the contrast becomes them (1, 1, -2, 0), and every term's from them, worked
// by hand: terms of four levels (Am, Blk) copy the varieties'; D and Dm
// contrast the four selfs; in the interaction half the selfs of each
// environment (levels 1-4 of AE and AmE, 1-4 and 11-14 of DE and DmE) take
// their parent's coefficient.
std::vector<std::vector<double>> handContrasts() {
  const std::vector<double> varieties = {1, 1, -2, 0};
  std::vector<double> selfs(10, 0.0);
  std::fill(selfs.begin(), selfs.begin() + 4, -1.0);
  std::vector<double> environmentParents(8, 0.0), environmentPairs(20, 0.0);
  for (int a = 0; a < 4; ++a) {
    environmentParents[static_cast<std::size_t>(a)] = varieties[static_cast<std::size_t>(a)];
    environmentPairs[static_cast<std::size_t>(a)] = varieties[static_cast<std::size_t>(a)];
    environmentPairs[static_cast<std::size_t>(10 + a)] = varieties[static_cast<std::size_t>(a)];
  }
  return {varieties, selfs, varieties, selfs, environmentParents, environmentPairs, environmentParents, environmentPairs, varieties};
}
// The same in one environment: Dm (as many levels as D) follows D's; the
// three blocks, fewer than the varieties, weigh 1.
std::vector<std::vector<double>> handContrastsOneEnvironment() {
  const std::vector<std::vector<double>> two = handContrasts();
  return {two[0], two[1], two[2], two[1], {1, 1, 1}};
}
constexpr const char* kContrastInput = "1\n1\n-1\n0\n";

struct EngineRunResult {
  RunFolder folder;
  test::ProcessResult result;
  explicit EngineRunResult(const std::string& input = kContrastInput, const std::string& language = "E",
                           const ContributionData& d = fixture(), int prediction = 0)
      : folder(d.data, d.model) {
    test::ProcessOptions options;
    options.workingDirectory = folder.exec;
    options.input = input;
    AasChainArguments a = folder.arguments(language, kGroupSize, 0, prediction);
    result = test::runProcess(test::chainCommand(test::modelExecProgram("contrib0C"), a), options);
  }
  std::string report() const { return test::readFile(folder.dir.file("dC.VAR")); }
};

const EngineRunResult& contrastRun() {
  static const EngineRunResult r;
  return r;
}

// Every stored record of the run against the dense MINQUE of its sample:
// the estimates, the predicted effects (AUP or LUP) and the contrasts by the
// coefficients `kappa`.
void expectRecords(const EngineRunResult& r, const ContributionData& d, const std::vector<std::vector<double>>& kappa, bool lup) {
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  const ModelFile m = r.folder.model();
  const int n = m.recordCount, T = m.randomTermCount, K = T + 1, J = m.columnCount, g = n / kGroupSize;
  ASSERT_EQ(static_cast<std::size_t>(T), kappa.size());
  const auto estimates = test::sampleRecords(r.folder, "MATVAR.con", K + 1, kTraits, g);
  const auto predictions = test::sampleRecords(r.folder, "MATPRE.CON", J + T + 1, kTraits, g);
  for (int s = 0; s <= g; ++s) {
    const test::MinqueReference sample(m, test::keptRecords(n, kGroupSize, s), {}, {.absolute = 1e-8, .relative = 0});
    for (int t = 1; t <= kTraits; ++t) {
      const std::vector<double>& y = d.traits[static_cast<std::size_t>(t - 1)];
      // MINQUE, the zero-error rule, then negative random terms 0.
      std::vector<double> theta = test::minque1(sample, y);
      for (int k = 0; k < T; ++k) theta[static_cast<std::size_t>(k)] = std::max(0.0, theta[static_cast<std::size_t>(k)]);
      const std::vector<float>& stored = estimates[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)];
      const std::vector<float>& predicted = predictions[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)];
      ASSERT_EQ(stored.size(), static_cast<std::size_t>(K + 1));
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      for (int i = 1; i <= K; ++i)
        EXPECT_NEAR(stored[static_cast<std::size_t>(i)], theta[static_cast<std::size_t>(i - 1)], 2e-3 * largest + 1e-6)
            << "trait " << t << ", sample " << s << ", component " << i;

      // The projected trait on each level: by AUP scaled so that a term's
      // effects have the sum of squares theta (L - 1), by LUP as it is (0
      // where theta is 0); the contrast of each term standardised by
      // sqrt(theta nz).
      const test::Dense qy = sample.q() * sample.sampleColumn(y);
      for (int k = 1, column = 1; k <= T; ++k) {
        const test::Dense& z = sample.termColumns(k);
        std::vector<double> effect(static_cast<std::size_t>(m.levels(k)));
        double squares = 0, largestEffect = 0;
        for (int l = 1; l <= m.levels(k); ++l) {
          for (int i = 1; i <= z.rows(); ++i) effect[static_cast<std::size_t>(l - 1)] += z(i, l) * qy(i, 1);
          squares += effect[static_cast<std::size_t>(l - 1)] * effect[static_cast<std::size_t>(l - 1)];
        }
        const double thetaK = theta[static_cast<std::size_t>(k - 1)];
        const double scale = lup ? (thetaK > 0 ? 1 : 0) : squares > 0 ? std::sqrt(thetaK / squares * (m.levels(k) - 1)) : 0;
        double contrast = 0;
        int nonZero = 0;
        for (int l = 1; l <= m.levels(k); ++l) {
          effect[static_cast<std::size_t>(l - 1)] *= scale;
          largestEffect = std::max(largestEffect, std::fabs(effect[static_cast<std::size_t>(l - 1)]));
          const double c = kappa[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(l - 1)];
          contrast += c * effect[static_cast<std::size_t>(l - 1)];
          nonZero += c != 0 ? 1 : 0;
        }
        for (int l = 1; l <= m.levels(k); ++l, ++column)
          EXPECT_NEAR(predicted[static_cast<std::size_t>(column)], effect[static_cast<std::size_t>(l - 1)], 5e-3 * largestEffect + 1e-5)
              << "trait " << t << ", sample " << s << ", term " << k << ", level " << l;
        if (thetaK > 0.02 * largest) {
          const double expected = contrast / std::sqrt(thetaK * nonZero);
          EXPECT_NEAR(predicted[static_cast<std::size_t>(J + k)], expected, 5e-3 * (std::fabs(expected) + largestEffect / std::sqrt(thetaK)))
              << "contrast of term " << k << ", trait " << t << ", sample " << s;
        }
      }
    }
  }

  // "MATKVX.var" and "MATRIX.pre": the final trait's records only.
  const std::vector<float> finalEstimates = r.folder.floats("MATKVX.var");
  const std::vector<float> finalPredictions = r.folder.floats("MATRIX.pre");
  ASSERT_EQ(finalEstimates.size(), static_cast<std::size_t>((1 + g) * (K + 1)));
  ASSERT_EQ(finalPredictions.size(), static_cast<std::size_t>((1 + g) * (J + T + 1)));
  for (int s = 0; s <= g; ++s) {
    EXPECT_TRUE(std::equal(estimates[static_cast<std::size_t>(s)][0].begin(), estimates[static_cast<std::size_t>(s)][0].end(),
                           finalEstimates.begin() + s * (K + 1)));
    EXPECT_TRUE(std::equal(predictions[static_cast<std::size_t>(s)][0].begin(), predictions[static_cast<std::size_t>(s)][0].end(),
                           finalPredictions.begin() + s * (J + T + 1)));
  }
  for (const char* kept : {"MATRIX.UQ3", "MATRIX.UQ4", "MATVAR.con", "MATPRE.CON", "MATKVX.var", "MATRIX.pre"})
    EXPECT_TRUE(test::fileExists(r.folder.exec + "/" + kept)) << kept;
  EXPECT_GT(std::filesystem::file_size(r.folder.exec + "/MATRIX.UQ3"), 0u);
}

TEST(Contrib0C, RecordsOfEverySampleAgreeWithTheDenseMinqueAndTheHandContrasts) {
  expectRecords(contrastRun(), fixture(), handContrasts(), false);
}

TEST(Contrib0C, OneEnvironmentWithLupPredictions) {
  const EngineRunResult r(kContrastInput, "E", oneEnvironment(), 1);
  expectRecords(r, oneEnvironment(), handContrastsOneEnvironment(), true);
  // Pair terms are labelled by their parents; no interaction half.
  const std::string report = r.report();
  EXPECT_NE(report.find("(LUP) Method."), std::string::npos);
  EXPECT_NE(report.find("\n\n(2): Contributed  Random Effect is D Effects \n1*1, "), std::string::npos);
  EXPECT_EQ(report.find(" in E"), std::string::npos);
}

// Jackknife of trait 2 against the final trait from the stored estimates,
// by the definitions of the contribution analysis, and the report's
// component, phenotype and contribution lines compared with it.
TEST(Contrib0C, ReportLinesFollowFromTheStoredEstimates) {
  const EngineRunResult& r = contrastRun();
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  const ModelFile m = r.folder.model();
  const int T = m.randomTermCount, K = T + 1, g = m.recordCount / kGroupSize, df = g - 1;
  const auto theta = test::sampleRecords(r.folder, "MATVAR.con", K + 1, kTraits, g);
  const auto value = [&](int s, int t, int i) { return static_cast<double>(theta[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(i)]); };
  const auto c = [&](int i) { return kCoefficients[static_cast<std::size_t>(i - 1)]; };
  const std::string report = r.report();
  const test::JackknifeCheck check{g};

  // Starts: A = g c theta (random terms at least 0), B = g c theta of F.
  std::vector<double> A(static_cast<std::size_t>(K) + 1), B(static_cast<std::size_t>(K) + 1);
  std::vector<double> sum(static_cast<std::size_t>(K) + 1), squares(static_cast<std::size_t>(K) + 1);
  std::vector<double> ct(static_cast<std::size_t>(K) + 1), ctSquares(static_cast<std::size_t>(K) + 1);
  std::vector<double> rt(static_cast<std::size_t>(K) + 1), rtSquares(static_cast<std::size_t>(K) + 1);
  std::vector<double> ft(static_cast<std::size_t>(K) + 1);
  for (int i = 1; i <= K; ++i) {
    A[static_cast<std::size_t>(i)] = g * std::max(0.0, c(i) * value(0, 2, i));
    B[static_cast<std::size_t>(i)] = g * c(i) * value(0, 1, i);
  }
  for (int s = 1; s <= g; ++s) {
    double phenotype = 0, finalTotal = 0;
    std::vector<double> raw(static_cast<std::size_t>(K) + 1);
    for (int i = 1; i <= K; ++i) {
      const double b = A[static_cast<std::size_t>(i)] - df * c(i) * value(s, 2, i);
      const double added = i <= T ? std::max(0.0, b) : b;
      sum[static_cast<std::size_t>(i)] += added;
      squares[static_cast<std::size_t>(i)] += added * added;
      phenotype += std::max(0.0, b);
      raw[static_cast<std::size_t>(i)] = i <= T ? b : std::max(0.0, b);
    }
    sum[0] += phenotype;
    squares[0] += phenotype * phenotype;
    for (int j = 1; j <= K; ++j) {
      const double q = B[static_cast<std::size_t>(j)] - df * c(j) * value(s, 1, j);
      const double ratio = q > 0 ? raw[static_cast<std::size_t>(j)] / q : -1;
      const double contribution = q > 0 ? 1 - ratio : -1;
      ct[static_cast<std::size_t>(j)] += contribution;
      ctSquares[static_cast<std::size_t>(j)] += contribution * contribution;
      rt[static_cast<std::size_t>(j)] += ratio;
      rtSquares[static_cast<std::size_t>(j)] += ratio * ratio;
      ft[static_cast<std::size_t>(j)] += std::max(0.0, q);
      finalTotal += std::max(0.0, q);
    }
    ct[0] += 1 - phenotype / finalTotal;
    ctSquares[0] += (1 - phenotype / finalTotal) * (1 - phenotype / finalTotal);
    rt[0] += phenotype / finalTotal;
    rtSquares[0] += (phenotype / finalTotal) * (phenotype / finalTotal);
  }

  double vp = 0, finalMeans = 0;
  for (int i = 1; i <= K; ++i) {
    if (c(i) == 0) {
      EXPECT_FALSE(reportLine(report, "F|T", "\n Var Comp,", "(" + std::to_string(i) + "): " + kNames[static_cast<std::size_t>(i - 1)] + " Var, "));
      continue;
    }
    const std::string label = "(" + std::to_string(i) + "): " + kNames[static_cast<std::size_t>(i - 1)] + " Var, ";
    const double e = A[static_cast<std::size_t>(i)] / g;
    const double mean = sum[static_cast<std::size_t>(i)] / g;
    const double v = (e / mean) * (e / mean) * check.variance(sum[static_cast<std::size_t>(i)], squares[static_cast<std::size_t>(i)]);
    const double se = v > 0 ? std::sqrt(v) : 0;
    check.expectLine(reportLine(report, "F|T", "\n Var Comp,", label), e, se, check.oneTailed(e, se), "component " + label);
    vp += e;

    // Contribution 1 - V(f|t)/V(f): printed against F's mean pseudo-value,
    // tested at the full-data ratio with the scaled error of its pseudo-values.
    const double finalMean = ft[static_cast<std::size_t>(i)] / g;
    finalMeans += finalMean;
    const double gamma = B[static_cast<std::size_t>(i)] > 0 ? 1 - A[static_cast<std::size_t>(i)] / B[static_cast<std::size_t>(i)] : -1;
    const double gammaMean = ct[static_cast<std::size_t>(i)] / g;
    const double gammaV = (gamma / gammaMean) * (gamma / gammaMean) * check.variance(ct[static_cast<std::size_t>(i)], ctSquares[static_cast<std::size_t>(i)]);
    const std::optional<ReportLine> contribution = reportLine(report, "F|T", "\n Contribution(1-V(f|t)/V(f)),", label);
    if (gammaV > 1e-12) {
      check.expectLine(contribution, 1 - e / finalMean, std::sqrt(gammaV), check.oneTailed(gamma, std::sqrt(gammaV)), "contribution " + label);
    } else {
      ASSERT_TRUE(contribution) << label;
      EXPECT_EQ(contribution->text, label + "NO, NO, NO,");
    }
    const double rho = B[static_cast<std::size_t>(i)] > 0 ? A[static_cast<std::size_t>(i)] / B[static_cast<std::size_t>(i)] : -1;
    const double rhoMean = rt[static_cast<std::size_t>(i)] / g;
    const double rhoV = (rho / rhoMean) * (rho / rhoMean) * check.variance(rt[static_cast<std::size_t>(i)], rtSquares[static_cast<std::size_t>(i)]);
    if (rhoV > 1e-12)
      check.expectLine(reportLine(report, "F|T", "\n Other Contribution(V(f|t)/V(f)),", label), rho, std::sqrt(rhoV),
                 check.oneTailed(rho, std::sqrt(rhoV)), "other contribution " + label);
  }
  // The phenotype has a real standard error: that of its pseudo-values.
  const double vpSe = std::sqrt(check.variance(sum[0], squares[0]));
  EXPECT_GT(vpSe, 0);
  check.expectLine(reportLine(report, "F|T", "(10): Error Var, ", "(11): Var(Pheno.), "), vp, vpSe, check.oneTailed(vp, vpSe), "phenotype");
  const double ctSe = std::sqrt(check.variance(ct[0], ctSquares[0]));
  check.expectLine(reportLine(report, "F|T", "\n Contribution(1-V(f|t)/V(f)),", "(11): Var(Pheno.), "), 1 - vp / finalMeans, ctSe,
             check.oneTailed(vp / g, ctSe), "phenotypic contribution");
  // The ratio of the totals, A(0) unscaled against B(0): the variance of its
  // pseudo-values brought to it by k = |mean phenotype / ratio|, divided by
  // k^2 when k > 1, else multiplied.
  double startTotal = 0, finalStartTotal = 0;
  for (int i = 1; i <= K; ++i) {
    startTotal += A[static_cast<std::size_t>(i)] / g;
    finalStartTotal += B[static_cast<std::size_t>(i)];
  }
  const double rho0 = startTotal / finalStartTotal;
  const double k = std::fabs((vp / g) / rho0);
  const double rho0V = check.variance(rt[0], rtSquares[0]) * (k > 1 ? 1 / (k * k) : k * k);
  check.expectLine(reportLine(report, "F|T", "\n Other Contribution(V(f|t)/V(f)),", "(11): Var(Pheno.), "), vp / finalMeans,
             std::sqrt(rho0V), check.oneTailed(rho0, std::sqrt(rho0V)), "other phenotypic");
}

TEST(Contrib0C, AComponentTraitIdenticalToTheFinalTraitContributesAll) {
  const EngineRunResult& r = contrastRun();
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  const std::string report = r.report();
  // F|F leaves nothing: its whole phenotype is contributed.
  const std::optional<ReportLine> all = reportLine(report, "F|F", "\n Contribution(1-V(f|t)/V(f)),", "(11): Var(Pheno.), ");
  ASSERT_TRUE(all);
  EXPECT_EQ(all->text, "(11): Var(Pheno.), 1, 0, 1, NS ");
  const std::optional<ReportLine> none = reportLine(report, "F|F", "\n Other Contribution(V(f|t)/V(f)),", "(11): Var(Pheno.), ");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->text, "(11): Var(Pheno.), 0, 0, 1, NS ");
  // The final trait itself has its trait line and fixed effects only.
  const std::size_t final = report.find("\n Diallel Analysis of Trait, F, for Public Users.\n");
  ASSERT_NE(final, std::string::npos);
  const std::string finalPart = "\n Diallel Analysis of Trait, F, for Public Users.\nFixed Effect <1>, ";
  EXPECT_EQ(report.compare(final, finalPart.size(), finalPart), 0) << report.substr(final, 120);
}

TEST(Contrib0C, ContrastInputIsListedAndEchoed) {
  const EngineRunResult& r = contrastRun();
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  EXPECT_NE(r.result.err.find("Seting Contrast Test of Major Effects.\n\n Input Coefficients for Each Variety:\n 1 for the First "
                              "Group, -1 for the Second Group, 0 for Others.\n Variety 1:  Variety 2:  Variety 3:  Variety 4: "),
            std::string::npos)
      << r.result.err;
  const std::string report = r.report();
  EXPECT_NE(report.find("\n Linear Contrasing Test: \n +<1>  +<2>  -<3> \n\n\n\n"), std::string::npos);
  EXPECT_NE(report.find("\n Total Var:\n "), std::string::npos);
  EXPECT_NE(report.find("\n Jac Var:\n "), std::string::npos);
  EXPECT_NE(r.result.err.find("\n\n Total size = 64, Fixed effect = 2, Random factor = 9\n"), std::string::npos);
  EXPECT_NE(r.result.err.find("\nTrait 2 is F|T. \nY1 & Y64 = "), std::string::npos);
  EXPECT_NE(r.result.err.find("Jac 16 / 16:  "), std::string::npos);
}

TEST(Contrib0C, AtEndOfInputTheCoefficientsAreZeroAndTheRunCompletes) {
  const EngineRunResult r("1\n");
  ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
  EXPECT_NE(r.result.err.find("End of input: variety 2 and the varieties after it get the coefficient 0."), std::string::npos)
      << r.result.err;
  const EngineRunResult none("");
  ASSERT_EQ(none.result.exitCode, 0) << none.result.err;
  const std::string report = none.report();
  EXPECT_NE(report.find("\n Linear Contrasing Test: \n\n\n\n\n"), std::string::npos);
  // No variety coefficients: the contrasts that follow them are 0 in every
  // record and every line; the heterosis deltas of the parental lines (D,
  // Dm) stand.
  const ModelFile m = none.folder.model();
  const int T = m.randomTermCount, J = m.columnCount;
  const std::vector<float> predictions = none.folder.floats("MATPRE.CON");
  const std::size_t length = static_cast<std::size_t>(J + T + 1);
  float pairContrasts = 0;
  for (std::size_t record = 0; record < predictions.size() / length; ++record)
    for (int k = 1; k <= T; ++k) {
      const float z = predictions[record * length + static_cast<std::size_t>(J + k)];
      if (k == 2 || k == 4)
        pairContrasts = std::max(pairContrasts, std::fabs(z));
      else
        EXPECT_EQ(z, 0.0f) << "term " << k << ", record " << record;
    }
  EXPECT_GT(pairContrasts, 0.0f);
  const std::string zero = "Linear Contrast/SE,   0, 0, 1, NS \n";
  std::size_t lines = 0;
  for (std::size_t at = report.find("Linear Contrast/SE,"); at != std::string::npos; at = report.find("Linear Contrast/SE,", at + 1), ++lines)
    EXPECT_EQ(report.compare(at, zero.size(), zero), 0) << report.substr(at, 40);
  EXPECT_GT(lines, 0u);
}

TEST(Contrib0C, ReportsMatchTheGoldenFilesInBothLanguages) {
  // The golden files hold the bytes of the dense n x n path; the path
  // agreement test holds the level space to the dense path on this fixture.
  const marl::test::ScopedEnvironment dense("MARL_DENSE", "1");
  for (const char* language : {"E", "C"}) {
    const EngineRunResult r(kContrastInput, language);
    ASSERT_EQ(r.result.exitCode, 0) << r.result.err;
    const std::string golden = kGolden + "contrib0C" + (language[0] == 'E' ? "" : "_zh") + ".VAR";
    const std::string report = test::comparableReport(r.report(), r.folder.dir.path());
    if (std::getenv("MARL_WRITE_GOLDEN")) test::writeFile(golden, report);
    EXPECT_EQ(report, test::readFile(golden)) << language;
  }
}

TEST(Contrib0C, RefusesBadRunsWithAMessage) {
  struct Case {
    const char* what;
    std::function<void(RunFolder&, AasChainArguments&, std::string&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"ten arguments", [](RunFolder&, AasChainArguments&, std::string&) {}, "Input argument error.\n"},
      {"no data file", [](RunFolder& f, AasChainArguments& a, std::string&) { a.analysedPath = f.dir.file("no.pfd"); },
       "Can't Open This Data File. Quit Analysis! "},
      {"no model file", [](RunFolder& f, AasChainArguments&, std::string&) { std::filesystem::remove(f.dir.file("d.MAT")); },
       "Can't Open *.mat File. Quit Analysis! "},
      {"group size 0", [](RunFolder&, AasChainArguments& a, std::string&) { a.groupSize = 0; },
       "The jackknife group size must be at least 1"},
      {"a coefficient that is not a number", [](RunFolder&, AasChainArguments&, std::string& input) { input = "1\nx\n"; },
       "The answer \"x\" is not a number. Quit Analysis! \n"},
      {"a scratch file not created",
       [](RunFolder& f, AasChainArguments&, std::string&) { std::filesystem::create_directory(f.exec + "/MATPRE.CON"); },
       "Can't Open File For MATPRE.CON. Quit Analysis! "},
      {"data without trait columns: the simulation count is asked, and there is nothing to simulate from",
       [](RunFolder& f, AasChainArguments&, std::string& input) {
         test::writeFile(f.data, test::dataText(fixture().plots, {}, {}));
         input = "3\n";
       },
       "\n\n Number of Iterations for Simulation =\nThe data file"},
      {"no simulation count",
       [](RunFolder& f, AasChainArguments&, std::string& input) {
         test::writeFile(f.data, test::dataText(fixture().plots, {}, {}));
         input = "";
       },
       "Number of Iterations for Simulation =\nNo answer on standard input. Quit Analysis! \n"},
      {"a final trait that does not vary",
       [](RunFolder& f, AasChainArguments&, std::string&) {
         std::vector<std::vector<double>> traits = fixture().traits;
         std::fill(traits[0].begin(), traits[0].end(), 3.0);
         test::writeFile(f.data, test::dataText(fixture().plots, fixture().titles, traits));
       },
       "The first trait of"},
  };
  const std::string earlier = "the report of an earlier good run\n";
  for (const Case& c : cases) {
    RunFolder f(fixture().data, fixture().model);
    test::writeFile(f.dir.file("dC.VAR"), earlier);
    AasChainArguments a = f.arguments("E", kGroupSize, 0, 0);
    std::string input = kContrastInput;
    c.change(f, a, input);
    std::vector<std::string> argv = test::chainCommand(test::modelExecProgram("contrib0C"), a);
    const bool tooFew = std::string(c.message) == "Input argument error.\n";
    if (tooFew) argv.pop_back();
    test::ProcessOptions options;
    options.workingDirectory = f.exec;
    options.input = input;
    const test::ProcessResult r = test::runProcess(argv, options);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    EXPECT_EQ(test::readFile(f.dir.file("dC.VAR")), earlier) << c.what;
    if (tooFew) {
      EXPECT_EQ(r.err, c.message);
      EXPECT_TRUE(std::filesystem::is_empty(f.exec));
    }
  }
}

}  // namespace
}  // namespace marl
