// vcomp0C and vcomp0R as processes on seed-dialect model files written in
// the test: the estimate records against the dense MINQUE with covariance
// components V = Z_A Z_B' + Z_B Z_A' and the engines' zero and clamping
// rules, the report's component lines recomputed from those records, the
// files each engine leaves, and the reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::Plot;
using test::RunFolder;
using test::SeedData;
using test::seedData;

const std::string kGolden = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";
constexpr int kGroupSize = 4;

// Four parents, every cross and its reciprocal and the selfs, two blocks in
// each of two environments (64 records).
std::vector<Plot> twoEnvironments() { return test::diallelPlots(test::fullDiallel(4), {2, 2}); }
std::vector<Plot> oneEnvironment() { return test::diallelPlots(test::fullDiallel(4), {3}); }

// The covariance components of the seed models (model code 0): (A, Am) and
// (D, Dm), with two or more environments also (AE, AmE) and (DE, DmE).
std::vector<test::TermPairing> pairings(const ModelFile& m) {
  if (m.environmentCount == 1) return {{1, 3}, {2, 4}};
  return {{1, 3}, {2, 4}, {5, 7}, {6, 8}};
}

// The engines' rules on one sample's estimates: (vcomp0R) negative
// variances 0, covariances 0 where a paired variance is exactly 0, an error
// of exactly 0 replaced by a twentieth of the sum.
std::vector<double> withRules(std::vector<double> theta, int T, const std::vector<test::TermPairing>& pairs, bool clamp) {
  if (clamp)
    for (int k = 0; k < T; ++k) theta[static_cast<std::size_t>(k)] = std::max(0.0, theta[static_cast<std::size_t>(k)]);
  double before = 0;
  for (const double v : theta) before += v;
  for (std::size_t j = 0; j < pairs.size(); ++j)
    if (theta[static_cast<std::size_t>(pairs[j].a - 1)] == 0 || theta[static_cast<std::size_t>(pairs[j].b - 1)] == 0)
      theta[static_cast<std::size_t>(T) + j] = 0;
  if (theta.back() == 0) {
    double after = 0;
    for (const double v : theta) after += v;
    theta.back() = (clamp ? after : before) / 20;
  }
  return theta;
}

// Every stored estimate record against the dense reference; returns the
// stored estimates by sample and trait: [s][t - 1][i - 1].
std::vector<std::vector<std::vector<double>>> expectEstimates(const RunFolder& f, const SeedData& s,
                                                             const std::vector<std::vector<int>>& samples, bool cell,
                                                             bool clamp, const std::vector<test::TermPairing>& pairs) {
  const ModelFile m = f.model();
  const int T = m.randomTermCount;
  const int d = T + static_cast<int>(pairs.size()) + 1;
  const int traits = static_cast<int>(s.traits.size());
  const int g = static_cast<int>(samples.size()) - 1;
  const std::vector<float> stored = f.floats(cell ? "MATKVX.var" : "MATRIX.VAR");
  EXPECT_EQ(stored.size(), static_cast<std::size_t>((g + 1) * traits * (d + 1)));
  std::vector<std::vector<std::vector<double>>> out(static_cast<std::size_t>(g + 1));
  if (stored.size() != static_cast<std::size_t>((g + 1) * traits * (d + 1))) return out;
  for (int smp = 0; smp <= g; ++smp) {
    const test::MinqueReference sample(m, samples[static_cast<std::size_t>(smp)], pairs, {.absolute = 1e-6, .relative = 0});
    for (int t = 1; t <= traits; ++t) {
      const std::vector<double> theta = withRules(sample.theta(s.traits[static_cast<std::size_t>(t - 1)]), T, pairs, clamp);
      const int record = cell ? smp * traits + t - 1 : (t - 1) * (g + 1) + smp;
      const std::size_t at = static_cast<std::size_t>(record * (d + 1));
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      EXPECT_EQ(stored[at], 0.0f);
      std::vector<double> values;
      for (int i = 1; i <= d; ++i) {
        const float v = stored[at + static_cast<std::size_t>(i)];
        values.push_back(v);
        if (clamp && i <= T && theta[static_cast<std::size_t>(i - 1)] == 0) {
          EXPECT_EQ(v, 0.0f) << "a negative variance is stored as 0: trait " << t << ", sample " << smp << ", term " << i;
        } else {
          EXPECT_NEAR(v, theta[static_cast<std::size_t>(i - 1)], 2e-3 * largest)
              << "trait " << t << ", sample " << smp << ", component " << i;
        }
      }
      out[static_cast<std::size_t>(smp)].push_back(values);
    }
  }
  return out;
}

