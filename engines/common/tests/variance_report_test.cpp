/*
 * Checks the text of the variance report against values worked out by hand. A Section holds a
 * small model and jackknife sums that a test sets directly, so no data or estimation is involved;
 * its write method produces the report in a temporary directory and returns the text. The tests
 * search that text for exact lines, building the standard errors and P values from a closed form
 * of Student's t. The report also depends on the selected program and language, which the fixture
 * sets before each test.
 */
#include "engines/common/variance_report.h"

#include <gtest/gtest.h>

#include "tests/support/program_table.h"

#include <cmath>
#include <cstdarg>
#include <functional>
#include <numeric>

#include "run_support/program_profile.h"
#include "tests/support/process_runner.h"

using namespace marl;
using marl::test::readFile;
using marl::test::TempDir;

namespace {

constexpr int kGroups = 4;
// One less than the number of groups. The hand-worked variances divide by 4 * 3 = 12 and twoSided3
// holds for 3 degrees of freedom only, so changing either constant means reworking the expected
// numbers.
constexpr int kDf = 3;

// A D model with two parents (A: 2 levels, D: 3 levels: 1*1, 2*2, 1*2); with
// two environments also AE (4) and DE (6).
struct Section {
  ModelFile model;
  VarianceModel variance;
  PairLevelTables tables;
  JackknifeSums sums;

  explicit Section(int E) {
    model.environmentCount = E;
    model.modelCode = 4;
    model.levelCounts = E == 1 ? std::vector<int>{2, 3} : std::vector<int>{2, 3, 4, 6};
    model.names = E == 1 ? std::vector<std::string>{"A", "D", "Error"} : std::vector<std::string>{"A", "D", "AE", "DE", "Error"};
    model.randomTermCount = static_cast<int>(model.levelCounts.size());
    model.componentCount = model.randomTermCount + 1;
    model.columnCount = std::accumulate(model.levelCounts.begin(), model.levelCounts.end(), 0);
    model.columns.resize(static_cast<std::size_t>(model.columnCount));
    // Derived from the finished model, so the counts, level counts and columns must be set before
    // this point.
    variance = deriveVarianceModel(model);
    // Entry k names the parents of level k of D, which sits in column 2 + k: the pair 1*2 is the
    // third entry and so column 5.
    tables.pairs = {{1, 1}, {2, 2}, {1, 2}};
    // Parent and environment of each AE level in column order. DE gets no such table, and its
    // labels are then expected to show the level number within the environment, such as "DE 3 in
    // E2".
    if (E == 2) tables.envParents = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    sums = makeJackknifeSums(model.componentCount, model.columnCount);
  }
  // Component i with estimate e (after its coefficient) and pseudo-values
  // whose sum and sum of squares are given.
  void component(int i, float e, float sum, float sumOfSquares) {
    // Stored as g times the estimate, as the accumulation expects its start; the report has to
    // divide by the group count to get e back.
    sums.start[i] = kGroups * e;
    sums.sum[i] = sum;
    sums.sumOfSquares[i] = sumOfSquares;
  }
  // The column c counts through all terms: with two environments A has 1 and 2, D 3 to 5, AE 6 to
  // 9 and DE 10 to 15.
  void level(int c, float effect, float sum, float sumOfSquares) {
    sums.levelStart[c] = kGroups * effect;
    sums.levelSum[c] = sum;
    sums.levelSumOfSquares[c] = sumOfSquares;
  }
  std::string write() {
    TempDir dir;
    CheckedFile report(dir.file("r.VAR"), "w+", "no report");
    writeVarianceReport(report, {model, variance, tables, sums, kGroups, kDf});
    // Closing first makes sure buffered text has reached the file before it is read.
    report.close();
    return readFile(dir.file("r.VAR"));
  }
};

// Student t with 3 degrees of freedom, P(|T| > t), in closed form.
double twoSided3(double t) {
  // For t = 2 / sqrt(1/3), u is 2 and the result is about 0.0405. Variance components use half of
  // it, a one-tailed P, while level effects use it whole.
  const double u = t / std::sqrt(3.0);
  return 1 - 2 / std::acos(-1.0) * (std::atan(u) + u / (1 + u * u));
}

// The marks by their thresholds.
const char* mark(double p) { return p > 0.10 ? " NS \n" : p > 0.05 ? " S+\n" : p > 0.01 ? " S*\n" : " S**\n"; }

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// against the format.
std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...) {
  // vsnprintf cuts longer text to fit, so an expected line must stay below 512 characters.
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

struct ReportCase {
  const char* what;
  int environments;
  // Fills a fresh Section. Components and levels it leaves alone keep zero sums and are reported
  // as 0.
  std::function<void(Section&)> setUp;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

class VarianceReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::selectProgramNamed("vcomp1C");
    setChinese(false);
  }
  // Runs after a failed assertion too, so a Chinese run cannot leak into later tests.
  void TearDown() override { setChinese(false); }
};

}  // namespace

