// hetero1R and hetero1C as processes on agronomy diallel models (cropgen_ad,
// cropgen_adaa): the component lines, the trait mean and every heterosis
// item of every cross over and within environments against a dense
// double-precision MINQUE(1) and a jackknife written here from the
// definitions; the scratch files of the chain; the errors.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::Plot;
using test::RunFolder;
using test::expectClose;
using test::kPrinted;
using test::numbersAfter;

// Four parents, selfs and one cross of each pair; three blocks in
// environment 1, two in environment 2 (50 records).
std::vector<Plot> plots() { return test::diallelPlots(test::halfDiallel(4), {3, 2}); }

const std::vector<std::pair<int, int>> kCrosses = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

struct Traits {
  std::vector<std::string> titles{"Yield", "Height"};
  std::vector<std::vector<double>> values;  // as the data file stores them (two decimals)
};

Traits drawTraits(const std::vector<Plot>& p, bool zeroBetween = false) {
  Traits t;
  t.values = {test::drawTrait(p, {.additive = 1.5, .dominance = 1.2, .interaction = 0.6}, 31),
              test::drawTrait(p, {.additive = 2.5, .dominance = 1.5, .error = 1.0}, 43)};
  for (double& v : t.values[1]) v += 20;
  if (zeroBetween) {
    t.titles.insert(t.titles.begin() + 1, "Zero");
    t.values.insert(t.values.begin() + 1, std::vector<double>(p.size(), 0.0));
  }
  for (auto& column : t.values)
    for (double& v : column) v = std::round(v * 100) / 100;
  return t;
}

