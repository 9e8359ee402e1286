// trial_multi and trial_weighted as processes on a trial that trialgen_test
// writes: the components against the dense MINQUE, means, contrasts (value,
// S.E., z) and stability against computations from their definitions on the
// data as the test wrote them; the standard input in its line-end forms, the
// files kept and removed, the refused runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "engines/common/trial_fixed_model.h"
#include "platform/text_encoding.h"
#include "run_support/replaced_file.h"
#include "run_support/text_format.h"
#include "tests/support/closeness.h"
#include "tests/support/dense_reference.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

using test::Dense;

// These sizes give 4 x 2 x 3 x 2 = 48 records, 12 of each variety. The tests also write them out
// as literals (four coefficients per contrast, "Mean of Variety 4", nt=48), so changing a constant
// means changing those strings too.
constexpr int kV = 4, kY = 2, kL = 3, kR = 2;

// One record of the trial: variety, year, location and block, all numbered from 1, and the values
// of the two traits.
struct Plot {
  int v, y, l, b;
  double t1, t2;
};

// A complete Test trial: every variety in both blocks of every year and
// location; two traits with variety, environment and G x E parts.
struct TrialData {
  // The records stand in the order of the data lines in `text`, and record r is row r of every
  // matrix and vector built below.
  std::vector<Plot> plots;
  std::string text;
  // The seed is fixed, so every TrialData built by this program holds the same records; a test
  // that makes a second one gets the trial of the fixture again.
  TrialData() {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    // One environment effect per year x location cell (6) and one interaction effect per variety
    // and cell (24, variety by variety).
    std::vector<double> env(kY * kL), ge(kV * kY * kL);
    for (double& e : env) e = 3.0 * noise(random);
    for (double& g : ge) g = 0.8 * noise(random);
    text = "Var Year Loc Blk yield height\n";
    for (int y = 1; y <= kY; ++y)
      for (int l = 1; l <= kL; ++l)
        for (int b = 1; b <= kR; ++b)
          for (int v = 1; v <= kV; ++v) {
            // The cell number counts from 0 with the location running fastest: year 2, location 1
            // gives (2 - 1) * 3 + 1 - 1 = 3.
            const int e = (y - 1) * kL + l - 1;
            // The factor 1.0 + 0.1 * v makes the varieties respond differently to the environment,
            // 1.1 for variety 1 up to 1.4 for variety 4, so the stability slopes checked later
            // differ between varieties.
            const double t1 = 20 + v + (1.0 + 0.1 * v) * env[static_cast<std::size_t>(e)] +
                              ge[static_cast<std::size_t>((v - 1) * kY * kL + e)] + 0.5 * noise(random);
            const double t2 = 50 + 2 * v + env[static_cast<std::size_t>(e)] + noise(random);
            text += formatText("%d %d %d %d %.3f %.3f\n", v, y, l, b, t1, t2);
            // The values are kept as read back from three decimals, not as computed. The programs
            // see just the printed digits, and the references have to start from the same numbers.
            plots.push_back({v, y, l, b, std::stod(formatText("%.3f", t1)), std::stod(formatText("%.3f", t2))});
          }
  }
  int n() const { return static_cast<int>(plots.size()); }
};