TEST_F(VarianceReportTest, ComponentLineAgainstHandComputation) {
  // e = 2 with pseudo-values summing to 8 and squares to 20: m = 2,
  // v = (2/2)^2 (20 - 2 * 8) / (4 * 3) = 1/3; t = 2 / sqrt(1/3) on 3 df.
  Section s(1);
  // D is left unset, so V = 2 + 0 + 1 = 3. N and B are then both 2 / 3.
  s.component(1, 2, 8, 20);
  s.component(3, 1, 4, 4.75f);  // error: m = 1, v = (4.75 - 4) / 12
  s.sums.sum[0] = 12;
  s.sums.sumOfSquares[0] = 37;
  const std::string text = s.write();
  const double se1 = std::sqrt(1.0 / 3.0);
  // About 0.0203, which is marked S*.
  const double p1 = twoSided3(2 / se1) / 2;
  EXPECT_NE(text.find(line("(1): A Var, 2, %g, %.3g, %s", se1, p1, mark(p1))), std::string::npos) << text;
  const double se3 = std::sqrt(0.75 / 12);
  const double p3 = twoSided3(1 / se3) / 2;
  EXPECT_NE(text.find(line("(3): Error Var, 1, %g, %.3g, %s", se3, p3, mark(p3))), std::string::npos) << text;
  // Phenotype: V = 3, v = (37 - 12^2 / 4) / 12 = 1/12, not rescaled.
  const double seV = std::sqrt(1.0 / 12);
  const double pV = twoSided3(3 / seV) / 2;
  // The mark starts with a space of its own, and this line has none before it, unlike the
  // component lines.
  EXPECT_NE(text.find(line("\n(4): Var(Pheno.), 3, %g, %.3g,%s", seV, pV, mark(pV))), std::string::npos) << text;
  // The proportion sums were never set, so the share has no standard error and its P is 1.
  EXPECT_NE(text.find("(1): A Var/Vp, 0.666667, 0, 1,  NS \n"), std::string::npos) << text;
  EXPECT_NE(text.find("(4): Heritability(N), 0.666667, 0, 1,  NS \n(5): Heritability(B), 0.666667, 0, 1,  NS \n"),
            std::string::npos)
      << text;
}

