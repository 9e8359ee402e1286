// The conditional engines of the seed models (condit0, condit0F, on
// seed-dialect model files written in the test), of the agronomy and animal
// models (condit1, condit1F, on the generators' model files) and of QTL data
// (locuscond1, locuscond1F, on QTL tables and models written in the test) as
// processes: every conditional value against a dense double-precision
// computation from the definitions, y(B|A) = y_B - C_AB V_A^-1 (y_A - the
// environment means), with A's and the cross estimates of the dense MINQUE;
// the pairs an engine leaves out, the files it leaves, a later engine of the
// chain reading its output, and the runs it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "engines/common/data_file.h"
#include "engines/variance/tests/qtl_fixture.h"
#include "engines/variance/tests/variance_fixtures.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

using test::Dense;
using test::Plot;
using test::ProcessResult;
using test::RunFolder;

// Four parents, every cross, its reciprocal and the selfs.
std::vector<Plot> twoEnvironments() { return test::diallelPlots(test::fullDiallel(4), {2, 2}); }
// Sixteen crosses in three blocks make 48 records, against 64 in the two environments of two
// blocks each.
std::vector<Plot> oneEnvironment() { return test::diallelPlots(test::fullDiallel(4), {3}); }

// titles[i] names values[i], and an inner vector holds record r at index r - 1.
struct Traits {
  std::vector<std::string> titles;
  std::vector<std::vector<double>> values;
};

// Two decimals survive the "%g" of the conditional file, which prints six significant digits:
// 12.3456 becomes 12.35 and is read back as 12.35. The 1e-9 tolerance for column 0 in
// expectDenseValues depends on this.
std::vector<double> rounded(std::vector<double> v) {
  for (double& x : v) x = std::round(x * 100) / 100;
  return v;
}

// Y1; Y2 half of Y1 and its own effects (so Y2 | Y1 takes something away);
// Y3 maternal effects opposed to the additive ones.
Traits seedTraits(const std::vector<Plot>& plots) {
  const std::vector<double> y1 = test::drawTrait(plots, {}, 5);
  std::vector<double> y2 = test::drawTrait(plots, {.additive = 1.0, .dominance = 0.6, .maternal = 0.3}, 11);
  for (std::size_t r = 0; r < y2.size(); ++r) y2[r] += 0.5 * y1[r];
  const std::vector<double> y3 = test::drawTrait(plots, {.maternal = 0.6, .maternalOnAdditive = -0.7}, 23);
  return {{"Y1", "Y2", "Y3"}, {rounded(y1), rounded(y2), rounded(y3)}};
}

// The model text is built from the plots, so parents must be the number the plots were made with;
// the thread-count test passes 8 for its larger diallel.
RunFolder folder(const std::vector<Plot>& plots, const Traits& t, int parents = 4) {
  return RunFolder(test::dataText(plots, t.titles, t.values),
                   test::seedModelText(plots, parents, static_cast<int>(t.titles.size())));
}

// As the GUI runs a conditional engine first in its chain: the data at
// argument 2, the conditional file the later engines analyse at argument 10.
AasChainArguments conditionArguments(const RunFolder& f, int step, int covariances) {
  AasChainArguments a = f.arguments("E", 4, covariances);
  a.conditionStep = step;
  // The same path is given to condit0F, whose table the tests nevertheless read from d.COF: the
  // extension comes from the engine, not from this argument.
  a.analysedPath = f.dir.file("d.COS");
  return a;
}

// The covariance pairs of the seed models (model code 0, short form).
std::vector<test::TermPairing> pairings(const ModelFile& m) {
  // One environment pairs terms 1 with 3 and 2 with 4. With more, the next four terms are paired
  // in the same pattern, which gives the four covariance components that the vcomp0C test counts.
  if (m.environmentCount == 1) return {{1, 3}, {2, 4}};
  return {{1, 3}, {2, 4}, {5, 7}, {6, 8}};
}

// sum over positions j of z_a,j z_b,j' (levels paired up to the shorter term).
Dense pairedCovariance(const Dense& za, const Dense& zb) {
  // Only one order of the pair is summed, so the result need not be symmetric; denseConditional
  // adds the transpose. With 4 columns in za and 16 in zb, the first 4 of zb are used.
  Dense c(za.rows(), za.rows());
  for (int j = 1; j <= std::min(za.cols(), zb.cols()); ++j)
    for (int r = 1; r <= za.rows(); ++r)
      for (int s = 1; s <= za.rows(); ++s) c(r, s) += za(r, j) * zb(s, j);
  return c;
}

// The conditional values of B given A from the definitions, in double.
struct DenseConditional {
  // Components are held from index 0: the random terms, then the covariance pairs, with the error
  // at back(). Both vectors are returned after the estimation rules have been applied, so a
  // clamped estimate shows as exactly 0.
  std::vector<double> thetaA, thetaAB;
  std::vector<double> values;  // record r at r - 1
  // The smallest Sherman-Morrison denominator of V_A^-1 built as the engines
  // build it: levels L down to 1, then every covariance pair in both orders.
  double smallestDenominator = 0;
};

// Where the engines' estimation rules differ: pass 1 clamps every negative
// estimate (else those of terms 1..R - 1); an error estimate of exactly 0
// after the clamping becomes 0.05 times the sum, in both passes.
struct DenseRules {
  // The defaults are the rules of condit0 and condit0F. Both flags together give condit1, and
  // clampEvery alone gives condit1F and the QTL engines.
  bool clampEvery = false;
  bool zeroResidual = false;
};

