// hetero0R and hetero0C as processes on seed-dialect model files written in
// the test: the estimate records, the component, phenotype, genetic advance,
// predictor and heterosis lines against a dense double-precision MINQUE and
// a jackknife written here from the definitions; the reuse of the scratch
// files of the chain; the cell groups; the errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <memory>

#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::Plot;
using test::RunFolder;
using test::expectClose;
using test::kPrinted;
using test::numbersAfter;
using test::SeedData;
using test::seedData;

// Four parents, selfs and reciprocal crosses, two blocks in each of two
// environments (64 records).
std::vector<Plot> twoEnvironments() { return test::diallelPlots(test::fullDiallel(4), {2, 2}); }

// ---- the reference: dense MINQUE and the jackknife of the definitions ----

// The seed model of the fixture: A D Am Dm AE DE AmE DmE Blk, the
// covariances (A, Am), (D, Dm), (AE, AmE), (DE, DmE), the error. Weights
// worked from the rules: A 2, D 0.375 (L1 = L3), Am 2 (model code 0), Dm 1,
// the same for the interactions, Blk 0 (trailing term), covariances 2, 0.5.
constexpr int kTerms = 9, kGenetic = 8, kComponents = 14;
const std::vector<test::TermPairing> kPairs = {{1, 3}, {2, 4}, {5, 7}, {6, 8}};
const std::vector<double> kWeights = {2, 0.375, 2, 1, 2, 0.375, 2, 1, 0, 2, 0.5, 2, 0.5, 1};
const std::vector<std::string> kNames = {"A", "D", "Am", "Dm", "AE", "DE", "AmE", "DmE", "Blk", "A.Am", "D.Dm", "AE.AmE", "DE.DmE", "Error"};

// One sample's estimates (components 1..d at index i - 1, the engine's
// rules applied), LUP effects z'Qy of every column of the genetic terms, and
// the trait mean.
struct SampleEstimate {
  std::vector<double> theta;
  std::vector<double> effects;  // column c at c - 1
  double mean = 0;
};

SampleEstimate estimateSample(const ModelFile& m, const std::vector<int>& kept, const std::vector<double>& y, bool clamp) {
  const test::MinqueReference ref(m, kept, kPairs, {.absolute = 1e-8, .relative = 0});
  SampleEstimate e;
  e.theta = ref.theta(y);
  if (clamp)
    for (int k = 0; k < kTerms; ++k) e.theta[static_cast<std::size_t>(k)] = std::max(0.0, e.theta[static_cast<std::size_t>(k)]);
  for (std::size_t j = 0; j < kPairs.size(); ++j)
    if (e.theta[static_cast<std::size_t>(kPairs[j].a - 1)] == 0 || e.theta[static_cast<std::size_t>(kPairs[j].b - 1)] == 0)
      e.theta[kTerms + j] = 0;
  const test::Dense qy = ref.q() * ref.sampleColumn(y);
  for (int t = 1; t <= kGenetic; ++t) {
    const test::Dense z = ref.termColumns(t);
    for (int l = 1; l <= m.levels(t); ++l) {
      double sum = 0;
      for (int i = 1; i <= z.rows(); ++i) sum += z(i, l) * qy(i, 1);
      e.effects.push_back(sum);
    }
  }
  const test::Dense ys = ref.sampleColumn(y);
  for (int i = 1; i <= ys.rows(); ++i) e.mean += ys(i, 1) / ys.rows();
  return e;
}

// The heterosis cells of one cross of the fixture (model code 0, one
// parental group of terms A, D, the maternal group Am, Dm) in the report's
// order: G (Total, P1, M), Hm, reciprocal Hm, Hf (Total, P1, M, Num of Gen.),
// reciprocal Hf. at(t, level) gives the effect of a term's level.
template <class At>
std::vector<double> crossCells(const At& at, int a, int b, int m, double f) {
  const double hm = (at(2, m) - (at(2, a) + at(2, b)) / 2) * f / 2;
  const double delta = ((at(1, a) - at(1, b)) + (at(2, a) - at(2, b)) / 2) * f;
  const double g = at(1, a) + at(1, b) + (at(2, a) + at(2, b)) / 4 + at(2, m) / 2;
  const double gm = at(3, a) + at(3, b) + at(4, m);
  const double hmm = (at(4, m) - (at(4, a) + at(4, b)) / 2) * f;
  const double deltaM = ((at(4, a) - at(4, b)) / 2 + (at(3, a) - at(3, b))) * f;
  const double x = hm + hmm, z = delta + deltaM;
  const double generations = x > 0 && z > -0.05 ? std::log2(x / (z + 0.05)) + 2 : 0;
  return {g + gm, g, gm, x, hm, hmm, x, hm, hmm, x - z, hm - delta, hmm - deltaM, generations, x + z, hm + delta, hmm + deltaM, 0};
}