// The groups of records of each random term as trialgen_test forms them for
// this design: Year, Loc, Year x Loc, Var x Year, Var x Loc, Var x Year x
// Loc, Block; then the error. Level order does not matter to V.
std::vector<Dense> componentMatrices(const TrialData& data) {
  using Key = std::vector<int>;
  // The order of the keys is the order of the components everywhere below: in theta, in the
  // printed names and in the labels of the composite. Two records belong to the same level when
  // their keys are equal; a block is told apart by its year and location too, which gives 12
  // blocks.
  const std::vector<std::function<Key(const Plot&)>> keys{
      [](const Plot& p) { return Key{p.y}; },
      [](const Plot& p) { return Key{p.l}; },
      [](const Plot& p) { return Key{p.y, p.l}; },
      [](const Plot& p) { return Key{p.v, p.y}; },
      [](const Plot& p) { return Key{p.v, p.l}; },
      [](const Plot& p) { return Key{p.v, p.y, p.l}; },
      [](const Plot& p) { return Key{p.y, p.l, p.b}; },
  };
  const int n = data.n();
  std::vector<Dense> v;
  for (const auto& key : keys) {
    // Element (i, j) is 1 where records i and j share a level, which is the product Z Z^T of the
    // term's incidence matrix. Rows and columns of Dense count from 1, the records from 0.
    Dense m(n, n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (key(data.plots[static_cast<std::size_t>(i - 1)]) == key(data.plots[static_cast<std::size_t>(j - 1)]))
          m(i, j) = 1.0;
    v.push_back(m);
  }
  // The error has to come last: minque() leaves out the last matrix when it sums V0, because it
  // starts from the identity.
  v.push_back(Dense::identity(n));
  return v;
}

// The values of a trait as percentages of the check variety (the last).
std::vector<double> checkPercent(const TrialData& data, double Plot::*trait) {
  // The sum and count over the check records give its mean, 100 * value * count / sum being the
  // value over that mean. With a check mean of 25, a value of 30 becomes 120.
  double sum = 0;
  int count = 0;
  for (const Plot& p : data.plots)
    if (p.v == kV) {
      sum += p.*trait;
      ++count;
    }
  std::vector<double> z;
  // Every record is transformed, the check's own as well, so the check variety averages 100
  // afterwards.
  for (const Plot& p : data.plots) z.push_back(p.*trait * 100.0 * count / sum);
  return z;
}

// Turns a vector counted from 0 into an n x 1 matrix counted from 1, so that it can enter the
// matrix products.
Dense column(const std::vector<double>& values) {
  Dense c(static_cast<int>(values.size()), 1);
  for (std::size_t i = 0; i < values.size(); ++i) c(static_cast<int>(i + 1), 1) = values[i];
  return c;
}

// MINQUE(1) with the fixed levels x: theta = M^+ q of y1, y2.
std::vector<double> minque(const Dense& x, const std::vector<Dense>& v, const std::vector<double>& y1,
                           const std::vector<double>& y2) {
  // MINQUE(1) takes the prior value 1 for every component, so V0 is the plain sum of all the
  // matrices. The identity stands for the error term here, and the loop stops one short of the end
  // so as not to add it twice.
  Dense v0 = Dense::identity(x.rows());
  for (std::size_t k = 0; k + 1 < v.size(); ++k) v0 = v0 + v[k];
  // The projection takes out the fixed effects in x. The columns of x may be linearly dependent,
  // as they are in the Treat test.
  const Dense q = test::projection(v0, x, {.relative = 1e-9});
  // The pseudo-inverse also covers a term without levels: its matrix is zero, so its row and
  // column of M are zero and its estimate comes out as 0. With y1 equal to y2 the result holds
  // variance components, with two different traits covariance components.
  const Dense theta = test::symmetricPseudoInverse(test::minqueMatrix(q, v), {.relative = 1e-9}) *
                      test::minqueRightSide(q, v, column(y1), column(y2));
  std::vector<double> result;
  for (int i = 1; i <= theta.rows(); ++i) result.push_back(theta(i, 1));
  return result;
}

// With the varieties fixed.
std::vector<double> minque(const TrialData& data, const std::vector<Dense>& v, const std::vector<double>& y1,
                           const std::vector<double>& y2) {
  // One column per variety and a single 1 in each row. A column for the general mean is not
  // needed, since the variety columns add up to it.
  Dense x(data.n(), kV);
  for (int r = 1; r <= data.n(); ++r) x(r, data.plots[static_cast<std::size_t>(r - 1)].v) = 1.0;
  return minque(x, v, y1, y2);
}

// c^T V c with V = sum theta_k V_k.
double quadraticForm(const std::vector<Dense>& v, const std::vector<double>& theta, const std::vector<double>& c) {
  const Dense cc = column(c);
  double sum = 0;
  // Each product is a 1 x 1 matrix. The total is the variance of the linear combination c^T y
  // under the components theta, and callers take its square root as the S.E. of a mean or
  // contrast.
  for (std::size_t k = 0; k < v.size(); ++k) sum += theta[k] * (test::transpose(cc) * v[k] * cc)(1, 1);
  return sum;
}

// Coefficients a_v / n_v on the records of each variety.
std::vector<double> varietyCoefficients(const TrialData& data, const std::vector<double>& a) {
  // One element more than there are varieties, so that the variety number itself is the index;
  // element 0 stays unused.
  std::vector<int> counts(kV + 1, 0);
  for (const Plot& p : data.plots) ++counts[static_cast<std::size_t>(p.v)];
  std::vector<double> c;
  // The dot product of these coefficients with the data is the sum of a_v times the mean of
  // variety v. For a = (1, 0, -1, 0) a record of variety 1 gets 1/12, one of variety 3 gets -1/12
  // and the others 0.
  for (const Plot& p : data.plots) c.push_back(a[static_cast<std::size_t>(p.v - 1)] / counts[static_cast<std::size_t>(p.v)]);
  return c;
}

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// The jackknife slope of one variety over the year x location cells: y_e the
// variety's cell sum, x_e the mean of the varieties' cell means; the slope
// by least squares on all cells less one.
double jackknifeSlope(const TrialData& data, const std::vector<double>& z, int variety) {
  // The environments are the 2 x 3 = 6 year x location cells, numbered as in TrialData.
  const int E = kY * kL;
  std::vector<double> x(E, 0.0), y(E, 0.0);
  // Both tables are indexed by cell and then by variety number; `counts` starts as a copy of the
  // zeros.
  std::vector<std::vector<double>> sums(E, std::vector<double>(kV + 1, 0.0)), counts = sums;
  for (std::size_t r = 0; r < data.plots.size(); ++r) {
    const Plot& p = data.plots[r];
    const int e = (p.y - 1) * kL + p.l - 1;
    sums[static_cast<std::size_t>(e)][static_cast<std::size_t>(p.v)] += z[r];
    counts[static_cast<std::size_t>(e)][static_cast<std::size_t>(p.v)] += 1;
  }
  for (int e = 0; e < E; ++e) {
    // x is the same for every variety, since it averages the cell means of all of them. y is a sum
    // over the two blocks and not a mean, so the slope here is twice the one that cell means would
    // give.
    for (int v = 1; v <= kV; ++v) x[static_cast<std::size_t>(e)] += sums[static_cast<std::size_t>(e)][static_cast<std::size_t>(v)] / counts[static_cast<std::size_t>(e)][static_cast<std::size_t>(v)] / kV;
    y[static_cast<std::size_t>(e)] = sums[static_cast<std::size_t>(e)][static_cast<std::size_t>(variety)];
  }
  // Fits the line without cell `left`; -1 matches no cell and so gives the slope on all six.
  auto slope = [&](int left) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0, m = 0;
    for (int e = 0; e < E; ++e)
      if (e != left) {
        sx += x[static_cast<std::size_t>(e)];
        sy += y[static_cast<std::size_t>(e)];
        sxx += x[static_cast<std::size_t>(e)] * x[static_cast<std::size_t>(e)];
        sxy += x[static_cast<std::size_t>(e)] * y[static_cast<std::size_t>(e)];
        ++m;
      }
    // The usual least squares slope with m, the number of cells kept, in place of n: 6 for the
    // full fit, 5 with one cell left out.
    return (m * sxy - sx * sy) / (m * sxx - sx * sx);
  };
  double pseudo = 0;
  // The pseudo-value of cell e is 6 * b - 5 * b(e), with b the slope on all cells and b(e) the one
  // without e. The estimate is the mean of the six pseudo-values.
  for (int e = 0; e < E; ++e) pseudo += (E * slope(-1) - (E - 1) * slope(e)) / E;
  return pseudo;
}

// ---- the report ----