// Takes the same order of rules as PairConditioner::condition, since a clamp or a replaced error
// changes what the next step sees. It then forms V_A and C_AB as full n x n matrices, where the
// engine works through levels, so agreement does not rest on shared arithmetic.
DenseConditional denseConditional(const ModelFile& m, const std::vector<test::TermPairing>& pairs,
                                  const std::vector<double>& a, const std::vector<double>& b, const DenseRules& rules = {}) {
  const int n = m.recordCount;
  const int R = m.randomTermCount;
  const int K = R + static_cast<int>(pairs.size()) + 1;
  std::vector<int> all(static_cast<std::size_t>(n));
  // The record list names each record once, so the reference is the MINQUE of the full data.
  for (int r = 1; r <= n; ++r) all[static_cast<std::size_t>(r - 1)] = r;
  const test::MinqueReference minque(m, all, pairs, {.absolute = 1e-6, .relative = 0});
  DenseConditional c;
  c.thetaA = minque.crossTheta(a, a);
  // An index count from 0: with R = 8 the narrower rule covers indexes 0..6, which are terms 1..7.
  // With clampEvery it reaches K and so includes the covariance components and the error.
  const int clamped = rules.clampEvery ? K : R - 1;
  for (int t = 0; t < clamped; ++t) c.thetaA[static_cast<std::size_t>(t)] = std::max(0.0, c.thetaA[static_cast<std::size_t>(t)]);
  c.thetaAB = minque.crossTheta(a, b);
  // The rule tests for exactly 0, which in pass 1 is mostly the work of the clamp above; it has to
  // run after it. The cross estimates go through the same rule without having been clamped.
  for (std::vector<double>* theta : {&c.thetaA, &c.thetaAB})
    if (rules.zeroResidual && theta->back() == 0) {
      double sum = 0;
      for (const double v : *theta) sum += v;
      theta->back() = 0.05 * sum;
    }
  // Applies to A alone, and its sum runs over the R random terms without the covariance
  // components. Terms adding up to 5 give an error of 5e-4, which makes the division by the error
  // estimate below possible.
  if (c.thetaA.back() <= 0) {
    double sum = 0;
    for (int t = 0; t < R; ++t) sum += c.thetaA[static_cast<std::size_t>(t)];
    c.thetaA.back() = 1e-4 * sum;
  }
  // Lets the code below use component numbers from 1, as the engine does, on vectors held from 0.
  const auto theta = [](const std::vector<double>& v, int i) { return v[static_cast<std::size_t>(i - 1)]; };
  const auto z = [&](int t) -> const Dense& { return minque.termColumns(t); };
  Dense v = test::scaled(Dense::identity(n), theta(c.thetaA, K));
  Dense cross = test::scaled(Dense::identity(n), theta(c.thetaAB, K));
  for (int t = 1; t <= R; ++t) {
    const Dense zz = z(t) * test::transpose(z(t));
    // The same cutoff guards the Sherman-Morrison loop below, so v and that sequence leave out the
    // same terms. C_AB is not inverted and takes each term whatever its size.
    if (std::fabs(theta(c.thetaA, t)) > 1e-10) v = v + test::scaled(zz, theta(c.thetaA, t));
    cross = cross + test::scaled(zz, theta(c.thetaAB, t));
  }
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const Dense ab = pairedCovariance(z(pairs[p].a), z(pairs[p].b));
    // The covariance component multiplies Z_a Z_b^T + Z_b Z_a^T; adding the transpose keeps V_A
    // symmetric.
    const Dense both = ab + test::transpose(ab);
    v = v + test::scaled(both, theta(c.thetaA, R + 1 + static_cast<int>(p)));
    cross = cross + test::scaled(both, theta(c.thetaAB, R + 1 + static_cast<int>(p)));
  }
  // The Sherman-Morrison sequence: den = h z_h' M z_g + 1 before each update.
  Dense inverse = test::scaled(Dense::identity(n), 1 / theta(c.thetaA, K));
  // Starts at 1, the denominator of an update that changes nothing, so the reported minimum is at
  // most 1 even when no term is large enough to be used.
  c.smallestDenominator = 1;
  const auto update = [&](const Dense& zg, int lg, const Dense& zh, int lh, double h) {
    Dense colG(n, 1), colH(n, 1);
    for (int r = 1; r <= n; ++r) colG(r, 1) = zg(r, lg), colH(r, 1) = zh(r, lh);
    // u and w must both be taken from the inverse as it stood before this update; the last line of
    // the lambda replaces it.
    const Dense u = inverse * colG;
    const Dense w = test::transpose(colH) * inverse;
    // With z_h' M z_g = 0.5, h = 2 gives a denominator of 2, while h = -4 gives -1, a sign that
    // the matrix is no longer positive definite. The sequence goes on after such a value, so the
    // minimum covers the whole run of updates.
    const double den = h * (w * colG)(1, 1) + 1;
    c.smallestDenominator = std::min(c.smallestDenominator, den);
    inverse = inverse - test::scaled(u * w, h / den);
  };
  // The order does not alter the finished inverse in exact arithmetic, but it does alter the
  // denominators met on the way, and these are what the sequence is here to find.
  for (int t = R; t >= 1; --t)
    if (std::fabs(theta(c.thetaA, t)) > 1e-10)
      for (int l = z(t).cols(); l >= 1; --l) update(z(t), l, z(t), l, theta(c.thetaA, t));
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const Dense& za = z(pairs[p].a);
    const Dense& zb = z(pairs[p].b);
    const double alpha = theta(c.thetaA, R + 1 + static_cast<int>(p));
    // The (a, b) updates all come before the (b, a) ones, as in the two shermanCovarianceUpdate
    // calls of the engine. Interleaving them would give other denominators.
    for (int j = 1; j <= std::min(za.cols(), zb.cols()); ++j) update(za, j, zb, j, alpha);
    for (int j = 1; j <= std::min(za.cols(), zb.cols()); ++j) update(zb, j, za, j, alpha);
  }
  // y_A centred within the environments.
  Dense centred(n, 1);
  // The records of an environment stand together, so first moves on by each count: counts of 32
  // and 32 centre records 1..32 and then 33..64, each on its own mean.
  for (int e = 1, first = 1; e <= m.environmentCount; ++e) {
    const int count = m.envRecordCounts[static_cast<std::size_t>(e - 1)];
    double mean = 0;
    for (int r = first; r < first + count; ++r) mean += a[static_cast<std::size_t>(r - 1)] / count;
    for (int r = first; r < first + count; ++r) centred(r, 1) = a[static_cast<std::size_t>(r - 1)] - mean;
    first += count;
  }
  // The definition written out: C_AB V_A^-1 times the centred A. Only A is centred, so B keeps its
  // own environment means in the values.
  const Dense prediction = cross * (test::inverse(v) * centred);
  for (int r = 1; r <= n; ++r) c.values.push_back(b[static_cast<std::size_t>(r - 1)] - prediction(r, 1));
  return c;
}

// A conditional data file as its readers see it.
struct ConditionalTable {
  // Made for files with five design columns. The test with a sex column therefore looks at the raw
  // text instead of using this table.
  std::vector<std::string> titles;  // the trait columns' titles
  std::vector<std::vector<int>> design;
  std::vector<std::vector<double>> columns;  // [column][record - 1]
  std::string header;
};