struct Jackknife {
  double sum = 0, squares = 0;
  void add(double v) { sum += v, squares += v * v; }
  double se(int g) const {
    const double v = (squares - sum * sum / g) / (g * (g - 1.0));
    return v > 0 ? std::sqrt(v) : 0;
  }
};

// The reference report numbers of one trait.
struct Expected {
  std::vector<double> shown, componentSe;  // components 1..d at i - 1
  double phenotype = 0, phenotypeSe = 0;
  std::vector<double> advance, advanceSe;  // genetic terms
  double mean = 0;
  std::vector<std::vector<double>> cells, cellSe;  // per cross: the general crosses, then those of environments 1 and 2
};

const std::vector<std::pair<int, int>> kCrosses = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// The effect that the heterosis of cross x (0..11: environment 1, then 2;
// -1: the general cross x) reads for term t (1..4: A, D, Am, Dm) at a level
// (1..4 the parents, 5..10 the entries of term 2): the general terms as they
// are; in environment e the interaction terms AE, DE, AmE, DmE, parents'
// levels (e - 1) 4 + parent of AE and AmE, entries (e - 1) 10 + entry of DE
// and DmE.
template <class Effect>
auto crossEffects(const Effect& effect, int environment) {
  return [effect, environment](int t, int level) {
    if (environment == 0) return effect(t, level);
    return effect(t + 4, (environment - 1) * (t % 2 ? 4 : 10) + level);
  };
}