std::vector<std::string> lines(const std::string& text) {
  // Splits at '\n', which is dropped; a last line without a line end is still returned.
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The numbers after the first comma of the lines that start with `prefix`,
// in the order of the report (from the n-th such line on).
std::vector<double> numbersAfter(const std::string& report, const std::string& prefix, int skip = 0) {
  // `skip` goes down only on a line that has the prefix, because the first half of the condition
  // ends the test for the others. Skipping t - 1 lines therefore lands on the section of trait t
  // when each trait prints the line once.
  for (const std::string& line : lines(report)) {
    if (line.rfind(prefix, 0) != 0 || skip-- > 0) continue;
    std::vector<double> values;
    // The search starts at the last character of the prefix, so a prefix that ends in a comma,
    // such as "Var(Year) =,", yields the number directly behind it as element 0.
    std::size_t at = line.find(',', prefix.size() - 1);
    while (at != std::string::npos) {
      // strtod passes over the blanks in front of a number and stops at the next comma, so each
      // field is read by itself. A field without a number gives 0.
      values.push_back(std::strtod(line.c_str() + at + 1, nullptr));
      at = line.find(',', at + 1);
    }
    return values;
  }
  // The failure does not stop the caller; the empty vector does, as the callers' at(0) throws on
  // it.
  ADD_FAILURE() << "no line " << prefix;
  return {};
}

// The slope of the trait-th section for this variety, with traits counted from 1. The heading must
// be the whole line, so variety 1 does not match variety 10.
double stabilitySlope(const std::string& report, int variety, int trait) {
  int seen = 0;
  const std::vector<std::string> all = lines(report);
  // The value stands two lines below the heading, behind the text " b = ". The counter `seen`
  // moves on matching headings only.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == formatText(" Stability Analysis for Variety %d:", variety) && seen++ == trait - 1)
      return std::strtod(all[i + 2].c_str() + std::string(" b = ").size(), nullptr);
  ADD_FAILURE() << "no stability of variety " << variety;
  return 0;
}

// Takes out what differs between two runs on the same data, so that the rest can be compared as
// text. The line end after the date stays, while everything from the time used to the end of the
// report is cut.
std::string withoutDate(std::string report) {
  const std::size_t at = report.find("Date and Time for Analysis:");
  if (at != std::string::npos) report.erase(at, report.find('\n', at) - at);
  const std::size_t time = report.find("Time Used (Hour)");
  if (time != std::string::npos) report.erase(time);
  return report;
}

// Gives each test a fresh directory with the trial and the output of trialgen_test in it, because
// the engines work on what that generator has prepared. Tests that rewrite the data file have to
// run the generator again themselves. The dense component matrices `v` belong to the design, not
// to the trait values, so one set serves all traits.
class TrialEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    test::writeFile(dir.file("t.pfd"), data.text);
    const test::ProcessResult generator =
        test::runProcess({test::modelExecProgram("trialgen_test"), "E", dir.file("t.pfd")}, {.workingDirectory = dir.path()});
    // A fatal failure in SetUp keeps the body of the test from running on a trial without its
    // model.
    ASSERT_EQ(generator.exitCode, 0) << generator.err;
  }
  // Runs an engine in English on the trial. `ck` is "1" or "0" for the check transformation,
  // `contrasts` is the number of contrasts as text, and `input` is the whole standard input: for
  // trial_weighted the weights first, then the coefficients variety by variety.
  test::ProcessResult run(const std::string& program, const std::string& ck, const std::string& contrasts,
                          const std::string& input, std::vector<std::string> environment = {}) {
    return test::runProcess({test::modelExecProgram(program), "E", dir.file("t.pfd"), ck, contrasts},
                            {.workingDirectory = dir.path(), .input = input, .environment = environment});
  }

  test::TempDir dir;
  TrialData data;
  // Has to be declared after `data`, since members are initialized in the order of their
  // declaration and this one reads the records.
  std::vector<Dense> v = componentMatrices(data);
};