ConditionalTable readConditional(const std::string& path) {
  std::istringstream in(test::readFile(path));
  ConditionalTable t;
  std::getline(in, t.header);
  std::istringstream titles(t.header);
  std::string token;
  // Splitting at white space reads the tabbed and the blank-separated forms alike, and a title
  // such as Y2|Y1 stays one token. Tokens 0..4 are the design titles and are passed over.
  for (int c = 0; titles >> token; ++c)
    if (c >= 5) t.titles.push_back(token);
  // The title line alone decides the number of trait columns, so a pair that was left out shortens
  // both the titles and what is read from each record.
  t.columns.resize(t.titles.size());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<int> design(5);
    for (int& d : design) fields >> d;
    t.design.push_back(design);
    for (std::vector<double>& column : t.columns) {
      // A record line that runs short leaves the value at 0, which then shows up as a difference
      // from the data or from the dense values.
      double v = 0;
      fields >> v;
      column.push_back(v);
    }
  }
  return t;
}

// Every column "B|A" of the file against the dense computation (argument 8
// decides the covariance pairs), column 0 and the design values against
// the data; returns the dense results by column title.
std::map<std::string, DenseConditional> expectDenseValues(const RunFolder& f, const ConditionalTable& table,
                                                          const std::vector<Plot>& plots, const Traits& t, bool covariances,
                                                          const DenseRules& rules = {}) {
  const ModelFile m = f.model();
  std::map<std::string, DenseConditional> dense;
  // The title must be one of the fixture's: an unknown one would give an index past the end of the
  // values.
  const auto traitOf = [&](const std::string& title) {
    return static_cast<std::size_t>(std::find(t.titles.begin(), t.titles.end(), title) - t.titles.begin());
  };
  // The function returns a value, so it cannot use the ASSERT macros, which return nothing. A
  // wrong record count is reported and the loop below stays within the shorter of the two lists.
  EXPECT_EQ(table.design.size(), plots.size());
  for (std::size_t r = 0; r < std::min(table.design.size(), plots.size()); ++r)
    EXPECT_EQ(table.design[r], (std::vector<int>{plots[r].env, plots[r].female, plots[r].male, plots[r].gen, plots[r].block}));
  for (std::size_t c = 0; c < table.titles.size(); ++c) {
    const std::string& title = table.titles[c];
    const std::size_t bar = title.find('|');
    // A title without a bar is column 0, the trait passed through unchanged, so it is compared
    // with the data and not with a dense result.
    if (bar == std::string::npos) {
      const std::vector<double>& data = t.values[traitOf(title)];
      for (std::size_t r = 0; r < data.size(); ++r) EXPECT_NEAR(table.columns[c][r], data[r], 1e-9) << title;
      continue;
    }
    const std::vector<double>& b = t.values[traitOf(title.substr(0, bar))];
    const std::vector<double>& a = t.values[traitOf(title.substr(bar + 1))];
    const DenseConditional want =
        denseConditional(m, covariances ? pairings(m) : std::vector<test::TermPairing>{}, a, b, rules);
    double largest = 0, worst = 0;
    for (const double v : b) largest = std::max(largest, std::fabs(v));
    for (std::size_t r = 0; r < want.values.size(); ++r)
      worst = std::max(worst, std::fabs(table.columns[c][r] - want.values[r]));
    // The tolerance follows the size of B: with a largest value of 20 the worst record may differ
    // by less than 0.001. This leaves room for single precision and for the six digits printed.
    EXPECT_LT(worst, 5e-5 * largest) << title << ": the largest difference from the dense values";
    // The conditioning takes something away.
    double moved = 0;
    // Measured on the dense values, this makes sure the fixture is a real trial. If conditioning
    // hardly moved B, an engine that merely copied B would pass the comparison above.
    for (std::size_t r = 0; r < b.size(); ++r) moved = std::max(moved, std::fabs(want.values[r] - b[r]));
    EXPECT_GT(moved, 1e-2) << title;
    dense[title] = want;
  }
  return dense;
}

// The start of the closing message; the tests append the output path and check that nothing
// follows it on standard error.
const std::string kCompleted = "\n Analysis Is Completed.\n Results Are Stored In File ";