// Part of the definitions: pseudo-values S x full - df x sample for the
// components (variances and error clamped at 0, a covariance 0 in the
// phenotype and advance when a paired pseudo-value is 0), the phenotype,
// genetic advance (A, Am, AE, AmE) and heritability (the others) with the
// covariances added alternately in advance and heritability form, the
// effects (0 for a term without variance) and the heterosis of every cross.
Expected expected(const ModelFile& m, const std::vector<SampleEstimate>& samples, bool clamp) {
  const int S = static_cast<int>(samples.size()) - 1, df = S - 1;
  const int d = kComponents;
  const SampleEstimate& full = samples[0];
  std::vector<double> start(static_cast<std::size_t>(d));
  for (int k = 0; k < d; ++k) {
    start[static_cast<std::size_t>(k)] = S * kWeights[static_cast<std::size_t>(k)] * full.theta[static_cast<std::size_t>(k)];
    const bool covariance = k >= kTerms && k < d - 1;
    if (clamp && !covariance) start[static_cast<std::size_t>(k)] = std::max(0.0, start[static_cast<std::size_t>(k)]);
  }
  // Advance (true) or heritability of the genetic terms: L(j + 1) < L(j) or j = g.
  const std::vector<bool> advanceForm = {true, false, true, false, true, false, true, false};
  const auto advanceOf = [&](const std::vector<double>& v, double P, double f) {
    std::vector<double> b(kGenetic);
    for (int j = 0; j < kGenetic; ++j)
      b[static_cast<std::size_t>(j)] = advanceForm[static_cast<std::size_t>(j)] ? v[static_cast<std::size_t>(j)] / std::sqrt(P) * 206 * f
                                                                               : (v[static_cast<std::size_t>(j - 1)] + v[static_cast<std::size_t>(j)]) / P;
    for (std::size_t p = 0; p < kPairs.size(); ++p) {
      const double c = v[kTerms + p];
      const double share = p % 2 == 0 ? c / std::sqrt(P) * 206 * f : c / P;
      b[static_cast<std::size_t>(kPairs[p].a - 1)] += share;
      b[static_cast<std::size_t>(kPairs[p].b - 1)] += share;
    }
    return b;
  };
  const auto column = [&](int t, int level) { return m.firstColumn(t) + level - 1; };

  // The general crosses, then those of each environment.
  const std::size_t crossCount = 3 * kCrosses.size();
  const auto environmentOf = [&](std::size_t x) { return static_cast<int>(x / kCrosses.size()); };
  const auto crossOf = [&](std::size_t x) { return kCrosses[x % kCrosses.size()]; };
  const auto entryOf = [&](std::size_t x) { return 5 + static_cast<int>(x % kCrosses.size()); };
  std::vector<Jackknife> component(static_cast<std::size_t>(d)), advance(kGenetic), cells(crossCount * 17);
  Jackknife phenotype;
  double meanSum = 0;
  for (int s = 1; s <= S; ++s) {
    const SampleEstimate& e = samples[static_cast<std::size_t>(s)];
    std::vector<double> pi(static_cast<std::size_t>(d));
    for (int k = 0; k < d; ++k) {
      const bool covariance = k >= kTerms && k < d - 1;
      double v = start[static_cast<std::size_t>(k)] - df * kWeights[static_cast<std::size_t>(k)] * e.theta[static_cast<std::size_t>(k)];
      if (!covariance) v = std::max(0.0, v);
      component[static_cast<std::size_t>(k)].add(v);
      pi[static_cast<std::size_t>(k)] = v;
    }
    double P = 0;
    for (int k = 0; k < d; ++k) {
      const bool covariance = k >= kTerms && k < d - 1;
      if (covariance) {
        const test::TermPairing& pair = kPairs[static_cast<std::size_t>(k - kTerms)];
        if (pi[static_cast<std::size_t>(pair.a - 1)] == 0 || pi[static_cast<std::size_t>(pair.b - 1)] == 0) pi[static_cast<std::size_t>(k)] = 0;
      }
      P += (covariance ? 2 : 1) * pi[static_cast<std::size_t>(k)];
    }
    phenotype.add(P);
    const double f = 1 / e.mean;
    if (P > 0) {
      const std::vector<double> b = advanceOf(pi, P, f);
      for (int j = 0; j < kGenetic; ++j) advance[static_cast<std::size_t>(j)].add(b[static_cast<std::size_t>(j)]);
    }
    meanSum += S * full.mean - df * e.mean;
    const auto rho = [&](int t, int level) {
      if (pi[static_cast<std::size_t>(t - 1)] <= 0) return 0.0;
      const std::size_t c = static_cast<std::size_t>(column(t, level) - 1);
      return S * full.effects[c] - df * e.effects[c];
    };
    for (std::size_t x = 0; x < crossCount; ++x) {
      const std::vector<double> v = crossCells(crossEffects(rho, environmentOf(x)), crossOf(x).first, crossOf(x).second, entryOf(x), f);
      for (std::size_t c = 0; c < v.size(); ++c) cells[x * 17 + c].add(v[c]);
    }
  }

  Expected out;
  out.mean = meanSum / S;
  for (int k = 0; k < d; ++k) {
    double shown = start[static_cast<std::size_t>(k)] / S;
    const bool covariance = k >= kTerms && k < d - 1;
    bool tested = true;
    if (k < kTerms && shown < 0) shown = 0, tested = false;
    if (covariance) {
      const test::TermPairing& pair = kPairs[static_cast<std::size_t>(k - kTerms)];
      if (out.shown[static_cast<std::size_t>(pair.a - 1)] == 0 || out.shown[static_cast<std::size_t>(pair.b - 1)] == 0) shown = 0, tested = false;
    }
    out.shown.push_back(shown);
    const Jackknife& j = component[static_cast<std::size_t>(k)];
    const double mean = j.sum / S;
    double se = tested && mean != 0 ? std::fabs(shown / mean) * j.se(S) : 0;
    if (se <= 0) se = std::fabs(shown) * 1e-6;
    out.componentSe.push_back(se);
    if (kWeights[static_cast<std::size_t>(k)] != 0) out.phenotype += (covariance ? 2 : 1) * shown;
  }
  out.phenotypeSe = phenotype.se(S);
  out.advance = advanceOf(out.shown, out.phenotype, 1 / out.mean);
  for (const Jackknife& j : advance) out.advanceSe.push_back(j.se(S));
  const auto shownEffect = [&](int t, int level) {
    return out.shown[static_cast<std::size_t>(t - 1)] > 0 ? full.effects[static_cast<std::size_t>(column(t, level) - 1)] : 0.0;
  };
  for (std::size_t x = 0; x < crossCount; ++x) {
    out.cells.push_back(crossCells(crossEffects(shownEffect, environmentOf(x)), crossOf(x).first, crossOf(x).second, entryOf(x), 1 / out.mean));
    std::vector<double> se;
    for (std::size_t c = 0; c < 17; ++c) se.push_back(cells[x * 17 + c].se(S));
    out.cellSe.push_back(se);
  }
  return out;
}