TEST_F(TrialEngines, MultiReportsComponentsMeansContrastsAndStabilityOfEveryTrait) {
  // Eight numbers for two contrasts of four varieties: 1 0 -1 0 and 1 1 0 -1.
  const test::ProcessResult r = run("trial_multi", "1", "2", "1\n0\n-1\n0\n1\n1\n0\n-1\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("t.VAR"));
  EXPECT_NE(report.find("with TRIAL_MULTI.EXE"), std::string::npos);
  EXPECT_NE(report.find("\n Contrast 1\n +<1>  -<3> \n\n"), std::string::npos);
  EXPECT_NE(report.find("\n Contrast 2\n +<1>  +<2>  -<4> \n\n"), std::string::npos);
  // trial_multi leaves these two files behind when it ends; trial_weighted can take them up
  // afterwards.
  EXPECT_TRUE(test::fileExists(dir.file("matrix.uq3")) && test::fileExists(dir.file("matrix.uq4")));

  // The generator writes the join sign in GBK; an English report holds it in UTF-8.
  const char* names[] = {"Year", "Loc", "Year×Loc", "Var×Year", "Var×Loc", "Var×Year×Loc", "Block", "Error"};
  double Plot::*traits[] = {&Plot::t1, &Plot::t2};
  // Every quantity is printed once per trait, so trait t is found by passing over t - 1 matching
  // lines.
  for (int t = 1; t <= 2; ++t) {
    const std::vector<double> z = checkPercent(data, traits[t - 1]);
    // The same values on both sides give the variance components of the trait.
    std::vector<double> theta = minque(data, v, z, z);
    double largest = 0;
    // Negative estimates count as 0, as in the report. The inner assignment stores the clipped
    // value in theta, and the outer one keeps the largest component for the tolerance below.
    for (double& value : theta) largest = std::max(largest, value = std::max(value, 0.0));
    std::vector<double> printed;
    for (int k = 0; k < 8; ++k) {
      printed.push_back(numbersAfter(report, formatText("Var(%s) =,", names[k]), t - 1).at(0));
      // The tolerance is measured against the largest component, since a component near 0 or
      // clipped to 0 has no meaningful relative error.
      EXPECT_NEAR(printed.back(), theta[static_cast<std::size_t>(k)], 2e-3 * largest) << names[k] << " trait " << t;
    }
    // Means with the S.E. of the printed components; the check variety is 100.
    for (int variety = 1; variety <= kV; ++variety) {
      std::vector<double> a(kV, 0.0);
      a[static_cast<std::size_t>(variety - 1)] = 1.0;
      // The coefficients pick out the mean of a single variety: 1/12 on each of its records.
      const std::vector<double> c = varietyCoefficients(data, a);
      const std::vector<double> mean = numbersAfter(report, formatText("Mean of Variety %d =,", variety), t - 1);
      test::expectClose(mean.at(0), dot(c, z), test::relative(1e-5), "mean");
      // The S.E. is built from the printed components, not from theta. A component may differ from
      // the reference by up to 2e-3 of the largest, which would hide behind or break the tighter
      // 1e-4 asked for here.
      test::expectClose(mean.at(1), std::sqrt(quadraticForm(v, printed, c)), test::relative(1e-4), "mean S.E.");
    }
    // The check is the yardstick of the percentages, so its mean is 100 for either trait.
    EXPECT_NEAR(numbersAfter(report, "Mean of Variety 4 =,", t - 1).at(0), 100.0, 1e-3);
    // Contrasts after the group rule: (1, 0, -1, 0) and (1, 1, 0, -2).
    const std::vector<std::vector<double>> contrasts{{1, 0, -1, 0}, {1, 1, 0, -2}};
    // The second contrast was entered as 1 1 0 -1, which does not add up to 0. Two varieties stand
    // against one, so the expected coefficient of variety 4 is -2.
    for (int k = 1; k <= 2; ++k) {
      const std::vector<double> c = varietyCoefficients(data, contrasts[static_cast<std::size_t>(k - 1)]);
      const double value = dot(c, z), se = std::sqrt(quadraticForm(v, printed, c));
      const std::vector<double> line = numbersAfter(report, formatText("Contrast %d,", k), t - 1);
      test::expectClose(line.at(0), value, test::relative(1e-5), "contrast value");
      test::expectClose(line.at(1), se, test::relative(1e-4), "contrast S.E.");
      // The report gives z without a sign, hence the absolute value; the contrast value itself
      // keeps its sign.
      test::expectClose(line.at(2), std::fabs(value) / se, test::relative(1e-4), "contrast z");
    }
    for (int variety = 1; variety <= kV; ++variety)
      test::expectClose(stabilitySlope(report, variety, t), jackknifeSlope(data, z, variety), test::relative(1e-4),
                        "stability b");
  }
}

// With both arguments "0" the program must finish on an empty standard input, without prompting
// for coefficients and without a contrast section in the report.
TEST_F(TrialEngines, MultiWithoutCheckTransformationOrContrastsReadsNothing) {
  const test::ProcessResult r = run("trial_multi", "0", "0", "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("t.VAR"));
  EXPECT_EQ(r.err.find("Input Coefficients"), std::string::npos);
  EXPECT_EQ(report.find("Contrast"), std::string::npos);
  std::vector<double> y;
  // The trait as written in the data file, since no transformation was asked for.
  for (const Plot& p : data.plots) y.push_back(p.t1);
  std::vector<double> a(kV, 0.0);
  a[0] = 1.0;
  test::expectClose(numbersAfter(report, "Mean of Variety 1 =,").at(0), dot(varietyCoefficients(data, a), y),
                    test::relative(1e-5), "mean in the trait's own units");
}

TEST_F(TrialEngines, StandardInputInEveryLineEndGivesTheSameReport) {
  std::string first;
  for (const char* end : {"\n", "\r\n", "\r"}) {
    std::string input;
    // Each value is closed by the line end under test, the last one too. With "\r" alone the input
    // holds no '\n' at all.
    for (const char* value : {"1", "0", "-1", "0"}) input += std::string(value) + end;
    const test::ProcessResult r = run("trial_multi", "1", "1", input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string report = withoutDate(test::readFile(dir.file("t.VAR")));
    // The run with "\n" sets the reference, so the comparison tells something from the second line
    // end on.
    if (first.empty()) first = report;
    EXPECT_EQ(report, first);
  }
}

TEST_F(TrialEngines, ReportsAreTheSameForEveryThreadCount) {
  for (const char* program : {"trial_multi", "trial_weighted"}) {
    // trial_weighted needs two weights in front of the four coefficients; trial_multi reads the
    // coefficients only.
    const std::string input = std::string(program) == "trial_multi" ? "1\n0\n-1\n0\n" : "0.5\n0.5\n1\n0\n-1\n0\n";
    const std::string report = std::string(program) == "trial_multi" ? "t.VAR" : "t.COV";
    std::string first;
    // The number of threads reaches the program through its environment. The reports must agree to
    // the last character, not just within a tolerance.
    for (const char* threads : {"MARL_THREADS=1", "MARL_THREADS=4"}) {
      // Each run prepares its own MINQUE rows (trial_weighted would use
      // those trial_multi left, summed at trial_multi's widths).
      std::remove(dir.file("matrix.uq3").c_str());
      std::remove(dir.file("matrix.uq4").c_str());
      ASSERT_EQ(run(program, "1", "1", input, {threads}).exitCode, 0);
      const std::string text = withoutDate(test::readFile(dir.file(report)));
      if (first.empty()) first = text;
      EXPECT_EQ(text, first) << program;
    }
  }
}

// Both runs are given "0" for the check transformation, yet the expected values of trial_weighted
// are check percentages: it transforms the traits whatever that argument says.
TEST_F(TrialEngines, WeightedReportsTheCompositeOfTheCheckPercentages) {
  // This run comes first so that trial_weighted finds matrix.uq3 and matrix.uq4 in the directory;
  // the check further down shows that they are gone afterwards.
  ASSERT_EQ(run("trial_multi", "0", "1", "1\n0\n-1\n0\n").exitCode, 0);
  const test::ProcessResult r = run("trial_weighted", "0", "1", "0.6\n0.4\n1\n0\n-1\n0\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("t.COV"));
  EXPECT_NE(report.find("<W1>: 0.6, <W2>: 0.4, \n\n"), std::string::npos);
  // The sizes follow from the design: 48 records, 4 varieties, 7 random terms besides the error,
  // and 2 + 3 + 6 + 8 + 12 + 24 + 12 = 67 levels in all, with 24 in the largest term.
  EXPECT_NE(r.err.find("\n\n nt=48, nx=4, mk=7, mt=67, mh=24, ml=8 \n"), std::string::npos) << r.err;
  EXPECT_NE(report.find("with TRIAL_WEIGHTED.EXE"), std::string::npos);
  for (const char* scratch : {"matrix.uq3", "matrix.uq4", "matrix.dat"}) EXPECT_FALSE(test::fileExists(dir.file(scratch)));

  const std::vector<double> z1 = checkPercent(data, &Plot::t1), z2 = checkPercent(data, &Plot::t2);
  const double w1 = 0.6, w2 = 0.4;
  std::vector<double> theta11 = minque(data, v, z1, z1), theta22 = minque(data, v, z2, z2);
  // Covariance components may well be negative, so these stay as they are, while the two sets of
  // variances are clipped at 0.
  const std::vector<double> theta12 = minque(data, v, z1, z2);
  for (double& value : theta11) value = std::max(value, 0.0);
  for (double& value : theta22) value = std::max(value, 0.0);
  // The labels from the generator's term names.
  const char* labels[] = {"Var(Y)", "Var(L)", "Var(YL)", "Var(GY)", "Var(GL)", "Var(GYL)", "(B)", "(e)"};
  std::vector<double> composite;
  double largest = 0;
  for (int k = 0; k < 8; ++k) {
    const std::size_t i = static_cast<std::size_t>(k);
    // The prefix and the label join without a blank, as in "Estimate for VarVar(Y) =,". Only the
    // first matching line is read, which holds the variance of trait 1 or the covariance of traits
    // 1 and 2.
    for (const auto& [prefix, expected] : {std::pair{"Estimate for Var", theta11[i]}, std::pair{"Estimate for Cov", theta12[i]}}) {
      // The scale is at least 1, so the tolerance of 2e-3 * 10 * scale never falls below 0.02
      // percentage points squared.
      const double scale = std::max({theta11[3], theta11[7], 1.0});
      EXPECT_NEAR(numbersAfter(report, prefix + std::string(labels[k]) + " =,").at(0), expected, 2e-3 * scale * 10)
          << prefix << labels[k];
    }
    // The variance of w1 * z1 + w2 * z2, component by component: here 0.36 * theta11 + 0.48 *
    // theta12 + 0.16 * theta22.
    composite.push_back(w1 * w1 * theta11[i] + 2 * w1 * w2 * theta12[i] + w2 * w2 * theta22[i]);
    largest = std::max(largest, composite.back());
  }
  std::vector<double> z;
  // The composite trait itself, record by record. Means, contrasts and stability of the report
  // must equal those computed from it directly.
  for (std::size_t r = 0; r < z1.size(); ++r) z.push_back(w1 * z1[r] + w2 * z2[r]);
  const std::vector<double> c = varietyCoefficients(data, {1, 0, -1, 0});
  const double value = dot(c, z), se = std::sqrt(quadraticForm(v, composite, c));
  const std::vector<double> line = numbersAfter(report, "Cont. 1,");
  test::expectClose(line.at(0), value, test::relative(1e-5), "contrast value");
  // Looser than in the trial_multi test, because the S.E. rests on the reference components here
  // and not on the printed ones.
  test::expectClose(line.at(1), se, test::relative(2e-3), "contrast S.E.");
  test::expectClose(line.at(2), std::fabs(value) / se, test::relative(2e-3), "contrast z");
  EXPECT_NE(report.find("\n Combined Variety Mean:\n\n Mean of Variety:,    Mean,   S.E.\n"), std::string::npos);
  EXPECT_NE(report.find("Order of b ( 4), "), std::string::npos);
  // The composite counts as one trait, so the stability of each variety is looked up in its first
  // section.
  for (int variety = 1; variety <= kV; ++variety)
    test::expectClose(stabilitySlope(report, variety, 1), jackknifeSlope(data, z, variety), test::relative(1e-3),
                      "stability b");
}

// trial_weighted keeps the check percentages of every trait in "matrix.dat"
// (n + 1 floats per trait, element 0 a placeholder) and removes the file at
// the end: a second name given to the file while the run waits for its
// contrasts keeps what the run wrote into it.
TEST_F(TrialEngines, WeightedWritesTheTransformedTraitsToMatrixDatAndRemovesIt) {
  // Started without its whole input, so that the run can be stopped halfway and its files looked
  // at.
  test::RunningProcess held({test::modelExecProgram("trial_weighted"), "E", dir.file("t.pfd"), "1", "1"},
                            {.workingDirectory = dir.path()});
  // Just the two weights. The program then waits for coefficients, and its prompt shows that it
  // has got that far.
  ASSERT_TRUE(held.send("0.6\n0.4\n"));
  ASSERT_TRUE(held.awaitOutput("Seting Contrast Test"));
  ASSERT_TRUE(test::fileExists(dir.file("matrix.dat")));
  // A hard link is a second name for the same file. Removing "matrix.dat" takes away one name, and
  // the contents stay readable under "kept.dat".
  std::filesystem::create_hard_link(dir.file("matrix.dat"), dir.file("kept.dat"));
  ASSERT_TRUE(held.send("1\n0\n-1\n0\n"));
  const test::ProcessResult r = held.finish();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_FALSE(test::fileExists(dir.file("matrix.dat")));

  const std::string bytes = test::readFile(dir.file("kept.dat"));
  const std::size_t n = data.plots.size();
  // Two traits of 48 + 1 floats each, 98 in all. The size has to be right before the bytes are
  // copied into the vector.
  ASSERT_EQ(bytes.size(), 2 * (n + 1) * sizeof(float));
  std::vector<float> stored(2 * (n + 1));
  std::memcpy(stored.data(), bytes.data(), bytes.size());
  double Plot::*traits[] = {&Plot::t1, &Plot::t2};
  for (std::size_t t = 0; t < 2; ++t) {
    const std::vector<double> z = checkPercent(data, traits[t]);
    // Trait t starts at t * 49, so the placeholder of the second trait is element 49 and its first
    // record element 50.
    EXPECT_EQ(stored[t * (n + 1)], 0.0f);
    for (std::size_t r = 0; r < n; ++r)
      test::expectClose(stored[t * (n + 1) + 1 + r], z[r], test::relative(1e-5), "check percentage");
  }
}

TEST_F(TrialEngines, WeightedRecomputesScratchFilesOfAnotherModelAndReadsOnlyWeightsWithoutContrasts) {
  // Rows of another model (other sizes) are not used.
  test::writeFile(dir.file("matrix.uq3"), std::string(1000, '\x7f'));
  // Were this filler taken for prepared rows, the S.E. at the end of the test could not agree with
  // the dense reference.
  test::writeFile(dir.file("matrix.uq4"), std::string(3000, '\x7f'));
  // With no contrasts the standard input holds the two weights and nothing else.
  const test::ProcessResult r = run("trial_weighted", "1", "0", "1\n0\n");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("t.COV"));
  EXPECT_EQ(report.find("Cont."), std::string::npos);
  // Weight 1 on the first trait: its own components.
  const std::vector<double> z1 = checkPercent(data, &Plot::t1);
  // With the weights 1 and 0 the composite is trait 1, and the terms with theta12 and theta22 drop
  // out.
  std::vector<double> theta = minque(data, v, z1, z1);
  for (double& value : theta) value = std::max(value, 0.0);
  std::vector<double> a(kV, 0.0);
  a[1] = 1.0;
  const std::vector<double> c = varietyCoefficients(data, a);
  // Element 1 of the line is the S.E.; element 0 would be the mean.
  test::expectClose(numbersAfter(report, "Mean of Variety 2 =,").at(1), std::sqrt(quadraticForm(v, theta, c)),
                    test::relative(2e-3), "composite mean S.E.");
}

TEST_F(TrialEngines, RefusedRunsLeaveTheEarlierReport) {
  // Both engines first leave a good report, so there is something that a refused run could damage.
  ASSERT_EQ(run("trial_multi", "1", "1", "1\n0\n-1\n0\n").exitCode, 0);
  ASSERT_EQ(run("trial_weighted", "1", "1", "1\n1\n1\n0\n-1\n0\n").exitCode, 0);
  const std::string multi = test::readFile(dir.file("t.VAR")), weighted = test::readFile(dir.file("t.COV"));
  // Each case must end with exit code 1 and the given text among its error output: too few
  // arguments, input that stops in the middle of the weights or contrasts, a word in place of a
  // number, and a data file that does not exist.
  const struct {
    const char* program;
    std::vector<std::string> arguments;
    std::string input, message;
  } cases[] = {
      {"trial_multi", {"E", "t.pfd", "1"}, "", "Input argument error.\n"},
      {"trial_weighted", {"E", "t.pfd", "1"}, "", "Input arguments error.\n"},
      {"trial_multi", {"E", "t.pfd", "1", "1"}, "1\n0\n-1\n", "Standard input ended before the coefficient of variety 4 in contrast 1"},
      {"trial_weighted", {"E", "t.pfd", "1", "1"}, "0.5\n", "Standard input ended before the weight of trait 2"},
      {"trial_weighted", {"E", "t.pfd", "1", "2"}, "1 1 1 0 -1 0", "Standard input ended before the coefficient of variety 1 in contrast 2"},
      {"trial_multi", {"E", "t.pfd", "1", "1"}, "1\nx\n", "\"x\" is not a number"},
      {"trial_multi", {"E", "none.pfd", "1", "0"}, "", "Can't Open This Data File. Quit Analysis! "},
      {"trial_weighted", {"E", "none.pfd", "1", "0"}, "", "Can't Open This Data File. Quit Analysis!\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv{test::modelExecProgram(c.program)};
    // Only the two data file names get the directory in front; the other arguments go through
    // unchanged.
    for (const std::string& argument : c.arguments) argv.push_back(argument == "t.pfd" || argument == "none.pfd" ? dir.file(argument) : argument);
    const test::ProcessResult r = test::runProcess(argv, {.workingDirectory = dir.path(), .input = c.input});
    EXPECT_EQ(r.exitCode, 1) << c.program << " " << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Compared with the date and time included, so a report written anew with the same results would
  // most likely show up as well.
  EXPECT_EQ(test::readFile(dir.file("t.VAR")), multi);
  EXPECT_EQ(test::readFile(dir.file("t.COV")), weighted);
}

TEST_F(TrialEngines, ATraitConstantWithinEveryVarietyIsLeftOutWithANotice) {
  std::string rewritten = "Var Year Loc Blk yield height\n";
  // The height is 41 for variety 1 up to 44 for variety 4. Once the varieties are fixed nothing is
  // left to vary, so there are no components to estimate for this trait.
  for (const Plot& p : data.plots) rewritten += formatText("%d %d %d %d %.3f %d\n", p.v, p.y, p.l, p.b, p.t1, 40 + p.v);
  test::writeFile(dir.file("t.pfd"), rewritten);
  // The generator has to run again, since SetUp prepared its files from the first data file.
  ASSERT_EQ(test::runProcess({test::modelExecProgram("trialgen_test"), "E", dir.file("t.pfd")}, {.workingDirectory = dir.path()}).exitCode, 0);
  const test::ProcessResult r = run("trial_multi", "1", "0", "");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("t.VAR"));
  const std::string notice = "Trait 2 (height) does not vary within any variety and is not analysed.\n";
  EXPECT_NE(report.find(notice), std::string::npos);
  EXPECT_NE(r.err.find(notice), std::string::npos);
  EXPECT_EQ(report.find("nan"), std::string::npos);
  // The first and the last occurrence are at the same place, so the line stands in the report
  // exactly once.
  EXPECT_EQ(report.find("Var(Error) =,"), report.rfind("Var(Error) =,"));  // trait 1 only
}

TEST_F(TrialEngines, AKilledRunLeavesTheEarlierReportAndTheNextRunNoTemporary) {
  for (const char* program : {"trial_multi", "trial_weighted"}) {
    const std::string input = std::string(program) == "trial_multi" ? "1\n0\n-1\n0\n" : "1\n1\n1\n0\n-1\n0\n";
    const std::string report = dir.file(std::string(program) == "trial_multi" ? "t.VAR" : "t.COV");
    ASSERT_EQ(run(program, "1", "1", input).exitCode, 0);
    // The report of the finished run, date included, is what must survive the killed one.
    const std::string earlier = test::readFile(report);
    // Held while it waits for the last coefficient, its report half written.
    test::RunningProcess held({test::modelExecProgram(program), "E", dir.file("t.pfd"), "1", "1"},
                              {.workingDirectory = dir.path()});
    // Without its last three characters the input ends right after "-1": the line end and the
    // whole last coefficient are missing, so the contrast cannot be completed and the run stays at
    // its prompt.
    held.send(input.substr(0, input.size() - 3));
    ASSERT_TRUE(held.awaitOutput("Seting Contrast Test"));
    EXPECT_TRUE(held.kill());
    EXPECT_EQ(test::readFile(report), earlier) << program;
    // A further full run must succeed in spite of what the killed one left, and no temporary file
    // may remain beside the report after it.
    ASSERT_EQ(run(program, "1", "1", input).exitCode, 0);
    EXPECT_FALSE(test::fileExists(temporaryPathOf(report))) << program;
  }
}

TEST_F(TrialEngines, ValuesTooLargeForSinglePrecisionStopTheRunWithAMessage) {
  // Leaves a report of the unchanged trial, which the failing run below must not touch.
  ASSERT_EQ(run("trial_multi", "0", "0", "").exitCode, 0);
  const std::string earlier = test::readFile(dir.file("t.VAR"));
  std::string rewritten = "Var Year Loc Blk yield height\n";
  // Trait 1 grows to some 1e31. That still fits a float, whose largest value is about 3.4e38, but
  // its squares of about 1e62 do not, so the variance estimates cannot be held. Trait 2 is
  // unchanged.
  for (const Plot& p : data.plots) rewritten += formatText("%d %d %d %d %.6e %.3f\n", p.v, p.y, p.l, p.b, p.t1 * 1e30, p.t2);
  test::writeFile(dir.file("t.pfd"), rewritten);
  ASSERT_EQ(test::runProcess({test::modelExecProgram("trialgen_test"), "E", dir.file("t.pfd")}, {.workingDirectory = dir.path()}).exitCode, 0);
  // Run without the check transformation, which would divide the factor 1e30 out again.
  const test::ProcessResult r = run("trial_multi", "0", "0", "");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The estimates of trait 1 (yield) in"), std::string::npos) << r.err;
  EXPECT_EQ(test::readFile(dir.file("t.VAR")), earlier);
}

TEST_F(TrialEngines, ACheckVarietyWithoutValuesStopsTheTransformation) {
  // Trait 1 of every check record 0: the percentages divide by nothing.
  TrialData zeroed;
  // The new trial differs from the one of the fixture only in the trait 1 values of the check
  // variety.
  std::string rewritten = "Var Year Loc Blk yield height\n";
  for (const Plot& p : zeroed.plots)
    rewritten += formatText("%d %d %d %d %.3f %.3f\n", p.v, p.y, p.l, p.b, p.v == kV ? 0.0 : p.t1, p.t2);
  test::writeFile(dir.file("t.pfd"), rewritten);
  ASSERT_EQ(test::runProcess({test::modelExecProgram("trialgen_test"), "E", dir.file("t.pfd")}, {.workingDirectory = dir.path()}).exitCode, 0);
  const test::ProcessResult r = run("trial_weighted", "1", "0", "1\n1\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("The check variety (variety 4) has no value of trait 1"), std::string::npos) << r.err;
  // No earlier run wrote a report in this directory, so the failed run must not have created one.
  EXPECT_FALSE(test::fileExists(dir.file("t.COV")));
}

// Varieties numbered with gaps: the generator keeps a level for every number
// up to the largest, the engines list only the varieties with records, say
// once which they left out, and ignore a contrast coefficient on one of them.
TEST(TrialVarietiesWithoutRecords, AreLeftOutOfMeansRanksStabilityAndContrasts) {
  // The first trial has a gap inside the numbers, the second starts at 101 and so has a hundred
  // numbers without records. The lists are ascending; the code below takes the last element as the
  // largest number.
  const struct {
    std::vector<int> varieties;
    std::string leftOut;
  } trials[] = {
      {{1, 2, 3, 4, 5, 8}, "6, 7"},
      {{101, 102, 103, 104, 105, 106}, [] {
         std::string numbers;
         for (int v = 1; v <= 100; ++v) numbers += (v > 1 ? ", " : "") + std::to_string(v);
         return numbers;
       }()},
  };
  for (const auto& trial : trials) {
    std::string text = "Var Year Loc Blk yield\n";
    std::map<int, std::pair<double, int>> sums;  // variety: sum, count
    for (int y = 1; y <= 2; ++y)
      for (int l = 1; l <= 3; ++l)
        for (int b = 1; b <= 2; ++b)
          for (const int v : trial.varieties) {
            // A fixed formula in place of random noise, rounded to the three decimals of the file.
            // Variety 8 in year 1, location 1, block 1 gives 20 + 1 + 0.7 + 0.3 + 0 = 22.
            const double value = std::stod(formatText("%.3f", 20 + v % 7 + 0.7 * y * l + 0.3 * b + 0.1 * ((v * 7 + y * 3 + l) % 5)));
            text += formatText("%d %d %d %d %.3f\n", v, y, l, b, value);
            sums[v].first += value;
            ++sums[v].second;
          }
    // The largest number is the count of levels the generator keeps, and the variety with that
    // number is the check.
    const int largest = trial.varieties.back();
    const int first = trial.varieties[0], second = trial.varieties[1];
    // Contrast 1 puts the first two varieties against each other and a
    // variety without records into each group; contrast 2 only those.
    std::string input;
    // One coefficient for every number up to the largest, records or not. In the first trial
    // contrast 1 reads 1 -1 0 0 0 -1 1 0 and contrast 2 reads 1 -1 0 0 0 0 0 0. In the second
    // trial the pair is 101 and 102, and 6 and 7 have no records there either.
    for (int k = 1; k <= 2; ++k)
      for (int v = 1; v <= largest; ++v)
        input += v == first ? "1\n" : v == second ? "-1\n" : (k == 1 && v == 6) ? "-1\n" : (k == 1 && v == 7) ? "1\n" : "0\n";
    for (const bool weighted : {false, true})
      for (const char* language : {"E", "C"}) {
        SCOPED_TRACE(formatText("%d varieties up to %d, %s, %s", static_cast<int>(trial.varieties.size()), largest,
                                weighted ? "trial_weighted" : "trial_multi", language));
        test::TempDir dir;
        test::writeFile(dir.file("t.pfd"), text);
        ASSERT_EQ(test::runProcess({test::modelExecProgram("trialgen_test"), "E", dir.file("t.pfd")},
                                   {.workingDirectory = dir.path()}).exitCode, 0);
        // Read before the engine runs, to show afterwards that leaving varieties out does not
        // alter the generator's file.
        const std::string model = test::readFile(dir.file("t.MAT"));
        // trial_weighted needs one weight in front of the contrasts, as this trial has a single
        // trait.
        const test::ProcessResult r =
            test::runProcess({test::modelExecProgram(weighted ? "trial_weighted" : "trial_multi"), language,
                              dir.file("t.pfd"), "0", "2"},
                             {.workingDirectory = dir.path(), .input = weighted ? "1\n" + input : input});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(test::readFile(dir.file("t.MAT")), model);
        const TrialFixedModel m = parseTrialFixedModel(model, "t.MAT");
        // The model still counts every number, 8 in the first trial and 106 in the second, though
        // only six varieties have records.
        EXPECT_EQ(m.varietyCount(), largest);

        std::string report = test::readFile(dir.file(weighted ? "t.COV" : "t.VAR"));
        const bool chinese = *language == 'C';
        // The Chinese report of trial_multi is in GBK and is converted for the comparison; that of
        // trial_weighted is compared as it stands. The error output follows the same split below.
        if (chinese && !weighted) {
          std::string utf8;
          ASSERT_TRUE(convertStrict(report, "GBK", "UTF-8", utf8));
          report = utf8;
        }
        const std::string notice = chinese ? "\n无记录的品种, 不予分析: " + trial.leftOut + "\n"
                                           : "\nVarieties without records, left out: " + trial.leftOut + "\n";
        EXPECT_NE(report.find(notice), std::string::npos);
        // Equal first and last positions mean that the notice occurs once.
        EXPECT_EQ(report.find(notice), report.rfind(notice)) << "said once";
        EXPECT_NE(r.err.find(chinese && !weighted ? [&] {
                    std::string gbk;
                    convertStrict(notice, "UTF-8", "GBK", gbk);
                    return gbk;
                  }()
                                                  : notice),
                  std::string::npos);
        // The checks from here on look for English wording, so the Chinese runs end with the
        // notice.
        if (chinese) continue;
        // Only the varieties with records: their means (trial_weighted's as
        // percentages of the check, the largest variety), ranks 6 down to 1,
        // their stability.
        const double scale = weighted ? 100.0 * sums.at(largest).second / sums.at(largest).first : 1.0;
        // Goes through all the numbers, so a variety without records is also checked to be absent
        // from the means, the ranks and the stability.
        for (int v = 1; v <= largest; ++v) {
          const bool listed = sums.count(v) > 0;
          const std::string mean = formatText("\nMean of Variety %d =, ", v);
          EXPECT_EQ(report.find(mean) != std::string::npos, listed) << mean;
          EXPECT_EQ(report.find(formatText(" G%2d , ", v)) != std::string::npos, listed) << v;
          EXPECT_EQ(report.find(formatText("\n Stability Analysis for Variety %d:\n", v)) != std::string::npos, listed) << v;
          if (listed) {
            const auto [sum, count] = sums.at(v);
            test::expectClose(numbersAfter(report, formatText("Mean of Variety %d =,", v)).at(0), scale * sum / count,
                              test::relative(1e-5), "mean");
          }
        }
        // Six varieties have records, so there is a rank 6 and no rank 7, whatever the largest
        // number is.
        EXPECT_NE(report.find("\n ( 6),  G"), std::string::npos);
        EXPECT_EQ(report.find("\n ( 7),  G"), std::string::npos);
        EXPECT_NE(report.find(weighted ? "Order of b ( 6), " : "Order by b ( 6), "), std::string::npos);
        EXPECT_EQ(report.find("b ( 7), "), std::string::npos);
        // The contrast with the coefficients on varieties without records
        // ignored is the other one: the first variety against the second.
        const std::string definition = formatText("\n Contrast 1\n +<%d>  -<%d> \n\n", first, second);
        EXPECT_NE(report.find(definition), std::string::npos) << report.substr(0, 2000);
        const char* line = weighted ? "Cont. %d," : "Contrast %d,";
        const std::vector<double> one = numbersAfter(report, formatText(line, 1)),
                                  two = numbersAfter(report, formatText(line, 2));
        const double difference =
            sums.at(first).first / sums.at(first).second - sums.at(second).first / sums.at(second).second;
        test::expectClose(one.at(0), scale * difference, test::relative(1e-4), "contrast value");
        // Both contrasts come down to the same pair, so value, S.E. and z are equal as printed and
        // no tolerance is needed.
        EXPECT_EQ(one, two);
      }
  }
}

// A Treat trial (3 varieties x 2 treatments, 2 years x 2 locations, 2
// blocks): the varieties, treatments and their cells fixed and confounded.
TEST(TrialTreat, MultiReportsEveryFixedFactorAgainstTheDenseMinque) {
  // A record of this trial, with the treatment t beside variety, year, location and block.
  struct TreatPlot {
    int v, t, y, l, b;
    double value;
  };
  std::vector<TreatPlot> plots;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::string text = "Var Year Loc Treat Blk yield\n";
  for (int y = 1; y <= 2; ++y)
    for (int l = 1; l <= 2; ++l)
      for (int b = 1; b <= 2; ++b)
        for (int v = 1; v <= 3; ++v)
          for (int t = 1; t <= 2; ++t) {
            // Rounded to the printed digits for the same reason as in TrialData, so the dense
            // reference and the program work on equal values.
            const double value = std::stod(formatText("%.3f", 10 + v + 2 * t + 3 * y + l + noise(random)));
            text += formatText("%d %d %d %d %d %.3f\n", v, y, l, t, b, value);
            plots.push_back({v, t, y, l, b, value});
          }
  test::TempDir dir;
  test::writeFile(dir.file("r.pfd"), text);
  ASSERT_EQ(test::runProcess({test::modelExecProgram("trialgen_treat"), "E", dir.file("r.pfd"), "0", "0"},
                             {.workingDirectory = dir.path()}).exitCode, 0);
  // One contrast among the three varieties, with the coefficients 1, -1 and 0.
  const test::ProcessResult r = test::runProcess({test::modelExecProgram("trial_multi"), "E", dir.file("r.pfd"), "0", "1"},
                                                 {.workingDirectory = dir.path(), .input = "1\n-1\n0\n"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(dir.file("r.VAR"));

  const int n = static_cast<int>(plots.size());
  using Key = std::vector<int>;
  // The generator's terms in order; the four-way interaction keeps no level.
  const std::vector<std::function<Key(const TreatPlot&)>> keys{
      [](const TreatPlot& p) { return Key{p.y}; },           [](const TreatPlot& p) { return Key{p.l}; },
      [](const TreatPlot& p) { return Key{p.y, p.l}; },      [](const TreatPlot& p) { return Key{p.v, p.y}; },
      [](const TreatPlot& p) { return Key{p.v, p.l}; },      [](const TreatPlot& p) { return Key{p.t, p.y}; },
      [](const TreatPlot& p) { return Key{p.t, p.l}; },      [](const TreatPlot& p) { return Key{p.v, p.y, p.l}; },
      [](const TreatPlot& p) { return Key{p.t, p.y, p.l}; }, [](const TreatPlot& p) { return Key{p.v, p.t, p.y}; },
      [](const TreatPlot& p) { return Key{p.v, p.t, p.l}; }, nullptr,
      [](const TreatPlot& p) { return Key{p.y, p.l, p.b}; },
  };
  std::vector<Dense> v;
  for (const auto& key : keys) {
    Dense m(n, n);
    // An empty std::function counts as false, so the term without levels keeps a zero matrix. It
    // still takes its place in the list, which keeps the later components in step with the report.
    for (int i = 1; key && i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        if (key(plots[static_cast<std::size_t>(i - 1)]) == key(plots[static_cast<std::size_t>(j - 1)])) m(i, j) = 1.0;
    v.push_back(m);
  }
  v.push_back(Dense::identity(n));
  // Three variety, two treatment and six cell columns. The rank is only 6, as the variety and
  // treatment columns are sums of cell columns.
  Dense x(n, 3 + 2 + 6);
  std::vector<double> y;
  for (int i = 1; i <= n; ++i) {
    const TreatPlot& p = plots[static_cast<std::size_t>(i - 1)];
    // The columns are 1 to 3 for varieties, 4 and 5 for treatments and 6 to 11 for cells. Variety
    // 2 with treatment 1 sets columns 2, 4 and 5 + 2 + 1 = 8.
    x(i, p.v) = x(i, 3 + p.t) = x(i, 5 + (p.v - 1) * 2 + p.t) = 1.0;
    y.push_back(p.value);
  }
  std::vector<double> theta = minque(x, v, y, y);
  double largest = 0;
  for (double& value : theta) largest = std::max(largest, value = std::max(value, 0.0));
  std::vector<double> printed;
  // There is one trait, so the lines that begin with "Var(" are its components in the order of the
  // terms.
  for (const std::string& line : lines(report))
    if (line.rfind("Var(", 0) == 0) printed.push_back(std::strtod(line.c_str() + line.find(",") + 1, nullptr));
  // Thirteen terms and the error make 14 lines, the term without levels included. Without this
  // check the loop below could read past the end of `printed`.
  ASSERT_EQ(printed.size(), theta.size());
  for (std::size_t k = 0; k < theta.size(); ++k) EXPECT_NEAR(printed[k], theta[k], 2e-3 * largest) << "component " << k + 1;

  // Means of a treatment and of a variety-by-treatment cell with their S.E.
  const struct {
    std::string line;
    std::function<bool(const TreatPlot&)> in;
  } levels[] = {
      {"Mean of Treat 2 =,", [](const TreatPlot& p) { return p.t == 2; }},
      {"Mean of  GT interaction 2 * 1 =,", [](const TreatPlot& p) { return p.v == 2 && p.t == 1; }},
      {"Mean of Variety 3 =,", [](const TreatPlot& p) { return p.v == 3; }},
  };
  for (const auto& level : levels) {
    std::vector<double> c;
    // Starts as 1 on the records of the level and 0 elsewhere. The product of that vector with
    // itself is their number (24 for a treatment, 8 for a cell, 16 for a variety), and dividing by
    // it gives the coefficients of the mean.
    for (const TreatPlot& p : plots) c.push_back(level.in(p) ? 1.0 : 0.0);
    const double count = dot(c, c);
    for (double& value : c) value /= count;
    const std::vector<double> mean = numbersAfter(report, level.line);
    test::expectClose(mean.at(0), dot(c, y), test::relative(1e-5), level.line);
    // As in the trial_multi test above, the S.E. comes from the printed components, which allows
    // the tight tolerance.
    test::expectClose(mean.at(1), std::sqrt(quadraticForm(v, printed, c)), test::relative(1e-4), level.line);
  }
  EXPECT_NE(report.find("GT 2 * 1, "), std::string::npos);
  EXPECT_NE(report.find(" T 1, "), std::string::npos);
}

}  // namespace
}  // namespace marl