TEST(Condit0, StepOneConditionsEachTraitOnTheOneBeforeAsTheDenseComputation) {
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  RunFolder f = folder(plots, t);
  const ProcessResult r = f.run("condit0", conditionArguments(f, 1, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ConditionalTable table = readConditional(f.dir.file("d.COS"));
  // Three traits at step 1 give two pairs, after trait 1 itself in column 0. The trailing blank
  // belongs to the form, as the last title also gets its separator.
  EXPECT_EQ(table.header, "Year  Female  Male  Cross  Block  Y1 Y2|Y1 Y3|Y2 ");
  expectDenseValues(f, table, plots, t, true);

  // The whole of standard output is compared, so an added or lost line anywhere fails the test.
  EXPECT_EQ(r.out, "  There are no device supporting CUDA, program is running on CPU!"
                   "\n  Estimation 1 for Y2|Y1\n\n  Estimation 2 for Y3|Y2\n");
  EXPECT_NE(r.err.find("\nUl = 64,  Uv = 1\n\n"), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(kCompleted + f.dir.file("d.COS") + ".\n")) << r.err;
  // The scratch files are gone; the trait file holds the data's traits.
  EXPECT_TRUE(std::filesystem::is_empty(f.exec));
  // Each trait takes one float more than there are records: 64 plots and 3 traits give 3 * 65 =
  // 195 floats. Record 1 of the second trait is at index 65 + 0 + 1 = 66; the leading slot of each
  // trait is not checked.
  std::vector<float> stored(plots.size() * 3 + 3);
  const std::string bytes = test::readFile(f.dir.file("d.DAT"));
  ASSERT_EQ(bytes.size(), stored.size() * sizeof(float));
  std::memcpy(stored.data(), bytes.data(), bytes.size());
  for (std::size_t trait = 0; trait < 3; ++trait)
    for (std::size_t record = 0; record < plots.size(); ++record)
      EXPECT_EQ(stored[trait * (plots.size() + 1) + record + 1], static_cast<float>(t.values[trait][record]));
}

TEST(Condit0F, ConditionsTheLastTraitOnEveryOtherAsTheDenseComputation) {
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  RunFolder f = folder(plots, t);
  // Argument 9 is not used.
  const ProcessResult r = f.run("condit0F", conditionArguments(f, 7, 1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ConditionalTable table = readConditional(f.dir.file("d.COF"));
  // Trait 3 goes into column 0 and is conditioned on traits 1 and 2. The run was given step 7,
  // more than there are traits, so a step that counted would have left no pairs here.
  EXPECT_EQ(table.header, "Year  Female  Male  Cross  Block  Y3 Y3|Y1 Y3|Y2 ");
  expectDenseValues(f, table, plots, t, true);
  EXPECT_NE(r.out.find("\n  Estimation 2 for Y3|Y2\n"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(f.exec));
  // Argument 10 named d.COS, yet the engine must write under its own extension only.
  EXPECT_FALSE(test::fileExists(f.dir.file("d.COS")));
  // A Chinese run: the same file, the completion lines in Chinese (UTF-8).
  AasChainArguments chinese = conditionArguments(f, 1, 1);
  // This run writes over d.COF, while table still holds the values of the English run. The
  // comparison at the end can therefore be exact: the same numbers must have been printed.
  chinese.language = "C";
  const ProcessResult zh = f.run("condit0F", chinese);
  ASSERT_EQ(zh.exitCode, 0) << zh.err;
  EXPECT_TRUE(zh.err.ends_with("\n 电脑运算已完毕. \n 分析结果储存在文件" + f.dir.file("d.COF") + "中.\n")) << zh.err;
  EXPECT_EQ(readConditional(f.dir.file("d.COF")).columns, table.columns);
}

// One environment: A's maternal effects the negative of its additive ones
// and little error. The estimated covariance of A and Am then exceeds what
// their variances allow, and V_A is not positive definite.
std::vector<double> overCorrelated(const std::vector<Plot>& plots) {
  return rounded(test::drawTrait(plots, {.additive = 2.0, .maternal = 0.0, .maternalOnAdditive = -1.0, .error = 0.2}, 5));
}

TEST(Condit0, CasesOfPairsAndSteps) {
  const std::vector<Plot> plots = oneEnvironment();
  const Traits base = seedTraits(plots);
  // change edits a fresh copy of the base traits, header is what follows the five design titles,
  // and lines are joined in order to give the text expected after the device message.
  struct Case {
    const char* what;
    const char* program;
    std::function<void(Traits&)> change;
    int step;
    int covariances;
    const char* header;
    std::vector<std::string> lines;  // on standard output, in this order
  };
  // A pair that is left out keeps its number: with Y1 constant, pair 1 is dropped and Y3|Y2 is
  // still announced as estimation 2. A step of 3 on three traits leaves T - s = 0 pairs, so the
  // file holds column 0 alone and the run still succeeds.
  const Case cases[] = {
      {"A = B: a trait and its copy", "condit0", [](Traits& t) { t.values[1] = t.values[0]; }, 1, 1,
       "Y1 Y2|Y1 Y3|Y2 ", {"\n  Estimation 1 for Y2|Y1\n", "\n  Estimation 2 for Y3|Y2\n"}},
      {"an all-zero trait", "condit0", [](Traits& t) { std::fill(t.values[2].begin(), t.values[2].end(), 0.0); }, 1, 1,
       "Y1 Y2|Y1 ", {"\n  Estimation 1 for Y2|Y1\n", "\n  Pair 2, Y3|Y2, is left out: trait 3 (Y3) holds only zeros.\n"}},
      {"a trait constant in the environment", "condit0F",
       [](Traits& t) { std::fill(t.values[0].begin(), t.values[0].end(), 4.5); }, 1, 1, "Y3 Y3|Y2 ",
       {"\n  Pair 1, Y3|Y1, is left out: trait 1 (Y1) does not vary within any environment.\n",
        "\n  Estimation 2 for Y3|Y2\n"}},
      {"step 2", "condit0", [](Traits&) {}, 2, 1, "Y1 Y3|Y1 ", {"\n  Estimation 1 for Y3|Y1\n"}},
      {"a step of the trait count", "condit0", [](Traits&) {}, 3, 1, "Y1 ", {}},
      {"no covariance components", "condit0", [](Traits&) {}, 1, 0, "Y1 Y2|Y1 Y3|Y2 ",
       {"\n  Estimation 1 for Y2|Y1\n", "\n  Estimation 2 for Y3|Y2\n"}},
      {"V_A not positive definite", "condit0F", [&](Traits& t) { t.values[0] = overCorrelated(plots); }, 1, 1,
       "Y3 Y3|Y2 ",
       {"\n  Pair 1, Y3|Y1, is left out: the variance matrix of Y1 is not positive definite.\n",
        "\n  Estimation 2 for Y3|Y2\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy keeps a change from reaching the following cases.
    Traits t = base;
    c.change(t);
    RunFolder f = folder(plots, t);
    const ProcessResult r = f.run(c.program, conditionArguments(f, c.step, c.covariances));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bool final = std::string(c.program) == "condit0F";
    const ConditionalTable table = readConditional(f.dir.file(final ? "d.COF" : "d.COS"));
    EXPECT_EQ(table.header, std::string("Year  Female  Male  Cross  Block  ") + c.header);
    std::string lines;
    for (const std::string& line : c.lines) lines += line;
    // Equality, not a search: a pair must be announced either as estimated or as left out, and not
    // as both.
    EXPECT_EQ(r.out, "  There are no device supporting CUDA, program is running on CPU!" + lines);
    // The columns that remain beside a left-out pair must still have their right values, which
    // shows that a failed pair does not disturb its neighbours.
    expectDenseValues(f, table, plots, t, c.covariances != 0);
  }
  // The fixture of the last case: the dense Sherman-Morrison sequence meets
  // a denominator far below 0.
  EXPECT_LT(denseConditional(parseModelFile(test::seedModelText(plots, 4, 3), "d.MAT"), pairings(parseModelFile(test::seedModelText(plots, 4, 3), "d.MAT")),
                             overCorrelated(plots), base.values[2])
                .smallestDenominator,
            -1.0);
}

// A pair left out leaves the file one column short: vcomp0C, run after
// condit0F on its output, reads the trait columns its title line names, and
// its estimates are the dense MINQUE of the conditional values it read.
TEST(Condit0F, Vcomp0CAnalysesTheConditionalFile) {
  const std::vector<Plot> plots = twoEnvironments();
  Traits t = seedTraits(plots);
  // An all-zero Y2 makes condit0F leave out Y3|Y2, so the file has two trait columns where the
  // data had three.
  std::fill(t.values[1].begin(), t.values[1].end(), 0.0);
  RunFolder f = folder(plots, t);
  ASSERT_EQ(f.run("condit0F", conditionArguments(f, 1, 1)).exitCode, 0);
  const ConditionalTable table = readConditional(f.dir.file("d.COF"));
  EXPECT_EQ(table.header, "Year  Female  Male  Cross  Block  Y3 Y3|Y1 ");
  expectDenseValues(f, table, plots, t, true);

  AasChainArguments a = conditionArguments(f, 1, 1);
  // Sends the later engine to the .COF file in place of the d.COS path that conditionArguments
  // sets.
  a.analysedPath = f.dir.file("d.COF");
  const ProcessResult r = f.run("vcomp0C", a);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Trait 2 is Y3|Y1: "), std::string::npos) << r.err;
  const ModelFile m = f.model();
  // The random terms, the four covariance pairs of the two-environment model and the error.
  const int d = m.randomTermCount + 4 + 1;
  const std::vector<float> stored = f.floats("MATKVX.var");
  // 64 records give g = 16, so the file must hold 17 blocks, each with d + 1 floats for both
  // traits. The loop below reads the first block, where component i of a trait stands at offset i.
  const int g = m.recordCount / 4;
  ASSERT_EQ(stored.size(), static_cast<std::size_t>((g + 1) * 2 * (d + 1)));
  std::vector<int> all(static_cast<std::size_t>(m.recordCount));
  for (int r = 1; r <= m.recordCount; ++r) all[static_cast<std::size_t>(r - 1)] = r;
  const test::MinqueReference minque(m, all, pairings(m), {.absolute = 1e-6, .relative = 0});
  for (int trait = 1; trait <= 2; ++trait) {
    // The reference is computed from the values as printed in the file, so the rounding of the
    // text enters both sides alike.
    const std::vector<double> theta = minque.theta(table.columns[static_cast<std::size_t>(trait - 1)]);
    // The tolerance is a share of the largest component, because one close to 0 would make a
    // relative bound of its own meaningless.
    double largest = 0;
    for (const double v : theta) largest = std::max(largest, std::fabs(v));
    for (int i = 1; i <= d; ++i)
      EXPECT_NEAR(stored[static_cast<std::size_t>((trait - 1) * (d + 1) + i)], theta[static_cast<std::size_t>(i - 1)], 2e-3 * largest)
          << "trait " << trait << ", component " << i;
  }
  EXPECT_NE(f.report().find("Y3|Y1"), std::string::npos);
}

TEST(Condit0, RefusesBadRunsWithAMessageAndLeavesTheEarlierFiles) {
  const std::vector<Plot> plots = oneEnvironment();
  const Traits t = seedTraits(plots);
  // run may damage the folder before it starts the program, and returns the result of that start.
  // message must be the very end of its stream.
  struct Case {
    const char* what;
    std::function<ProcessResult(RunFolder&)> run;
    const char* message;  // at the end of standard error
    bool onOutput = false;  // ... or of standard output
  };
  const auto arguments = [](const RunFolder& f) { return conditionArguments(f, 1, 1); };
  const Case cases[] = {
      {"nine arguments",
       [&](RunFolder& f) {
         // Two tokens fewer leave the nine arguments of the case's name, one below the default
         // requiredArguments.
         std::vector<std::string> argv = test::chainCommand(test::modelExecProgram("condit0"), arguments(f));
         argv.resize(argv.size() - 2);
         return test::runProcess(argv, {.workingDirectory = f.exec});
       },
       "Input argument error.\n"},
      {"no data file",
       [&](RunFolder& f) {
         AasChainArguments a = arguments(f);
         a.dataPath = f.dir.file("no.pfd");
         return f.run("condit0", a);
       },
       "Can't Open This Data File. Quit Analysis! "},
      {"no model file",
       [&](RunFolder& f) {
         std::filesystem::remove(f.dir.file("d.MAT"));
         return f.run("condit0", arguments(f));
       },
       "Can't Open *.mat File. Quit Analysis! "},
      {"step 0", [&](RunFolder& f) { return f.run("condit0", conditionArguments(f, 0, 1)); },
       "The condition step 0 is not a whole number of at least 1. Quit Analysis! \n"},
      {"scratch file not created",
       [&](RunFolder& f) {
         // A directory already standing under the scratch file's name makes its creation fail.
         // This is the one case whose message is expected on standard output.
         std::filesystem::create_directory(f.exec + "/MATRIX.UQ4");
         return f.run("condit0", arguments(f));
       },
       "Can't Open Matrix File. Quit Analysis! ", true},
      {"data without a record of the model",
       [&](RunFolder& f) {
         // The search starts just before the final newline and so finds the end of the last record
         // but one. Cutting there leaves 47 records against the 48 the model file was made for.
         const std::string data = test::readFile(f.data);
         test::writeFile(f.data, data.substr(0, data.rfind('\n', data.size() - 2) + 1));
         return f.run("condit0", arguments(f));
       },
       "/d.MAT 48. Quit Analysis! \n"},
      {"data without trait columns",
       [&](RunFolder& f) {
         // A table with design columns only. The engine asks its simulation question on standard
         // output before it refuses, which is checked separately at the end of the loop.
         test::writeFile(f.data, test::dataText(plots, {}, {}));
         return f.run("condit0", arguments(f));
       },
       "holds no trait column: there is nothing to condition. Quit Analysis! \n"},
  };
  // Planted as both the conditional file and the trait file. A refused run must leave them byte
  // for byte, so an engine may not open its outputs for writing before its checks have passed.
  const std::string earlier = "the file of an earlier good run\n";
  for (const Case& c : cases) {
    // Each case gets its own folder, since several of them delete or cut files that the next one
    // needs.
    RunFolder f = folder(plots, t);
    test::writeFile(f.dir.file("d.COS"), earlier);
    test::writeFile(f.dir.file("d.DAT"), earlier);
    const ProcessResult r = c.run(f);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_TRUE((c.onOutput ? r.out : r.err).ends_with(c.message)) << c.what << ": " << r.out << r.err;
    EXPECT_EQ(test::readFile(f.dir.file("d.COS")), earlier) << c.what;
    EXPECT_EQ(test::readFile(f.dir.file("d.DAT")), earlier) << c.what;
    // The argument count is checked first: standard error holds the message and nothing else, and
    // no scratch file has been made.
    if (std::string(c.what) == "nine arguments") {
      EXPECT_EQ(r.err, c.message);
      EXPECT_TRUE(std::filesystem::is_empty(f.exec));
    }
    if (std::string(c.what) == "data without trait columns") {
      EXPECT_NE(r.out.find("\n\n Number of Iterations for Simulation ="), std::string::npos) << r.out;
    }
  }
}

// The files and console lines are the same whatever the number of threads:
// pairs are conditioned several at once, and (on 512 records or more) the
// rows of each inverse and covariance update are shared out.
TEST(Condit0, FilesAreTheSameWhateverTheThreadCount) {
#ifdef NDEBUG
  // 64 crosses in nine blocks make 576 records, enough to reach the sharing of rows within one
  // inverse. The smaller debug fixture has 64 records and tests only the pairs run side by side.
  const int parents = 8;
  const std::vector<Plot> plots = test::diallelPlots(test::fullDiallel(parents), {5, 4});  // 576 records
#else
  const int parents = 4;
  const std::vector<Plot> plots = twoEnvironments();
#endif
  const Traits t = seedTraits(plots);
  // The two seed engines share one folder and the two agronomy engines another. They write
  // different conditional files but the same d.DAT, which is why it is read straight after each
  // run.
  const RunFolder seed = folder(plots, t, parents);
  const RunFolder agronomy(test::dataText(plots, t.titles, t.values));
  for (const auto& [program, f, output] : {std::tuple{"condit0", &seed, "d.COS"}, std::tuple{"condit0F", &seed, "d.COF"},
                                           std::tuple{"condit1", &agronomy, "d.COS"}, std::tuple{"condit1F", &agronomy, "d.COF"}}) {
    std::string first;
    // There are two pairs, so 3 and 16 threads are more than the pairs can occupy. The run with
    // one thread comes first and sets the result the others must match.
    for (const char* threads : {"1", "3", "16"}) {
      const ProcessResult r = test::runProcess(test::chainCommand(test::modelExecProgram(program), conditionArguments(*f, 1, 1)),
                                               {.workingDirectory = f->exec, .environment = {std::string("MARL_THREADS=") + threads}});
      ASSERT_EQ(r.exitCode, 0) << program << " " << threads << ": " << r.err;
      // Console text and both files are joined, so a pair announced out of order counts as a
      // difference just as a changed digit does.
      const std::string all = r.out + r.err + test::readFile(f->dir.file(output)) + test::readFile(f->dir.file("d.DAT"));
      if (first.empty())
        first = all;
      else
        EXPECT_TRUE(all == first) << program << " with " << threads << " threads";
    }
  }
}

// ---- condit1, condit1F: the agronomy and animal models ----

// The agronomy traits of the seed fixture with cropgen_ad's model (A D AE DE Blk).
RunFolder agronomyFolder(const std::vector<Plot>& plots, const Traits& t) {
  return RunFolder(test::dataText(plots, t.titles, t.values));
}

// Both dense rules are switched on, and the loop over theta_A then checks that the data made the
// clamp act; without a negative estimate the test could not tell condit1's clamping from
// condit0's.
TEST(Condit1, StepOneAsTheDenseComputationWithEveryEstimateClampedAndTheZeroErrorRule) {
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  RunFolder f = agronomyFolder(plots, t);
  const ProcessResult r = f.run("condit1", conditionArguments(f, 1, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ConditionalTable table = readConditional(f.dir.file("d.COS"));
  EXPECT_EQ(table.header, "Year\tFemale\tMale\tCross\tBlock\tY1\tY2|Y1\tY3|Y2\t");
  const auto dense = expectDenseValues(f, table, plots, t, false, {.clampEvery = true, .zeroResidual = true});
  // Some pass-1 estimate was negative and is 0 here.
  bool clamped = false;
  for (const auto& [title, c] : dense)
    for (const double theta : c.thetaA) clamped = clamped || theta == 0;
  EXPECT_TRUE(clamped);
  // Tab-separated lines; no "Estimation" line.
  EXPECT_NE(test::readFile(f.dir.file("d.COS")).find("\n1\t1\t1\t0\t1\t"), std::string::npos);
  // Full equality again, which is what shows that no estimation line is printed.
  EXPECT_EQ(r.out, "  There are no device supporting CUDA, program is running on CPU!");
  EXPECT_TRUE(r.err.ends_with(kCompleted + f.dir.file("d.COS") + ".\n")) << r.err;
  EXPECT_TRUE(std::filesystem::is_empty(f.exec));
}

TEST(Condit1F, ConditionsTheLastTraitAndContrib1CAnalysesItsFile) {
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  RunFolder f = agronomyFolder(plots, t);
  const ProcessResult r = f.run("condit1F", conditionArguments(f, 1, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ConditionalTable table = readConditional(f.dir.file("d.COF"));
  EXPECT_EQ(table.header, "Year  Female  Male  Cross  Block  Y3 Y3|Y1 Y3|Y2 ");
  // Unlike condit1 this engine has no zero-residual rule, so an error estimate clamped to 0 falls
  // to the 1e-4 rule for A.
  expectDenseValues(f, table, plots, t, false, {.clampEvery = true});

  // The contribution engine of the chain analyses the file, reading nothing
  // on standard input: its contrast lines stand at 0.
  AasChainArguments a = f.arguments("E", 4, 0);
  a.analysedPath = f.dir.file("d.COF");
  // The input is one line that is not a number, so no contrast can be read from it.
  const ProcessResult contribution =
      test::runProcess(test::chainCommand(test::modelExecProgram("contrib1C"), a), {.workingDirectory = f.exec, .input = "x\n"});
  ASSERT_EQ(contribution.exitCode, 0) << contribution.err;
  const std::string report = test::readFile(f.dir.file("dC.VAR"));
  EXPECT_NE(report.find("\n Diallel Analysis of Trait, Y3|Y2, for Public Users.\n"), std::string::npos);
  const std::string zero = "Contrast/SE,   0, 0, 1, NS \n";
  std::size_t zeros = 0;
  // Visits each contrast line of the report and requires the zero text at that very place. The
  // count afterwards makes sure that there was at least one, as the loop would pass on a report
  // without any.
  for (std::size_t at = report.find("Contrast/SE,   "); at != std::string::npos; at = report.find("Contrast/SE,   ", at + 1), ++zeros)
    EXPECT_EQ(report.compare(at, zero.size(), zero), 0) << report.substr(at, 40);
  EXPECT_GT(zeros, 0u);
}

TEST(Condit1, SixDesignColumnsAddTheSexTitle) {
  // An animal herd: the sixth design column is the sex; herdgen_sexm's model.
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  // The design titles differ from those expected in the output, where Env becomes Year and Gen
  // becomes Cross: the engines write their fixed titles whatever the data call the columns.
  std::string data = "Env Female Male Gen Blk Sex Y1 Y2 \n";
  for (std::size_t r = 0; r < plots.size(); ++r) {
    const Plot& x = plots[r];
    // The sex alternates 1, 2, 1, 2 over the records, so the first record must end its design
    // values with 1.
    data += formatText("%d %d %d %d %d %d %.2f %.2f \n", x.env, x.female, x.male, x.gen, x.block, 1 + static_cast<int>(r % 2),
                             t.values[0][r], t.values[1][r]);
  }
  RunFolder f(data, "unused");
  // The generator writes the model file that the two engines read; the text given to the folder
  // above is only a placeholder for it.
  ASSERT_EQ(f.run("herdgen_sexm", f.arguments()).exitCode, 0);
  // The sex title carries its own two blanks, which is why they appear even in condit1's tabbed
  // title line. condit1 and condit1F form the same pair from two traits but put different ones
  // into column 0.
  for (const auto& [program, output, header, record] :
       {std::tuple{"condit1", "d.COS", "Year\tFemale\tMale\tCross\tBlock\tSex  Y1\tY2|Y1\t", "\n1\t1\t1\t0\t1\t1\t"},
        std::tuple{"condit1F", "d.COF", "Year  Female  Male  Cross  Block  Sex  Y2 Y2|Y1 ", "\n1  1  1  0  1  1  "}}) {
    const ProcessResult r = f.run(program, conditionArguments(f, 1, 0));
    ASSERT_EQ(r.exitCode, 0) << program << ": " << r.err;
    const std::string text = test::readFile(f.dir.file(output));
    EXPECT_EQ(text.substr(0, text.find('\n')), header) << program;
    EXPECT_NE(text.find(record), std::string::npos) << program;
  }
}

TEST(Condit1, RefusesBadRunsWithItsMessages) {
  const std::vector<Plot> plots = twoEnvironments();
  const Traits t = seedTraits(plots);
  struct Case {
    const char* program;
    int tokens;  // after the program name
    std::function<void(RunFolder&, AasChainArguments&)> change;
    const char* message;
  };
  // Eight tokens are too few and nine are enough to get as far as the files. The messages are
  // compared letter by letter, and those of the two programs differ, so neither may be replaced by
  // the other.
  const Case cases[] = {
      {"condit1", 8, nullptr, "Input agruments error.\n"},
      {"condit1F", 8, nullptr, "Input arguments error.\n"},
      {"condit1", 9, [](RunFolder& f, AasChainArguments& a) { a.dataPath = f.dir.file("no.pfd"); },
       "Can't Open This Data File. Quit Analysis! \n"},
      {"condit1F", 9, [](RunFolder& f, AasChainArguments&) { std::filesystem::remove(f.dir.file("d.MAT")); },
       "Can't Open *.mat File. Quit Analysis! \n"},
  };
  for (const Case& c : cases) {
    RunFolder f = agronomyFolder(plots, t);
    AasChainArguments a = conditionArguments(f, 1, 0);
    // The cases that only shorten the command line have no change to make, and calling an empty
    // function would throw.
    if (c.change) c.change(f, a);
    std::vector<std::string> argv = test::chainCommand(test::modelExecProgram(c.program), a);
    // One more than the token count, because the program's own path comes first.
    argv.resize(static_cast<std::size_t>(c.tokens) + 1);
    const ProcessResult r = test::runProcess(argv, {.workingDirectory = f.exec});
    EXPECT_EQ(r.exitCode, 1) << c.program << " " << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.program << ": " << r.err;
    // Neither extension may appear, whichever of the two programs was refused.
    EXPECT_FALSE(test::fileExists(f.dir.file("d.COS")) || test::fileExists(f.dir.file("d.COF"))) << c.program;
  }
}


// ---- locuscond1, locuscond1F: QTL data ----

// Six lines in two environments of two blocks; Y1, Y2 (half of Y1 and its
// own effects), and Y3 = -Y1 (a raw cross product with Y1 far below 0).
struct QtlData {
  std::vector<test::QtlRecord> records;
  std::vector<std::string> titles{"Y1", "Y2", "Y3"};
  // dir must stay declared before data and exec, whose initialisers ask it for paths; members are
  // initialised in the order of declaration.
  test::TempDir dir;
  std::string data = dir.file("q.pfd");
  std::string exec = dir.file("exec");

  QtlData() {
    test::Deviates z(17);
    std::vector<double> line(7), lineEnv(14);
    for (double& v : line) v = 1.5 * z.next();
    for (double& v : lineEnv) v = 0.6 * z.next();
    test::Deviates w(29);
    std::vector<double> line2(7);
    for (double& v : line2) v = 1.0 * w.next();
    for (int e = 1; e <= 2; ++e)
      for (int b = 1; b <= 2; ++b)
        for (int l = 1; l <= 6; ++l) {
          // An environment step, a block step, the line's effect, its effect in this environment
          // and an error. The same generator gave the line effects, so a change in the number of
          // draws above changes all the records.
          const double y1 = std::round((10 + e + 0.3 * b + line[static_cast<std::size_t>(l)] +
                                        lineEnv[static_cast<std::size_t>((e - 1) * 7 + l)] + 0.5 * z.next()) * 100) / 100;
          const double y2 = std::round((5 + 0.5 * y1 + line2[static_cast<std::size_t>(l)] + 0.5 * w.next()) * 100) / 100;
          // Y3 is negated after the rounding, which makes it the exact opposite of Y1. The loops
          // give 2 * 2 * 6 = 24 records.
          records.push_back({e, b, l, {y1, y2, -y1}});
        }
    std::filesystem::create_directory(exec);
    const test::QtlFixtureFiles files = test::qtlFixtureFiles(records, titles, 1, 1);
    // The table and the model stand beside the data path under their own extensions. q.pfd is only
    // named on the command line and is not written; the engines find the others from it.
    test::writeFile(dir.file("q.QTL"), files.table);
    test::writeFile(dir.file("q.MAT"), files.model);
  }
  // Trait numbers count from 1, as in the titles Y1 to Y3.
  std::vector<double> trait(int t) const {
    std::vector<double> v;
    for (const test::QtlRecord& r : records) v.push_back(r.traits[static_cast<std::size_t>(t - 1)]);
    return v;
  }
  std::vector<std::string> command(const char* program, int step = 1) const {
    QtlChainArguments a;
    a.language = "E";
    a.dataPath = data;
    a.environmentEffect = 1;
    a.blockEffect = 1;
    a.conditionStep = step;
    std::vector<std::string> argv{test::modelExecProgram(program)};
    for (const ChainToken& token : formatChainArguments(a)) argv.push_back(token.value);
    return argv;
  }
  ProcessResult run(const std::vector<std::string>& argv) const { return test::runProcess(argv, {.workingDirectory = exec}); }
};

// The file's lines split at white space: the titles, then per record its
// three design values and its trait values; every line ends with ";".
struct QtlConditionalFile {
  std::vector<std::string> titles;
  std::vector<std::vector<double>> columns;  // [trait column][record - 1]
};
// Expects three design columns. The closing ";" of the title line is a token of its own and must
// not be taken for a trait.
QtlConditionalFile readQtlConditional(const std::string& text) {
  QtlConditionalFile file;
  std::istringstream lines(text);
  std::string line, token;
  std::getline(lines, line);
  std::istringstream header(line);
  for (int c = 0; header >> token; ++c)
    if (c >= 3 && token != ";") file.titles.push_back(token);
  file.columns.resize(file.titles.size());
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    for (int c = 0; c < 3; ++c) fields >> token;
    for (std::vector<double>& column : file.columns) {
      fields >> token;
      column.push_back(std::stod(token));
    }
    // After as many values as there are titles the next token must be the semicolon, so a record
    // with too many values is noticed here.
    fields >> token;
    EXPECT_EQ(token, ";");
  }
  return file;
}

TEST(Locuscond1, ConditionsByStepAsTheDenseComputation) {
  const QtlData q;
  const ProcessResult r = q.run(q.command("locuscond1"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = test::readFile(q.dir.file("q.COS"));
  // The design titles are the table's own, as this form has no fixed ones. The last tab is the
  // separator of Y3|Y2, and the two blanks belong to the line end.
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Env\tBlk\tLine\tY1\tY2|Y1\tY3|Y2\t  ;\n");
  EXPECT_NE(text.find("\n1\t1\t1\t"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\t  ;\n"));
  const QtlConditionalFile file = readQtlConditional(text);
  ASSERT_EQ(file.titles.size(), 3u);
  const ModelFile m = parseModelFile(test::readFile(q.dir.file("q.MAT")), "q.MAT");
  // Pair i conditions trait i + 1 on trait i. It stands in column i of the file because column 0
  // is Y1 itself.
  for (int pair = 1; pair <= 2; ++pair) {
    const std::vector<double> a = q.trait(pair), b = q.trait(pair + 1);
    // The QTL engines have no covariance components, hence the empty pair list, and they clamp
    // every estimate of pass 1.
    const DenseConditional want = denseConditional(m, {}, a, b, {.clampEvery = true});
    double largest = 0, worst = 0, moved = 0;
    for (std::size_t r = 0; r < b.size(); ++r) {
      largest = std::max(largest, std::fabs(b[r]));
      worst = std::max(worst, std::fabs(file.columns[static_cast<std::size_t>(pair)][r] - want.values[r]));
      moved = std::max(moved, std::fabs(want.values[r] - b[r]));
    }
    EXPECT_LT(worst, 1e-3 * largest) << file.titles[static_cast<std::size_t>(pair)];
    EXPECT_GT(moved, 0.1) << "pair " << pair;
  }
  EXPECT_NE(r.out.find("\n\n Total size = 24, Fixed effect = 1, Random factor = 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nEstimation 1 for Y2|Y1\n\nEstimation 2 for Y3|Y2\n"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_empty(q.exec));
}

TEST(Locuscond1F, ConditionsTheLastTraitEvenOnItsNegative) {
  const QtlData q;
  const ProcessResult r = q.run(q.command("locuscond1F"));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = test::readFile(q.dir.file("q.COF"));
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Env Blk Line Y3 Y3|Y1 Y3|Y2  ;\n");
  EXPECT_NE(text.find("\n1  1  1  "), std::string::npos);
  EXPECT_TRUE(text.ends_with("  ;\n"));
  // Y3 = -Y1 conditioned on Y1 is analysed: nothing of it is left but what
  // the fixed effect takes.
  const QtlConditionalFile file = readQtlConditional(text);
  ASSERT_EQ(file.titles, (std::vector<std::string>{"Y3", "Y3|Y1", "Y3|Y2"}));
  const ModelFile m = parseModelFile(test::readFile(q.dir.file("q.MAT")), "q.MAT");
  // A is Y1 and B is Y3. Had the rules changed no estimate, C_AB would be exactly -V_A, and each
  // value would be -y_A + (y_A - mean), that is minus the mean of Y1 in the record's environment.
  const DenseConditional want = denseConditional(m, {}, q.trait(1), q.trait(3), {.clampEvery = true});
  for (std::size_t r = 0; r < want.values.size(); ++r) EXPECT_NEAR(file.columns[1][r], want.values[r], 1e-2) << r;
  EXPECT_NE(r.out.find("Total size = 24, Fixed effect = 1, Random factor = 4\n"), std::string::npos);
  // The size line must come without the leading blank lines that locuscond1 prints before it.
  EXPECT_EQ(r.out.find("\n\n Total size"), std::string::npos);
  // The estimation lines follow each other directly, while locuscond1 puts an empty line before
  // each.
  EXPECT_NE(r.out.find("Estimation 1 for Y3|Y1\nEstimation 2 for Y3|Y2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("\n  This program will read your data file for making several matrices."), std::string::npos);
}

TEST(Locuscond1, FilesAreTheSameWhateverTheThreadCount) {
  const QtlData q;
  for (const auto& [program, output] : {std::pair{"locuscond1", "q.COS"}, std::pair{"locuscond1F", "q.COF"}}) {
    std::string first;
    for (const char* threads : {"1", "4"}) {
      const ProcessResult r = test::runProcess(q.command(program), {.workingDirectory = q.exec,
                                                                    .environment = {std::string("MARL_THREADS=") + threads}});
      ASSERT_EQ(r.exitCode, 0) << program << " " << threads << ": " << r.err;
      // All runs use one folder, so the files are read before the next run writes over them; q.DAT
      // is shared by the two programs.
      const std::string all = r.out + r.err + test::readFile(q.dir.file(output)) + test::readFile(q.dir.file("q.DAT"));
      if (first.empty())
        first = all;
      else
        EXPECT_TRUE(all == first) << program << " with " << threads << " threads";
    }
  }
}

TEST(Locuscond1, RefusesBadRuns) {
  const QtlData q;
  const std::string banner = "\n  Maximal number of trait columns is 100.\n";
  // Five arguments are too few.
  for (const char* program : {"locuscond1", "locuscond1F"}) {
    std::vector<std::string> argv = q.command(program);
    argv.resize(5);
    const ProcessResult r = q.run(argv);
    EXPECT_EQ(r.exitCode, 1) << program;
    // The comparison is exact for locuscond1F too, so the arguments are checked before its banner
    // is printed.
    EXPECT_EQ(r.err, "Input arguments error.\n") << program;
  }
  // No QTL table: locuscond1 says so; locuscond1F ends after its banner.
  std::filesystem::remove(q.dir.file("q.QTL"));
  const ProcessResult step = q.run(q.command("locuscond1"));
  EXPECT_EQ(step.exitCode, 1);
  // locuscond1 ends this message with a line break straight after the exclamation mark, where
  // condit0 leaves a blank and no line break.
  EXPECT_EQ(step.err, "Can't Open This Data File. Quit Analysis!\n");
  const ProcessResult final = q.run(q.command("locuscond1F"));
  EXPECT_EQ(final.exitCode, 1);
  // The banner's last English line must also be the last text on standard error: the run fails on
  // the table without saying so, and only the exit code tells.
  EXPECT_TRUE(final.err.ends_with(banner)) << final.err;
  EXPECT_FALSE(test::fileExists(q.dir.file("q.COS")) || test::fileExists(q.dir.file("q.COF")));
}

}  // namespace
}  // namespace marl