// ---- reading the report ----

// The section of trait t.
std::string section(const std::string& report, int t) {
  const std::size_t at = report.find("\nGenetic Analysis of " + std::to_string(t) + " Trait, ");
  if (at == std::string::npos) return {};
  const std::size_t end = report.find("\nGenetic Analysis of " + std::to_string(t + 1) + " Trait, ", at);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}


void expectReportFollowsReference(const std::string& text, const Expected& e) {
  ASSERT_FALSE(text.empty());
  for (int k = 1; k <= kComponents; ++k) {
    if (kWeights[static_cast<std::size_t>(k - 1)] == 0) {
      EXPECT_EQ(text.find("\n" + kNames[static_cast<std::size_t>(k - 1)] + " Var, "), std::string::npos) << "a weight of 0 has no line";
      continue;
    }
    const bool covariance = k > kTerms && k < kComponents;
    const std::string label = k == kComponents ? "\nError Var, " : "\n" + kNames[static_cast<std::size_t>(k - 1)] + (covariance ? " Cov, " : " Var, ");
    const std::vector<double> line = numbersAfter(text, label);
    ASSERT_GE(line.size(), 3u) << label;
    const double value = e.shown[static_cast<std::size_t>(k - 1)];
    expectClose(line[0], value, kPrinted, value, label + "estimate");
    expectClose(line[1], e.componentSe[static_cast<std::size_t>(k - 1)], kPrinted,
                e.componentSe[static_cast<std::size_t>(k - 1)], label + "S.E.");
  }
  const std::vector<double> phenotype = numbersAfter(text, "Var(Phenotype), ");
  ASSERT_GE(phenotype.size(), 2u);
  expectClose(phenotype[0], e.phenotype, kPrinted, e.phenotype, "Vp");
  expectClose(phenotype[1], e.phenotypeSe, kPrinted, e.phenotypeSe, "Vp S.E.");
  const std::vector<std::string> advanceLabels = {
      "General Genetic Advance(A), ",      "General Heritability B(A+D), ",      "General Genetic Advance(Am), ",
      "General Heritability B(Am+Dm), ",  "Interaction Genetic Advance(AE), ", "Interaction Heritability B(AE+DE), ",
      "Interaction Genetic Advance(AmE), ", "Interaction Heritability B(AmE+DmE), "};
  for (int j = 0; j < kGenetic; ++j) {
    const std::vector<double> line = numbersAfter(text, advanceLabels[static_cast<std::size_t>(j)]);
    ASSERT_GE(line.size(), 2u) << advanceLabels[static_cast<std::size_t>(j)];
    expectClose(line[0], e.advance[static_cast<std::size_t>(j)], kPrinted, e.advance[static_cast<std::size_t>(j)],
                advanceLabels[static_cast<std::size_t>(j)]);
    expectClose(line[1], e.advanceSe[static_cast<std::size_t>(j)], kPrinted, e.advanceSe[static_cast<std::size_t>(j)],
                advanceLabels[static_cast<std::size_t>(j)] + "S.E.");
  }
  const std::size_t heterosis = text.find("\n Heterosis Analysis of Trait, ");
  ASSERT_NE(heterosis, std::string::npos);
  const std::vector<double> mean = numbersAfter(text, "with total mean =, ", heterosis);
  ASSERT_EQ(mean.size(), 1u);
  expectClose(mean[0], e.mean, kPrinted, e.mean, "mean");
  // G, Hm, Hf tables: the cells of each cross row and its reciprocal row.
  std::size_t gTable = text.find(" G(Total), S.E., P-value, Signif., G(P1), S.E., P-value, Signif., G(M), S.E., P-value, Signif.,\n", heterosis);
  std::size_t hmTable = text.find(" Hm(Total), S.E., P-value, Signif., Hm(P1), S.E., P-value, Signif., Hm(M), S.E., P-value, Signif.,\n", heterosis);
  std::size_t hfTable = text.find(" Hf(Total), S.E., P-value, Signif., Hf(P1), S.E., P-value, Signif., Hf(M), S.E., P-value, Signif., Num of Gen., S.E., P-value, Signif.\n", heterosis);
  ASSERT_NE(gTable, std::string::npos);
  ASSERT_NE(hmTable, std::string::npos);
  ASSERT_NE(hfTable, std::string::npos);
  const std::size_t interaction = text.find("\n Interaction Heterosis Analysis of Trait, ", hfTable);
  ASSERT_NE(interaction, std::string::npos);
  const std::size_t geTable = text.find(" GE(Total), S.E., P-value, Signif., GE(P1), S.E., P-value, Signif., GE(M), S.E., P-value, Signif.,\n", interaction);
  const std::size_t hmeTable = text.find(" HmE(Total), S.E., P-value, Signif., HmE(P1), S.E., P-value, Signif., HmE(M), S.E., P-value, Signif.,\n", interaction);
  const std::size_t hfeTable = text.find(" HfE(Total), S.E., P-value, Signif., HfE(P1), S.E., P-value, Signif., HfE(M), S.E., P-value, Signif., Num of Gen., S.E., P-value, Signif.\n", interaction);
  ASSERT_NE(geTable, std::string::npos);
  ASSERT_NE(hmeTable, std::string::npos);
  ASSERT_NE(hfeTable, std::string::npos);
  for (std::size_t x = 0; x < e.cells.size(); ++x) {
    const std::size_t environment = x / kCrosses.size();
    const auto [a, b] = kCrosses[x % kCrosses.size()];
    const auto entry = [&](int p1, int p2) { return "Entry <" + std::to_string(p1) + " * " + std::to_string(p2) + ">, "; };
    const std::string number = std::to_string(x + 1);
    const std::string cross = environment ? "Env. <" + std::to_string(environment) + ">, " + entry(a, b) : "Cross<" + number + ">, " + entry(a, b);
    const std::string reciprocal = environment ? "Env. <" + std::to_string(environment) + ">, " + entry(b, a) : "R-Cross<" + number + ">, " + entry(b, a);
    if (environment) gTable = geTable, hmTable = hmeTable, hfTable = hfeTable;
    const struct {
      std::size_t table;
      const std::string& row;
      std::size_t first, count;
    } rows[] = {{gTable, cross, 0, 3}, {hmTable, cross, 3, 3}, {hmTable, reciprocal, 6, 3}, {hfTable, cross, 9, 4}, {hfTable, reciprocal, 13, 4}};
    for (const auto& r : rows) {
      const std::vector<double> line = numbersAfter(text, "\n" + r.row, r.table);
      ASSERT_EQ(line.size(), 3 * r.count) << r.row;
      for (std::size_t c = 0; c < r.count; ++c) {
        const double value = e.cells[x][r.first + c], se = e.cellSe[x][r.first + c];
        const std::string what = r.row + "cell " + std::to_string(c);
        // The number of generations is a logarithm of a ratio whose
        // denominator can come near 0 in a sample: single precision there
        // moves its standard error by up to a percent.
        const double tolerance = r.first == 9 && c == 3 ? 10 : 1;
        expectClose(line[3 * c], value, kPrinted, tolerance * std::max(std::fabs(value), se), what);
        expectClose(line[3 * c + 1], se == 0 ? std::fabs(value) * 1e-6 : se, kPrinted, tolerance * se, what + " S.E.");
      }
    }
  }
}