// A run folder with the model of `generator` and the engine's report.
struct DiallelFolder : RunFolder {
  DiallelFolder(const std::vector<Plot>& p, const Traits& t, const char* generator = "cropgen_ad")
      : RunFolder(test::dataText(p, t.titles, t.values)) {
    if (std::string(generator) != "cropgen_ad") {
      const test::ProcessResult r = run(generator, arguments());
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
  }
  std::string report() const { return test::readFile(dir.file("d.PRE")); }
};

// ---- the reference ----

// The model as the test sees it: the terms of A, D and (optionally) AA over
// and within environments, the weights worked from the rules.
struct Design {
  bool aa = false;
  std::vector<double> weights;  // components 1..V at i - 1
  int ae = 0, de = 0, aae = 0;  // the interaction terms
};
// AD: A D AE DE Blk Error; w(A) = 2, w(AE) = 2 (term R / 2 + 1), Blk 0.
const Design kAD{.aa = false, .weights = {2, 1, 2, 1, 0, 1}, .ae = 3, .de = 4, .aae = 0};
// ADAA: A D AA AE DE AAE Blk Error; AA and AAE weigh 4.
const Design kADAA{.aa = true, .weights = {2, 1, 4, 2, 1, 4, 0, 1}, .ae = 4, .de = 5, .aae = 6};

struct Estimate {
  std::vector<double> theta;    // 1..V at i - 1
  std::vector<double> effects;  // column c at c - 1 (LUP, 0 for a term whose estimate is not positive)
  double mean = 0;
};

Estimate estimate(const ModelFile& m, const std::vector<int>& kept, const std::vector<double>& y) {
  const test::MinqueReference ref(m, kept, {}, {.absolute = 1e-6, .relative = 0});
  Estimate e;
  e.theta = test::minque1(ref, y);
  const test::Dense qy = ref.q() * ref.sampleColumn(y);
  e.effects.assign(static_cast<std::size_t>(m.columnCount), 0.0);
  for (int t = 1; t < m.randomTermCount; ++t) {
    const test::Dense z = ref.termColumns(t);
    for (int l = 1; l <= m.levels(t); ++l) {
      double sum = 0;
      for (int i = 1; i <= z.rows(); ++i) sum += z(i, l) * qy(i, 1);
      e.effects[static_cast<std::size_t>(m.firstColumn(t) + l - 2)] = e.theta[static_cast<std::size_t>(t - 1)] > 0 ? sum : 0;
    }
  }
  const test::Dense ys = ref.sampleColumn(y);
  for (int i = 1; i <= ys.rows(); ++i) e.mean += ys(i, 1) / ys.rows();
  return e;
}

// The nine items of a cross from its effects, as defined.
std::array<double, 9> items(double ai, double aj, double dii, double djj, double dij, double aaii, double aajj, double aaij,
                            double mean, double w) {
  const double aa = aaii + aajj + 2 * aaij;
  const double hd = (dij - (dii + djj) / 2) * w, haa = (2 * aaij - aaii - aajj) * w;
  const double hpm1 = hd + haa, hpm2 = hpm1 - hd / 2;
  const double dp = std::fabs((2 * ai + dii + 4 * aaii) - (2 * aj + djj + 4 * aajj)) * w;
  const double r = (hpm1 - haa) / (0.1 - 2 * haa + dp);
  return {mean + ai + aj + dij + aa, mean + ai + aj + dij / 2 + (dii + djj) / 4 + aa, hpm1, hpm2, hpm1 - dp / 2, hpm2 - dp / 2,
          r > 0 ? std::max(0.0, std::log2(r) + 2) : 0, std::fabs(2 * aaii - 2 * aajj) * w, haa};
}

// Cross x: 0..5 over environments, 6..11 environment 1, 12..17 environment 2.
// Over environments A, D, AA are terms 1, 2, 3 (parents' own entries first,
// the crosses at 5..10); within environment e, AE at (e - 1) 4 + parent, DE
// and AAE at (e - 1) 10 + entry.
std::array<double, 9> crossItems(const ModelFile& m, const Design& d, const std::vector<double>& x, std::size_t cross,
                                 double mean, double w) {
  const int e = static_cast<int>(cross / kCrosses.size());
  const auto [i, j] = kCrosses[cross % kCrosses.size()];
  const int entry = 5 + static_cast<int>(cross % kCrosses.size());
  const auto at = [&](int t, int level) { return t ? x[static_cast<std::size_t>(m.firstColumn(t) + level - 2)] : 0.0; };
  const int a = e ? d.ae : 1, dom = e ? d.de : 2, aa = d.aa ? (e ? d.aae : 3) : 0;
  const int parentBase = e ? (e - 1) * 4 : 0, entryBase = e ? (e - 1) * 10 : 0;
  return items(at(a, parentBase + i), at(a, parentBase + j), at(dom, entryBase + i), at(dom, entryBase + j),
               at(dom, entryBase + entry), at(aa, entryBase + i), at(aa, entryBase + j), at(aa, entryBase + entry),
               e ? 0 : mean, w);
}

struct Sums {
  double sum = 0, squares = 0;
  void add(double v) { sum += v, squares += v * v; }
  // The jackknife variance rescaled to the value h: (h / m)^2 var, m the mean pseudo-value.
  double variance(double h, int S) const {
    const double m = sum / S;
    if (m == 0) return 0;
    return (h / m) * (h / m) * (squares - m * sum) / (S * (S - 1.0));
  }
};

struct Expected {
  std::vector<double> estimate, estimateSe;  // components 1..V at i - 1
  double mean = 0;
  std::vector<std::array<double, 9>> value, variance;  // per cross (over, then within environments)
};

Expected expected(const ModelFile& m, const Design& d, const std::vector<Estimate>& samples) {
  const int S = static_cast<int>(samples.size()) - 1, df = S - 1;
  const Estimate& full = samples[0];
  const std::size_t V = d.weights.size();
  std::vector<double> start(V);
  for (std::size_t k = 0; k < V; ++k) start[k] = S * d.weights[k] * full.theta[k];
  const auto termOfColumn = [&](std::size_t c) {
    int t = 1;
    while (m.firstColumn(t + 1) <= static_cast<int>(c) + 1) ++t;
    return t;
  };
  std::vector<double> effectStart(full.effects.size());
  for (std::size_t c = 0; c < effectStart.size(); ++c)
    effectStart[c] = start[static_cast<std::size_t>(termOfColumn(c) - 1)] > 0 ? S * full.effects[c] : 0;

  const std::size_t crossCount = 3 * kCrosses.size();
  std::vector<Sums> component(V), item(crossCount * 9);
  double meanSum = 0;
  for (int s = 1; s <= S; ++s) {
    const Estimate& e = samples[static_cast<std::size_t>(s)];
    for (std::size_t k = 0; k < V; ++k) component[k].add(std::max(0.0, start[k] - df * d.weights[k] * e.theta[k]));
    std::vector<double> pseudo(e.effects.size());
    for (std::size_t c = 0; c < pseudo.size(); ++c)
      pseudo[c] = e.theta[static_cast<std::size_t>(termOfColumn(c) - 1)] > 0 ? effectStart[c] - df * e.effects[c] : 0;
    meanSum += S * full.mean - df * e.mean;
    for (std::size_t x = 0; x < crossCount; ++x) {
      const std::array<double, 9> v = crossItems(m, d, pseudo, x, e.mean, 1 / e.mean);
      for (std::size_t k = 0; k < 9; ++k) item[x * 9 + k].add(v[k]);
    }
  }
  Expected out;
  out.mean = meanSum / S;
  for (std::size_t k = 0; k < V; ++k) {
    const double shown = std::max(0.0, start[k] / S);
    out.estimate.push_back(shown);
    const double variance = shown > 0 ? component[k].variance(shown, S) : 0;
    out.estimateSe.push_back(variance > 0 ? std::sqrt(variance) : 0);
  }
  std::vector<double> effects(full.effects.size());
  for (std::size_t c = 0; c < effects.size(); ++c)
    effects[c] = out.estimate[static_cast<std::size_t>(termOfColumn(c) - 1)] > 0 ? effectStart[c] / S : 0;
  for (std::size_t x = 0; x < crossCount; ++x) {
    out.value.push_back(crossItems(m, d, effects, x, out.mean, 1 / out.mean));
    std::array<double, 9> variance{};
    for (std::size_t k = 0; k < 9; ++k) variance[k] = item[x * 9 + k].variance(out.value.back()[k], S);
    out.variance.push_back(variance);
  }
  return out;
}

// ---- reading the report ----

std::string section(const std::string& report, const std::string& title) {
  const std::size_t at = report.find("\n\n Diallel Analysis of Trait, " + title + ", for Public Users.\n");
  if (at == std::string::npos) return {};
  const std::size_t end = report.find("\n\n Diallel Analysis of Trait, ", at + 1);
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}


double root(double variance) { return variance > 0 ? std::sqrt(variance) : 0; }

// P of a two-tailed test of |t| on df degrees of freedom; 1 without a standard error.
double twoTailed(double value, double se, int df) { return se > 0 ? test::twoSidedStudent(std::fabs(value / se), df) : 1; }

// Checks value, S.E. and P of each item in `line` (three numbers an item).
void expectItems(const std::vector<double>& line, const std::array<double, 9>& value, const std::array<double, 9>& se,
                 int items, int df, const std::array<double, 9>& centre, const std::string& what) {
  ASSERT_EQ(line.size(), static_cast<std::size_t>(3 * items)) << what;
  for (std::size_t k = 0; k < static_cast<std::size_t>(items); ++k) {
    const std::string item = what + " item " + std::to_string(k + 1);
    expectClose(line[3 * k], value[k], kPrinted, std::max(std::fabs(value[k]), se[k]), item);
    // The S.E. is rescaled by h / m, m the mean pseudo-value: where the
    // pseudo-values scatter widely about a small mean, single precision in
    // them moves it by up to a percent or two.
    EXPECT_NEAR(line[3 * k + 1], se[k], 2e-2 * se[k] + 1e-5) << item + " S.E.";
    EXPECT_NEAR(line[3 * k + 2], twoTailed(value[k] - centre[k], se[k], df), 0.03) << item + " P";
  }
}

void expectReportFollowsReference(const std::string& text, const Design& d, const Expected& e, int S, const ModelFile& m) {
  ASSERT_FALSE(text.empty());
  const int df = S - 1;
  for (std::size_t k = 0; k < d.weights.size(); ++k) {
    const std::string label = "(" + std::to_string(k + 1) + "): " + m.componentName(static_cast<int>(k + 1)) + " Var, ";
    if (d.weights[k] == 0) {
      EXPECT_EQ(text.find(label), std::string::npos) << "a weight of 0 writes an empty line";
      continue;
    }
    const std::vector<double> line = numbersAfter(text, "\n" + label);
    ASSERT_EQ(line.size(), 3u) << label;
    expectClose(line[0], e.estimate[k], kPrinted, e.estimate[k], label);
    expectClose(line[1], e.estimateSe[k], kPrinted, e.estimateSe[k], label + "S.E.");
    const double p = e.estimateSe[k] > 0 ? test::twoSidedStudent(e.estimate[k] / e.estimateSe[k], df) / 2 : 1;
    EXPECT_NEAR(line[2], p, 0.01 * p + 1e-4) << label + "P";
  }
  const std::vector<double> mean = numbersAfter(text, " for with total mean =, ");
  ASSERT_EQ(mean.size(), 1u);
  expectClose(mean[0], e.mean, kPrinted, e.mean, "mean");
  const int items = d.aa ? 9 : 7;
  const std::array<double, 9> none{};
  const std::array<double, 9> overMean{e.mean, e.mean};

  // Within environments: every cross, then the mean line of its environment.
  const std::size_t within = text.find(" No., Cross,  Pre(F1) (GE), S.E., P-value, Signif.,");
  ASSERT_NE(within, std::string::npos);
  for (std::size_t x = kCrosses.size(); x < 3 * kCrosses.size(); ++x) {
    const auto [i, j] = kCrosses[x % kCrosses.size()];
    const int env = static_cast<int>(x / kCrosses.size());
    const std::string label = "\nCross " + std::to_string(x - kCrosses.size() + 1) + " <E" + std::to_string(env) + ">,  <" +
                              std::to_string(i) + " * " + std::to_string(j) + ">, ";
    std::array<double, 9> se{};
    for (std::size_t k = 0; k < 9; ++k) se[k] = root(e.variance[x][k]);
    expectItems(numbersAfter(text, label, within), e.value[x], se, items, df, none, label);
  }
  for (int env = 1; env <= 2; ++env) {
    std::array<double, 9> a{}, se{};
    for (std::size_t k = 0; k < 9; ++k) {
      double sum = 0, squares = 0;
      for (std::size_t c = 0; c < kCrosses.size(); ++c) {
        const double h = e.value[static_cast<std::size_t>(env) * kCrosses.size() + c][k];
        sum += h, squares += h * h;
      }
      a[k] = sum / 6;
      se[k] = root((squares - a[k] * sum) / 30);
    }
    const std::string label = env == 1 ? "\nMean for Env., Cross No.= 6 , " : "\nMean for Env. , Cross No.= 6 , ";
    expectItems(numbersAfter(text, label, within), a, se, items, df, none, label);
  }

  // Over environments: every cross, then the means over the crosses.
  const std::size_t over = text.find("\n\n Significance of F1 or F2 is over Population Mean ");
  ASSERT_NE(over, std::string::npos);
  ASSERT_GT(over, within);
  std::array<double, 9> sum{}, variance{};
  for (std::size_t x = 0; x < kCrosses.size(); ++x) {
    const auto [i, j] = kCrosses[x];
    const std::string label = "\nCross " + std::to_string(x + 1) + ",  <" + std::to_string(i) + " * " + std::to_string(j) + ">,";
    std::array<double, 9> se{};
    for (std::size_t k = 0; k < 9; ++k) {
      se[k] = root(e.variance[x][k]);
      sum[k] += e.value[x][k];
      variance[k] += e.variance[x][k];
    }
    expectItems(numbersAfter(text, label, over), e.value[x], se, items, df, overMean, label);
  }
  const std::size_t summary = text.find("\n Significance of Heterosis is over Population Mean ", over);
  ASSERT_NE(summary, std::string::npos);
  const char* labels[] = {"Pre(F1) ", "Pre(F2) ", "Hpm(F1) ", "Hpm(F2) ", "Hpb(F1) ", "Hpb(F2) ", "Generation n   ", "0.5 Omiga(AA) ", "2Delta(AA) "};
  for (std::size_t k = 0; k < 9; ++k) {
    const std::string label = std::string("\n") + labels[k] + ", ";
    if (static_cast<int>(k) >= items) {
      EXPECT_EQ(text.find(label, summary), std::string::npos) << labels[k];
      continue;
    }
    const std::vector<double> line = numbersAfter(text, label, summary);
    ASSERT_EQ(line.size(), 3u) << label;
    const double a = sum[k] / 6, se = root(variance[k] / 36);
    expectClose(line[0], a, kPrinted, std::max(std::fabs(a), se), label);
    expectClose(line[1], se, kPrinted, se, label + "S.E.");
    EXPECT_NEAR(line[2], twoTailed(a - overMean[k], se, df), 0.02) << label + "P";
  }
}

std::vector<std::vector<int>> cellSamples(int n, int groupSize) {
  std::vector<std::vector<int>> samples;
  for (int j = 0; j <= n / groupSize; ++j) samples.push_back(test::keptRecords(n, groupSize, j));
  return samples;
}

void expectEveryTraitFollowsReference(const DiallelFolder& f, const Traits& t, const Design& d,
                                      const std::vector<std::vector<int>>& samples) {
  const ModelFile m = f.model();
  const std::string report = f.report();
  for (std::size_t trait = 0; trait < t.titles.size(); ++trait) {
    SCOPED_TRACE(t.titles[trait]);
    std::vector<Estimate> estimates;
    for (const std::vector<int>& kept : samples) estimates.push_back(estimate(m, kept, t.values[trait]));
    expectReportFollowsReference(section(report, t.titles[trait]), d, expected(m, d, estimates),
                                 static_cast<int>(samples.size()) - 1, m);
  }
}

// ---- the runs ----

TEST(Hetero1R, TheReportFollowsTheDenseMinqueAndTheJackknifeOfTheDefinitions) {
  const Traits t = drawTraits(plots());
  DiallelFolder f(plots(), t);
  const test::ProcessResult r = f.run("hetero1R", f.arguments("E", 4, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectEveryTraitFollowsReference(f, t, kAD, test::blockSamples(f.model()));
  const std::string report = f.report();
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(1) with HETERO1R.EXE.\n\n"), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Block Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find(" Degree of freedom = , 4\n"), std::string::npos);
  EXPECT_NE(report.find("\n\n Prediction of Heterosis with  Additive, Dominance Effects:\n\n"), std::string::npos);
  EXPECT_EQ(report.find("Omiga"), std::string::npos);
  // Blk (weight 0) leaves an empty line between DE and the error.
  EXPECT_NE(report.find(" \n\n(6): Error Var, "), std::string::npos);
  EXPECT_NE(r.out.find("\n\n Total size = 50, Fixed effect = 2, Random factor = 5\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("\nTrait 2 is Height. \nY1 & Y50 = "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Jac for location 2 and block 1\n"), std::string::npos) << r.err;
  // The estimate records of both traits (full data and five blocks) and the
  // four row files stay for the covariance engine.
  EXPECT_EQ(f.floats("MATRIX.VAR").size(), static_cast<std::size_t>(2 * 6 * 7));
  for (const char* kept : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5"})
    EXPECT_TRUE(test::fileExists(f.exec + "/" + kept)) << kept;
}

TEST(Hetero1C, TheReportOfAnAdditiveByAdditiveModelFollowsTheDefinitions) {
  const Traits t = drawTraits(plots());
  DiallelFolder f(plots(), t, "cropgen_adaa");
  const int groupSize = 6;  // 50 records: 8 groups, the last 2 records in every sample
  const test::ProcessResult r = f.run("hetero1C", f.arguments("E", groupSize, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectEveryTraitFollowsReference(f, t, kADAA, cellSamples(50, groupSize));
  const std::string report = f.report();
  EXPECT_NE(report.find("\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find("with HETERO1C.EXE."), std::string::npos);
  EXPECT_NE(report.find(" Prediction of Heterosis with  Additive, Dominance, Additive * Additive Effects:\n\n"), std::string::npos);
  EXPECT_NE(r.out.find(" Trait 1 is Yield. \n Trait 2 is Height. \n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("Jac 8 / 8:  \n"), std::string::npos) << r.err;
  // "MATRIX.UQ4" keeps the estimates (full data and 8 samples of both
  // traits, sample-major) beside an empty "MATRIX.VAR"; the rest are gone.
  EXPECT_EQ(f.floats("MATRIX.UQ4").size(), static_cast<std::size_t>(9 * 2 * 9));
  EXPECT_EQ(std::filesystem::file_size(f.exec + "/MATRIX.VAR"), 0u);
  for (const char* gone : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ5"}) EXPECT_FALSE(test::fileExists(f.exec + "/" + gone)) << gone;
}

// The values analysed are the trait file's, as the chain's variance engine
// left it: a trait file whose first trait is doubled gives the report of the
// doubled trait, the data file unchanged.
TEST(Hetero1, TheValuesComeFromTheTraitFile) {
  const Traits t = drawTraits(plots());
  Traits doubled = t;
  for (double& v : doubled.values[0]) v *= 2;
  for (const bool blocks : {true, false}) {
    SCOPED_TRACE(blocks ? "hetero1R" : "hetero1C");
    DiallelFolder f(plots(), t);
    test::writeFile(f.dir.file("d.DAT"), test::traitFileBytes(doubled.values));
    const int groupSize = 6;
    const test::ProcessResult r = f.run(blocks ? "hetero1R" : "hetero1C", f.arguments("E", groupSize, 1, 1));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    expectEveryTraitFollowsReference(f, doubled, kAD, blocks ? test::blockSamples(f.model()) : cellSamples(50, groupSize));
  }
}

TEST(Hetero1R, AnEnvironmentWithOneCrossHasAMeanLineWithoutStandardErrors) {
  // Environment 2 holds the parents and the cross 1 * 2 alone.
  std::vector<Plot> p;
  for (const Plot& x : plots())
    if (x.env == 1 || x.female == x.male || (x.female == 1 && x.male == 2)) p.push_back(x);
  const Traits t = drawTraits(p);
  DiallelFolder f(p, t);
  const test::ProcessResult r = f.run("hetero1R", f.arguments("E", 4, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string yield = section(f.report(), "Yield");
  EXPECT_NE(yield.find("\nCross 7 <E2>,  <1 * 2>, "), std::string::npos);
  const std::vector<double> cross = numbersAfter(yield, "\nCross 7 <E2>,  <1 * 2>, ");
  const std::vector<double> mean = numbersAfter(yield, "\nMean for Env. , Cross No.= 1 , ");
  ASSERT_EQ(cross.size(), 21u);
  ASSERT_EQ(mean.size(), 21u);
  for (std::size_t k = 0; k < 7; ++k) {
    EXPECT_EQ(mean[3 * k], cross[3 * k]) << "item " << k + 1;
    EXPECT_EQ(mean[3 * k + 1], 0) << "item " << k + 1;
    EXPECT_EQ(mean[3 * k + 2], 1) << "item " << k + 1;
  }
  EXPECT_NE(yield.find("\nMean for Env., Cross No.= 6 , "), std::string::npos);
}

// The report with the run's folder, the date and the time used masked.
std::string masked(const DiallelFolder& f) { return test::comparableReport(f.report(), f.dir.path()); }

std::vector<std::string> openLines(const std::string& err) {
  std::vector<std::string> lines;
  for (int i = 2; i <= 6; ++i) {
    const std::string kept = "\n File oppened for " + std::to_string(i) + " ( write )  file \n";
    const std::string missing = "\n File can't be oppened for read file " + std::to_string(i) + "  \n";
    lines.push_back(err.find(kept) != std::string::npos ? "kept" : err.find(missing) != std::string::npos ? "missing" : "none");
  }
  return lines;
}

TEST(Hetero1R, TakesTheFilesVcomp1RLeftAndPreparesAllWithoutItsEstimates) {
  const Traits t = drawTraits(plots());
  // A fresh run in a folder of its own.
  DiallelFolder fresh(plots(), t);
  ASSERT_EQ(fresh.run("hetero1R", fresh.arguments("E", 4, 1, 0)).exitCode, 0);
  const std::vector<float> freshEstimates = fresh.floats("MATRIX.VAR");

  DiallelFolder f(plots(), t);
  ASSERT_EQ(f.run("vcomp1R", f.arguments("E", 4, 1, 0)).exitCode, 0);
  const auto prepared = std::filesystem::last_write_time(f.exec + "/MATRIX.UQ5");
  const test::ProcessResult chained = f.run("hetero1R", f.arguments("E", 4, 1, 0));
  ASSERT_EQ(chained.exitCode, 0) << chained.err;
  EXPECT_EQ(openLines(chained.err), std::vector<std::string>(5, "kept")) << chained.err;
  EXPECT_EQ(chained.err.find("Mat Done!"), std::string::npos) << chained.err;
  EXPECT_NE(chained.err.find("Jac for location 1 and block 1\nJac for location 2 and block 1\n"), std::string::npos) << chained.err;
  EXPECT_EQ(std::filesystem::last_write_time(f.exec + "/MATRIX.UQ5"), prepared);
  // The same estimates up to the variance engine's single-precision sums.
  const std::vector<float> reused = f.floats("MATRIX.VAR");
  ASSERT_EQ(reused.size(), freshEstimates.size());
  for (std::size_t i = 0; i < reused.size(); ++i)
    EXPECT_NEAR(reused[i], freshEstimates[i], 1e-3 * (std::fabs(freshEstimates[i]) + 1)) << "float " << i;

  // Without "MATRIX.VAR" the four row files are not taken: every sample is
  // prepared again and the run is the fresh one.
  std::filesystem::remove(f.exec + "/MATRIX.VAR");
  const test::ProcessResult again = f.run("hetero1R", f.arguments("E", 4, 1, 0));
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(openLines(again.err), (std::vector<std::string>{"kept", "kept", "kept", "kept", "missing"})) << again.err;
  EXPECT_NE(again.err.find("Mat Done! \n"), std::string::npos);
  EXPECT_EQ(masked(f), masked(fresh));
  EXPECT_TRUE(f.floats("MATRIX.VAR") == freshEstimates);
}

TEST(Hetero1R, ATraitOfZerosKeepsItsPlaceInTheEstimates) {
  const Traits t = drawTraits(plots(), true);
  DiallelFolder f(plots(), t);
  const test::ProcessResult r = f.run("hetero1R", f.arguments("E", 4, 1, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Trait 2 (Zero) holds only zeros and is not analysed."), std::string::npos) << r.err;
  const std::string report = f.report();
  EXPECT_EQ(report.find("Trait, Zero,"), std::string::npos);
  EXPECT_NE(report.find("Trait, Height,"), std::string::npos);
  // Three traits of six records (full data, five blocks) of 7 floats; the
  // zero trait's records are zeros, Height's are where a reader looks.
  const std::vector<float> stored = f.floats("MATRIX.VAR");
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(3 * 6 * 7));
  for (std::size_t i = 6 * 7; i < 2 * 6 * 7; ++i) EXPECT_EQ(stored[i], 0.0f) << i;
  DiallelFolder alone(plots(), Traits{.titles = {"Height"}, .values = {t.values[2]}});
  ASSERT_EQ(alone.run("hetero1R", alone.arguments("E", 4, 1, 0)).exitCode, 0);
  const std::vector<float> height = alone.floats("MATRIX.VAR");
  ASSERT_EQ(height.size(), static_cast<std::size_t>(6 * 7));
  for (std::size_t i = 0; i < height.size(); ++i) EXPECT_EQ(stored[2 * 6 * 7 + i], height[i]) << i;
}

// The model file's trait count replaced by 0.
void withoutTraits(DiallelFolder& f) {
  std::string model = test::readFile(f.dir.file("d.MAT"));
  model.replace(model.find(",2,\n"), 4, ",0,\n");
  test::writeFile(f.dir.file("d.MAT"), model);
}

TEST(Hetero1, AModelWithoutTraitsAsksForTheirCountAndReadsTheTraitFile) {
  const Traits t = drawTraits(plots());
  for (const char* program : {"hetero1R", "hetero1C"}) {
    SCOPED_TRACE(program);
    DiallelFolder asked(plots(), t), told(plots(), t);
    withoutTraits(asked);
    const auto argv = [&](const DiallelFolder& f) { return test::chainCommand(test::modelExecProgram(program), f.arguments("E", 5, 1, 0)); };
    const test::ProcessResult r = test::runProcess(argv(asked), {.workingDirectory = asked.exec, .input = "2\n"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\n\n Input Iteration Number for Simulation = "), std::string::npos) << r.out;
    ASSERT_EQ(test::runProcess(argv(told), {.workingDirectory = told.exec}).exitCode, 0);
    EXPECT_EQ(masked(asked), masked(told));
  }
}

TEST(Hetero1, BadRunsEndWithTheirMessageAndLeaveTheEarlierReport) {
  const Traits t = drawTraits(plots());
  struct Case {
    const char* name;
    std::function<void(DiallelFolder&)> spoil;
    std::vector<std::string> argv;  // empty: the chain's arguments
    std::string input;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"nine arguments", {}, {"E", "x", "0", "0", "4", "0", "0", "1", "0"}, "", "Input arguments error.\n"},
      {"no data file", [](DiallelFolder& f) { std::filesystem::remove(f.data); }, {}, "", "Can't Open This Data File. Quit Analysis! "},
      {"no model file", [](DiallelFolder& f) { std::filesystem::remove(f.dir.file("d.MAT")); }, {}, "", "Can't Open *.mat File. Quit Analysis! "},
      {"no trait file", [](DiallelFolder& f) { std::filesystem::remove(f.dir.file("d.DAT")); }, {}, "", "Can't Open *.dat File. Quit Analysis! "},
      {"no traits and no answer", withoutTraits, {}, "", "No answer on standard input. Quit Analysis! \n"},
      {"no traits and a short trait file", withoutTraits, {}, "3\n", "d.DAT is cut short. Quit Analysis! \n"},
      {"no traits and a count of 0", withoutTraits, {}, "0\n", "The trait count 0 is not positive. Quit Analysis! \n"},
      {"a cross before the own entries",
       [](DiallelFolder& f) {
         std::string model = test::readFile(f.dir.file("d.MAT"));
         model.replace(model.find("1,1,2,2,3,3,4,4,1,2,"), 20, "1,2,1,1,2,2,3,3,4,4,");
         test::writeFile(f.dir.file("d.MAT"), model);
       },
       {}, "", "term 2 must list the 4 parents' own entries first, in parent order. Quit Analysis! \n"},
  };
  for (const char* program : {"hetero1R", "hetero1C"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      DiallelFolder f(plots(), t);
      test::writeFile(f.dir.file("d.PRE"), "earlier report\n");
      if (c.spoil) c.spoil(f);
      std::vector<std::string> argv = test::chainCommand(test::modelExecProgram(program), f.arguments("E", 5, 1, 0));
      if (!c.argv.empty()) {
        argv.resize(1);
        argv.insert(argv.end(), c.argv.begin(), c.argv.end());
      }
      const test::ProcessResult r = test::runProcess(argv, {.workingDirectory = f.exec, .input = c.input});
      EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
      EXPECT_TRUE(r.err.ends_with(c.message)) << r.err;
      EXPECT_EQ(f.report(), "earlier report\n");
    }
}

TEST(Hetero1, FilesAndConsoleAreTheSameWithOneThreadAndWithSeveral) {
  const Traits t = drawTraits(plots());
  for (const char* program : {"hetero1R", "hetero1C"}) {
    const std::string estimates = std::string(program) == "hetero1R" ? "MATRIX.VAR" : "MATRIX.UQ4";
    test::expectSameWithOneThreadAndSeveral([&] { return std::make_unique<DiallelFolder>(plots(), t); }, program, ".PRE", estimates);
  }
}

}  // namespace
}  // namespace marl