TEST_F(VarianceReportTest, CaseTable) {
  const ReportCase cases[] = {
      {"negative component",
       1,
       [](Section& s) {
         s.component(1, 2, 8, 20);
         // The estimate of -0.5 is reported as 0 and not subtracted from V, which stays 2 + 1 = 3.
         // The effects of the term are then not listed.
         s.component(2, -0.5f, -2, 1);
         s.component(3, 1, 4, 5);
       },
       {"(2): D Var, 0, 0, 1,  NS \n", "(4): Var(Pheno.), 3, ", "\n\n(2): Random Effect is D Effects \nNo Significant Effects.\n\n"},
       {}},
      {"phenotypic variance not positive",
       1,
       [](Section& s) {
         // The negative estimate counts as 0 and the error is 0, so V is 0 and the sections that
         // divide by it must be missing.
         s.component(1, -1, -4, 4);
         s.component(3, 0, 0, 0);
       },
       {"(4): Var(Pheno.), 0, 0, 1, NS \n", "\n\nGenetic Predictor,  S. E. , P-value  for Two-tail t-test\n",
        "(1): Random Effect is A Effects \nNo Significant Effects.\n\n"},
       {"Proportion of Var(G)/Var(T)", "Heritability"}},
      {"levels of a positive term",
       1,
       [](Section& s) {
         s.component(1, 2, 8, 20);
         s.component(2, 1, 4, 5);
         s.component(3, 1, 4, 5);
         s.level(1, 0.5f, 2, 1);        // m = 0.5: v = (1 - 1) ... = 0: no SE, P 1
         // m = -6 / 4 = -1.5 and v = (9.75 - 36 / 4) / 12 = 0.0625, so the standard error is 0.25,
         // |t| is 6 and P is about 0.009, marked S**.
         s.level(3, -1.5f, -6, 9.75f);  // pair term, level 1*1
         s.level(5, 0, 0, 0);           // level 1*2, nothing to test
       },
       {"(1): Random Effect is A Effects \nA 1, 0.500000, 0.000000, 1,  NS \n",
        line("D (1*1), -1.500000, %f, %.3g , S**\n", std::sqrt(0.75 / 12), twoSided3(1.5 / std::sqrt(0.75 / 12))),
        "D (1*2), 0.000000, 0.000000, 1 , NS \n"},
       {}},
      {"one environment: N and B only",
       1,
       [](Section& s) {
         s.component(1, 1, 4, 5);
         s.component(3, 1, 4, 5);
       },
       {"Heritability(B)"},
       {"Heritability(NE)", "Heritability(BE)"}},
      {"two environments: NE and BE, environment labels",
       2,
       [](Section& s) {
         // Five components of 1 make V = 5, so NE = 1 / 5 and BE = (1 + 1) / 5.
         for (int i = 1; i <= 5; ++i) s.component(i, 1, 4, 5);
         s.level(6, 1, 4, 5);   // AE level 1
         s.level(10, 1, 4, 5);  // DE level 1: its table is not in the file
       },
       {"(8): Heritability(NE), 0.2, ", "(9): Heritability(BE), 0.4, ", "AE 1 in E1, 1.000000, ", "AE 2 in E2, 0.000000, ",
        "DE 1 in E1, 1.000000, ", "DE 3 in E2, 0.000000, "},
       {}},
  };
  for (const ReportCase& c : cases) {
    Section s(c.environments);
    c.setUp(s);
    const std::string text = s.write();
    for (const std::string& expected : c.present) EXPECT_NE(text.find(expected), std::string::npos) << c.what << ": " << expected << "\n" << text;
    for (const std::string& unexpected : c.absent) EXPECT_EQ(text.find(unexpected), std::string::npos) << c.what << ": " << unexpected;
  }
}

TEST_F(VarianceReportTest, ChineseHeadingsInGbk) {
  setChinese(true);
  Section s(1);
  s.component(1, 1, 4, 5);
  const std::string text = s.write();
  // Each pair of hex digits becomes one byte, which keeps the expected GBK text independent of
  // this source file's encoding.
  auto fromHex = [](const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
  };
  // rfind from position 0 can only match at the start, so the report must open with this heading.
  EXPECT_EQ(text.rfind(fromHex("0ab7bdb2eeb7d6c1bf2c202020b9c0bcc6d6b52c202020b1ead7bccef32c202020502dd6b50a"), 0), 0u);
  EXPECT_NE(text.find(fromHex("0a0a2831293a204120cbe6bbfad0a7d3a6200a")), std::string::npos);  // "(1): A 随机效应"
  EXPECT_NE(text.find("(1): A Var, 1, "), std::string::npos);  // statistic lines stay English
}