std::vector<std::vector<int>> cellSamples(int n, int groupSize) {
  std::vector<std::vector<int>> samples;
  for (int j = 0; j <= n / groupSize; ++j) samples.push_back(test::keptRecords(n, groupSize, j));
  return samples;
}

// ---- the runs ----

// A run folder as the variance engine of the chain leaves it: the data, the
// model and the trait file (the engines read the values from the trait file).
struct HeteroFolder : RunFolder {
  explicit HeteroFolder(const SeedData& s) : RunFolder(s.data, s.model) {
    test::writeFile(dir.file("d.DAT"), test::traitFileBytes(s.traits));
  }
  std::string report() const { return test::readFile(dir.file("d.PRE")); }
};

TEST(Hetero0R, TheReportFollowsTheDenseMinqueAndTheJackknifeOfTheDefinitions) {
  const SeedData s = seedData(twoEnvironments());
  HeteroFolder f(s);
  const test::ProcessResult r = f.run("hetero0R", f.arguments("E", 4, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  const std::string report = f.report();
  for (int t = 1; t <= 2; ++t) {
    std::vector<SampleEstimate> samples;
    for (const std::vector<int>& kept : test::blockSamples(m))
      samples.push_back(estimateSample(m, kept, s.traits[static_cast<std::size_t>(t - 1)], true));
    SCOPED_TRACE("trait " + std::to_string(t));
    expectReportFollowsReference(section(report, t), expected(m, samples, true));
  }
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(0/1) with HETERO0R.EXE. \n"), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Block Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find("\n Interaction Heterosis Analysis of Trait, Seed, for F2 Seeds with total mean =, "), std::string::npos);
  EXPECT_NE(report.find("\nEnv. <2>, Entry <3 * 4>, "), std::string::npos);
  // Estimate records: the full data and every block, trait by trait.
  EXPECT_EQ(f.floats("MATRIX.VAR").size(), static_cast<std::size_t>(2 * 5 * (kComponents + 1)));
  for (int i = 2; i <= 5; ++i)
    EXPECT_NE(r.err.find("\n File can't be oppened for read file " + std::to_string(i) + "  \n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("\n\n Total size = 64, Fixed effect = 2, Random factor = 9\n"), std::string::npos);
  EXPECT_NE(r.err.find("Trait 1 is Seed:  Y1="), std::string::npos);
}

TEST(Hetero0C, TheReportFollowsTheDenseMinqueAndTheJackknifeOfTheDefinitions) {
  const SeedData s = seedData(twoEnvironments());
  HeteroFolder f(s);
  const int groupSize = 5;  // 64 records: 12 groups, the last 4 records in every sample
  const test::ProcessResult r = f.run("hetero0C", f.arguments("E", groupSize, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  const std::string report = f.report();
  for (int t = 1; t <= 2; ++t) {
    std::vector<SampleEstimate> samples;
    for (const std::vector<int>& kept : cellSamples(m.recordCount, groupSize))
      samples.push_back(estimateSample(m, kept, s.traits[static_cast<std::size_t>(t - 1)], false));
    SCOPED_TRACE("trait " + std::to_string(t));
    expectReportFollowsReference(section(report, t), expected(m, samples, false));
  }
  EXPECT_NE(report.find(" Degree of freedom = , 11\n"), std::string::npos);
  EXPECT_NE(report.find("with HETERO0C.EXE. \n"), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(r.err.find("Jac 12 / 12\n"), std::string::npos);
  EXPECT_EQ(r.err.find("Jac 13 / "), std::string::npos);
  // "MATKVX.var" stays for the covariance engine: the full data and 12 samples of both traits.
  EXPECT_EQ(f.floats("MATKVX.var").size(), static_cast<std::size_t>(13 * 2 * (kComponents + 1)));
  for (const char* gone : {"MATRIX.UQ2", "MATRIX.UQ3", "MATKVX.pre"}) EXPECT_FALSE(test::fileExists(f.exec + "/" + gone)) << gone;
}


// The values analysed are the trait file's, as the chain's variance engine
// left it: a trait file whose first trait is doubled gives the report of the
// doubled trait, the data file unchanged.
TEST(Hetero0, TheValuesComeFromTheTraitFile) {
  const SeedData s = seedData(twoEnvironments());
  std::vector<std::vector<double>> changed = s.traits;
  for (double& value : changed[0]) value *= 2;
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks ? "hetero0R" : "hetero0C");
    HeteroFolder f(s);
    test::writeFile(f.dir.file("d.DAT"), test::traitFileBytes(changed));
    const int groupSize = 5;
    const test::ProcessResult r = f.run(blocks ? "hetero0R" : "hetero0C", f.arguments("E", groupSize, 1, 1));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const ModelFile m = f.model();
    std::vector<SampleEstimate> samples;
    for (const std::vector<int>& kept : blocks ? test::blockSamples(m) : cellSamples(m.recordCount, groupSize))
      samples.push_back(estimateSample(m, kept, changed[0], blocks));
    expectReportFollowsReference(section(f.report(), 1), expected(m, samples, blocks));
  }
}

// The report with the run's folder, the date and the time used masked.
std::string masked(const HeteroFolder& f) { return test::comparableReport(f.report(), f.dir.path()); }

std::filesystem::file_time_type modified(const HeteroFolder& f, const std::string& scratch) {
  return std::filesystem::last_write_time(f.exec + "/" + scratch);
}

TEST(Hetero0R, ARerunReusesTheRowsOfTheChainOnlyWhenTheyFitTheModel) {
  HeteroFolder f(seedData(twoEnvironments()));
  const AasChainArguments args = f.arguments("E", 4, 1, 0);
  ASSERT_EQ(f.run("hetero0R", args).exitCode, 0);
  const std::string first = masked(f);
  const auto prepared = modified(f, "MATRIX.UQ5");

  // A rerun takes the four files as they are: no preparation writes them.
  const test::ProcessResult rerun = f.run("hetero0R", args);
  ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
  for (int i = 2; i <= 5; ++i)
    EXPECT_NE(rerun.err.find("\n File oppened for " + std::to_string(i) + " ( write )  file \n"), std::string::npos) << rerun.err;
  EXPECT_EQ(modified(f, "MATRIX.UQ5"), prepared);
  EXPECT_EQ(masked(f), first);

  // An empty "MATRIX.UQ5" (as a killed run leaves it) is not read: all four
  // files are prepared anew and give the same report.
  test::writeFile(f.exec + "/MATRIX.UQ5", "");
  ASSERT_EQ(f.run("hetero0R", args).exitCode, 0);
  EXPECT_EQ(masked(f), first);
  EXPECT_GT(f.floats("MATRIX.UQ5").size(), 0u);

  // Rows of a model without covariance components do not fit one with them.
  ASSERT_EQ(f.run("hetero0R", f.arguments("E", 4, 0, 0)).exitCode, 0);
  ASSERT_EQ(f.run("hetero0R", args).exitCode, 0);
  EXPECT_EQ(masked(f), first);
}

TEST(Hetero0R, TakesTheRowsThatVcomp0RLeft) {
  HeteroFolder f(seedData(twoEnvironments()));
  const AasChainArguments args = f.arguments("E", 4, 1, 1);
  ASSERT_EQ(f.run("hetero0R", args).exitCode, 0);
  const std::vector<float> own = f.floats("MATRIX.VAR");
  for (const char* name : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5", "MATRIX.VAR"}) std::filesystem::remove(f.exec + "/" + name);
  ASSERT_EQ(f.run("vcomp0R", args).exitCode, 0);
  const test::ProcessResult chained = f.run("hetero0R", args);
  ASSERT_EQ(chained.exitCode, 0) << chained.err;
  EXPECT_NE(chained.err.find("\n File oppened for 5 ( write )  file \n"), std::string::npos);
  // The same estimate records up to the variance engine's pseudo-inverse threshold.
  const std::vector<float> reused = f.floats("MATRIX.VAR");
  ASSERT_EQ(reused.size(), own.size());
  for (std::size_t i = 0; i < own.size(); ++i) EXPECT_NEAR(reused[i], own[i], 1e-3 * (std::fabs(own[i]) + 1)) << "float " << i;
}

TEST(Hetero0C, GroupSizesThatLeaveNoJackknifeEndTheRun) {
  HeteroFolder f(seedData(twoEnvironments()));
  test::writeFile(f.dir.file("d.PRE"), "earlier report\n");
  for (const int groupSize : {0, 33}) {
    const test::ProcessResult r = f.run("hetero0C", f.arguments("E", groupSize, 1, 0));
    EXPECT_EQ(r.exitCode, 1) << groupSize;
    EXPECT_NE(r.err.find("The jackknife group size must be at least 1 and leave at least two groups of records (64 records, group size " +
                         std::to_string(groupSize) + "). Quit Analysis! \n"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(f.report(), "earlier report\n");
}

TEST(Hetero0, BadRunsEndWithTheirMessageAndLeaveTheEarlierReport) {
  const SeedData s = seedData(twoEnvironments());
  struct Case {
    const char* name;
    std::function<void(HeteroFolder&)> spoil;
    std::vector<std::string> argv;  // empty: the chain's arguments
    const char* message;
    long fileSizeLimit = 0;
  };
  const std::vector<Case> cases = {
      {"nine arguments", {}, {"E", "x", "0", "0", "4", "0", "0", "1", "0"}, "Input argument error.\n"},
      {"no model file", [](HeteroFolder& f) { std::filesystem::remove(f.dir.file("d.MAT")); }, {}, "Can't Open *.mat File. Quit Analysis! "},
      {"no trait file", [](HeteroFolder& f) { std::filesystem::remove(f.dir.file("d.DAT")); }, {}, "Can't Open *.dat File. Quit Analysis! "},
      {"a cross before the own entries",
       [](HeteroFolder& f) {
         std::string model = test::readFile(f.dir.file("d.MAT"));
         model.replace(model.find("1,1,2,2,3,3,4,4,1,2,"), 20, "1,2,1,1,2,2,3,3,4,4,");
         test::writeFile(f.dir.file("d.MAT"), model);
       },
       {}, "do not fit its terms: term 2 must list the 4 parents' own entries first, in parent order. Quit Analysis! \n"},
      {"a constant trait",
       [&s](HeteroFolder& f) {
         std::vector<std::vector<double>> traits{std::vector<double>(s.plots.size(), 7.0)};
         test::writeFile(f.data, test::dataText(s.plots, {"Flat"}, traits));
         test::writeFile(f.dir.file("d.DAT"), test::traitFileBytes(traits));
       },
       {}, "Flat"},
      {"a trait file shorter than the data's traits",
       [](HeteroFolder& f) {
         const std::string bytes = test::readFile(f.dir.file("d.DAT"));
         test::writeFile(f.dir.file("d.DAT"), bytes.substr(0, bytes.size() / 2 + 8));
       },
       {}, "d.DAT is cut short. Quit Analysis! "},
      {"a report that cannot be written", {}, {}, "", 2000},
  };
  for (const char* program : {"hetero0R", "hetero0C"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      HeteroFolder f(s);
      test::writeFile(f.dir.file("d.PRE"), "earlier report\n");
      if (c.spoil) c.spoil(f);
      std::vector<std::string> argv = test::chainCommand(test::modelExecProgram(program), f.arguments("E", 4, 1, 0));
      if (!c.argv.empty()) {
        argv.resize(1);
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
      }
      const test::ProcessResult r = test::runProcess(argv, {.workingDirectory = f.exec, .input = {}, .fileSizeLimit = c.fileSizeLimit});
      if (std::string(c.name) == "a constant trait") {
        // A trait without variation is left out with a notice; the run goes on.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(f.report().find("Genetic Analysis of 1 Trait"), std::string::npos);
        continue;
      }
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(f.report(), "earlier report\n");
    }
}

TEST(Hetero0, FilesAndConsoleAreTheSameWithOneThreadAndWithSeveral) {
  const SeedData s = seedData(twoEnvironments());
  for (const char* program : {"hetero0R", "hetero0C"}) {
    const std::string estimates = std::string(program) == "hetero0R" ? "MATRIX.VAR" : "MATKVX.var";
    test::expectSameWithOneThreadAndSeveral([&] { return std::make_unique<HeteroFolder>(s); }, program, ".PRE", estimates);
  }
}

TEST(Hetero0C, TheChineseReportKeepsTheHeterosisTablesInEnglish) {
  HeteroFolder f(seedData(twoEnvironments()));
  const test::ProcessResult r = f.run("hetero0C", f.arguments("C", 8, 1, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = f.report();
  EXPECT_NE(report.find("\n遗传分析的性状是Seed <使用单位:Public Users.> \n"), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find("\n Heterosis Analysis of Trait, Weight, for F2 Seeds with total mean =, "), std::string::npos);
  EXPECT_EQ(report.find("Var(Phenotype)"), std::string::npos);
  // Prediction by AUP.
  EXPECT_NE(report.find("AUP"), std::string::npos);
}

}  // namespace
}  // namespace marl