std::vector<std::vector<int>> cellSamples(int n, int g) {
  std::vector<std::vector<int>> samples;
  for (int j = 0; j <= g; ++j) samples.push_back(test::keptRecords(n, kGroupSize, j));
  return samples;
}

// Printed estimate, standard error and P-value of one component line.
struct Line {
  double estimate = 0, se = 0, p = 0;
};

// The component line `label` (" A Var", " A.Am Cov", "Error Var") of trait
// t's section.
std::optional<Line> componentLine(const std::string& report, int trait, const std::string& label) {
  const std::size_t section = report.find("\nGenetic Analysis of " + std::to_string(trait) + " Trait, ");
  if (section == std::string::npos) return {};
  const std::size_t at = report.find("\n" + label + ", ", section);
  const std::size_t end = report.find("Var(Phenotype)", section);
  if (at == std::string::npos || at > end) return {};
  Line line;
  if (std::sscanf(report.c_str() + at + label.size() + 3, "%lf, %lf, %lf", &line.estimate, &line.se, &line.p) != 3) return {};
  return line;
}

// The component lines of trait t recomputed from the stored estimates
// (the jackknife of the engines written from its definition): start
// B = g c theta, pseudo-values B - df c theta_s, the engines' zero and
// clamping rules, the estimate B / g, the standard error of the
// pseudo-values scaled by estimate / mean, one-tailed P for the variances
// (0.5 untested), two-tailed for the covariances.
void expectComponentLines(const std::string& report, int t, const std::vector<std::vector<std::vector<double>>>& theta,
                          const std::vector<std::string>& labels, const std::vector<double>& c, int T,
                          const std::vector<test::TermPairing>& pairs, bool clamp) {
  const int g = static_cast<int>(theta.size()) - 1;
  const int df = g - 1;
  const int d = static_cast<int>(c.size());
  const auto value = [&](int s, int i) { return theta[static_cast<std::size_t>(s)][static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(i - 1)]; };
  const auto isCovariance = [&](int i) { return i > T && i < d; };
  const auto pairOf = [&](int i) { return pairs[static_cast<std::size_t>(i - T - 1)]; };
  std::vector<double> estimate(static_cast<std::size_t>(d) + 1);
  for (int i = 1; i <= d; ++i) {
    double start = g * c[static_cast<std::size_t>(i - 1)] * value(0, i);
    if (clamp && !isCovariance(i)) start = std::max(0.0, start);
    double sum = 0, squares = 0;
    for (int s = 1; s <= g; ++s) {
      double b = start - df * c[static_cast<std::size_t>(i - 1)] * value(s, i);
      if (clamp && !isCovariance(i)) b = std::max(0.0, b);
      if (isCovariance(i) && (value(s, pairOf(i).a) == 0 || value(s, pairOf(i).b) == 0)) b = 0;
      sum += b;
      squares += b * b;
    }
    double e = start / g;
    bool tested = true;
    if (i <= T && e < 0) e = 0, tested = false;
    if (isCovariance(i) && (estimate[static_cast<std::size_t>(pairOf(i).a)] == 0 || estimate[static_cast<std::size_t>(pairOf(i).b)] == 0))
      e = 0, tested = false;
    estimate[static_cast<std::size_t>(i)] = e;
    if (c[static_cast<std::size_t>(i - 1)] == 0) continue;
    const double m = sum / g;
    const double variance = (squares - sum * sum / g) / (g * df);
    const double se = tested && m != 0 && variance > 0 ? std::fabs(e / m) * std::sqrt(variance) : 0;
    double p = isCovariance(i) ? 1.0 : 0.5;
    if (se > 0) {
      const double twoSided = test::twoSidedStudent(std::fabs(e) / se, df);
      p = isCovariance(i) ? twoSided : (e > 0 ? twoSided / 2 : 1 - twoSided / 2);
    }
    const std::optional<Line> line = componentLine(report, t, labels[static_cast<std::size_t>(i - 1)]);
    ASSERT_TRUE(line) << labels[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(line->estimate, e, 1e-4 * std::fabs(e) + 1e-5) << labels[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(line->se, se, 2e-3 * se + 1e-5) << labels[static_cast<std::size_t>(i - 1)];
    EXPECT_NEAR(line->p, p, 0.01 * p + 2e-4) << labels[static_cast<std::size_t>(i - 1)];
    EXPECT_LE(line->p, 1.0) << labels[static_cast<std::size_t>(i - 1)];
  }
}

// Components of the two-environment seed model with covariances: the terms
// A D Am Dm AE DE AmE DmE Blk, the covariances, the error; coefficients worked
// from the rules: Am 2 (model code 0); A, D 2 and 0.375 (L1 = L3); AE, DE
// likewise; AmE 2 (L1 = L3); Blk 0 (trailing term); covariances 2 and 0.5.
const std::vector<std::string> kTwoEnvironmentLabels = {" A Var",  " D Var",  " Am Var", " Dm Var",     " AE Var",
                                                         " DE Var", " AmE Var", " DmE Var", " Blk Var",   " A.Am Cov",
                                                         " D.Dm Cov", " AE.AmE Cov", " DE.DmE Cov", "Error Var"};
const std::vector<double> kTwoEnvironmentCoefficients = {2, 0.375, 2, 1, 2, 0.375, 2, 1, 0, 2, 0.5, 2, 0.5, 1};

TEST(Vcomp0C, CovarianceComponentsAgreeWithTheDenseMinqueAndTheReportFollows) {
  const SeedData s = seedData(twoEnvironments());
  RunFolder f(s.data, s.model);
  const test::ProcessResult r = f.run("vcomp0C", f.arguments("E", kGroupSize, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  const int g = m.recordCount / kGroupSize;
  const auto theta = expectEstimates(f, s, cellSamples(m.recordCount, g), true, false, pairings(m));
  const std::string report = f.report();
  EXPECT_NE(report.find(" \n Traits =, 2\n Variance components = , 14\n Degree of freedom = , 15\n"), std::string::npos);
  for (int t = 1; t <= 2; ++t)
    expectComponentLines(report, t, theta, kTwoEnvironmentLabels, kTwoEnvironmentCoefficients, 9, pairings(m), false);
  // The maternal covariance of Seed is negative: its two-tailed P is the
  // Student probability of |t|, at most 1.
  const std::optional<Line> maternal = componentLine(report, 1, " A.Am Cov");
  ASSERT_TRUE(maternal);
  EXPECT_LT(maternal->estimate, 0);

  EXPECT_NE(r.err.find("Trait 1 is Seed: Y1= "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Jac 16 / 16\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n Trait File has been oppened ! \n\n Trait File has been oppened ! \n"), std::string::npos);
  EXPECT_NE(r.err.find("\n Time Used (Hour) = "), std::string::npos);
  for (const char* gone : {"MATRIX.UQ2", "MATRIX.UQ3", "MATKVX.pre"}) EXPECT_FALSE(test::fileExists(f.exec + "/" + gone)) << gone;
  EXPECT_TRUE(test::fileExists(f.exec + "/MATKVX.var"));
}

TEST(Vcomp0C, OneEnvironmentPairsTermsOneAndTwoWithTheirMaternalTerms) {
  const SeedData s = seedData(oneEnvironment());
  RunFolder f(s.data, s.model);
  const test::ProcessResult r = f.run("vcomp0C", f.arguments("E", kGroupSize, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  ASSERT_EQ(m.randomTermCount, 5);
  const int g = m.recordCount / kGroupSize;
  const auto theta = expectEstimates(f, s, cellSamples(m.recordCount, g), true, false, {{1, 3}, {2, 4}});
  const std::string report = f.report();
  EXPECT_NE(report.find(" Variance components = , 8\n"), std::string::npos);
  expectComponentLines(report, 1, theta, {" A Var", " D Var", " Am Var", " Dm Var", " Blk Var", " A.Am Cov", " D.Dm Cov", "Error Var"},
                       {2, 0.375, 2, 1, 0, 2, 0.5, 1}, 5, {{1, 3}, {2, 4}}, false);
  // One environment: general heritabilities only, none of the block term.
  EXPECT_NE(report.find("General Heritability N(A), "), std::string::npos);
  EXPECT_NE(report.find("General Heritability B(A+D), "), std::string::npos);
  EXPECT_EQ(report.find("Interaction Heritability"), std::string::npos);
  EXPECT_EQ(report.find("Blk)"), std::string::npos);
  EXPECT_EQ(report.find("Random Effect is Blk"), std::string::npos);
}

TEST(Vcomp0C, WithoutTheCovarianceArgumentOnlyVariancesAreEstimated) {
  const SeedData s = seedData(oneEnvironment());
  RunFolder f(s.data, s.model);
  const test::ProcessResult r = f.run("vcomp0C", f.arguments("E", kGroupSize, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  expectEstimates(f, s, cellSamples(m.recordCount, m.recordCount / kGroupSize), true, false, {});
  const std::string report = f.report();
  EXPECT_NE(report.find(" Variance components = , 6\n"), std::string::npos);
  EXPECT_EQ(report.find(" Cov, "), std::string::npos);
}

TEST(Vcomp0R, NegativeVariancesAreStoredAsZeroAndTheReportFollows) {
  const SeedData s = seedData(twoEnvironments());
  RunFolder f(s.data, s.model);
  const test::ProcessResult r = f.run("vcomp0R", f.arguments("E", kGroupSize, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  const auto theta = expectEstimates(f, s, test::blockSamples(m), false, true, pairings(m));
  // The fixture has negative variance estimates (Weight has no maternal effects).
  int zeros = 0;
  for (const auto& sample : theta)
    for (const auto& trait : sample)
      for (int k = 0; k < 9; ++k) zeros += trait[static_cast<std::size_t>(k)] == 0 ? 1 : 0;
  EXPECT_GT(zeros, 0);
  const std::string report = f.report();
  EXPECT_NE(report.find(" Degree of freedom = , 3\n"), std::string::npos);
  for (int t = 1; t <= 2; ++t)
    expectComponentLines(report, t, theta, kTwoEnvironmentLabels, kTwoEnvironmentCoefficients, 9, pairings(m), true);

  EXPECT_NE(r.out.find("\n\n Total size = 64, Fixed effect = 2, Random factor = 9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("\nUl = 64,  Uv = 1\n\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Jac for locations 1 and blocks 1\n"), std::string::npos);
  EXPECT_NE(r.err.find("Trait 2 is Weight:  Y1="), std::string::npos);
  for (const char* kept : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5", "MATRIX.VAR"})
    EXPECT_TRUE(test::fileExists(f.exec + "/" + kept)) << kept;
}

TEST(Vcomp0, ReportsMatchTheGoldenFilesInBothLanguages) {
  // The golden files hold the bytes of the dense n x n path; the path
  // agreement test holds the level space to the dense path on this fixture.
  const marl::test::ScopedEnvironment dense("MARL_DENSE", "1");
  const SeedData s = seedData(twoEnvironments());
  for (const char* program : {"vcomp0C", "vcomp0R"})
    for (const char* language : {"E", "C"}) {
      RunFolder f(s.data, s.model);
      const test::ProcessResult r = f.run(program, f.arguments(language, kGroupSize, 1));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string golden = kGolden + program + "_seed" + (language[0] == 'E' ? "" : "_zh") + ".VAR";
      if (std::getenv("MARL_WRITE_GOLDEN")) test::writeFile(golden, test::comparableReport(f.report(), f.dir.path()));
      EXPECT_EQ(test::comparableReport(f.report(), f.dir.path()), test::readFile(golden)) << program << " " << language;
    }
}

}  // namespace
}  // namespace marl
