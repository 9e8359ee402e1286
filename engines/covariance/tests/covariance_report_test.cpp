/*
 * Feeds hand-filled jackknife sums to writeCovarianceSection, reads the written file back and
 * compares its headings and numeric lines. Expected probabilities come from a closed form for 3
 * degrees of freedom, which is g - 1 for the 4 samples used, so they are worked out independently
 * of the report code. Program and language are selected before writing, because the expected
 * headings are English.
 */
#include <gtest/gtest.h>

#include "tests/support/program_table.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engines/covariance/covariance_report.h"
#include "run_support/program_profile.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

// Two-sided Student probability for 3 degrees of freedom in closed form.
double studentTwoSided3(double t) {
  // For t = √3 theta is π/4 and sin·cos is 0.5, giving P = 1 - (2/π)(0.785 + 0.5) = 0.182; t = 0
  // gives 1.
  const double theta = std::atan(std::fabs(t) / std::sqrt(3.0));
  return 1.0 - 2.0 / std::numbers::pi * (theta + std::sin(theta) * std::cos(theta));
}

// A tested line: label, estimate, SE, P and the mark.
struct Line {
  std::string label;
  double estimate, se, p;
  std::string mark;
};

// A failed ASSERT leaves only this helper, so the calling test goes on to its next line.
void expectLine(const std::string& got, const Line& want) {
  SCOPED_TRACE(got);
  ASSERT_EQ(got.rfind(want.label + ", ", 0), 0u);
  double e = 0, se = 0, p = 0;
  // The offset skips the label and its ", " so that labels containing digits, such as "Cov 2", are
  // not read as numbers.
  ASSERT_EQ(std::sscanf(got.c_str() + want.label.size() + 2, "%lf, %lf, %lf,", &e, &se, &p), 3);
  EXPECT_NEAR(e, want.estimate, 1e-5 + 1e-5 * std::fabs(want.estimate));
  EXPECT_NEAR(se, want.se, 1e-5 + 1e-5 * want.se);
  EXPECT_NEAR(p, want.p, 5e-3 * want.p + 1e-6);  // printed with three digits
  // The mark is compared from the last comma to the line's end, so its spaces count, including the
  // trailing one of " NS ".
  EXPECT_EQ(got.substr(got.rfind(',')), ", " + want.mark);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// covcomp1C form: components A (multiplier 2), Blk (0, not reported), Error;
// g = 4 samples. Every expected number below is worked by hand from the
// sums: e = F/g, m = A/g, v = (Q - mA)/(g(g - 1)), variance (e/m)² v.
TEST(CovarianceReport, SectionOfTheMinque1Form) {
  test::selectProgramNamed("covcomp1C");
  setChinese(false);
  CovarianceComponents c;
  c.randomTerms = 2;
  c.nc = 3;
  c.multiplier = floatVector(1, 3);
  c.multiplier[1] = 2;
  c.multiplier[3] = 1;
  const std::vector<std::string> names = {"", "A", "Blk", "Error"};

  CovarianceJackknife pair(3);
  // Rows are trait A's variance, the covariance and trait B's variance, each already multiplied by
  // g = 4. Slot 5 is the phenotypic total and slot 4 that total less the residual: in row 1, 8 + 0
  // + 4 = 12 and 12 - 4 = 8.
  const float scaled[3][5] = {{8, 0, 4, 8, 12}, {2, 0, 1, 2, 3}, {-4, 0, 8, -4, 4}};
  const float sumCov[5] = {2.4f, 0, 0.8f, 2.0f, 3.2f}, sumCovSq[5] = {1.6f, 0, 0.2f, 1.5f, 3.0f};
  const float sumCor[5] = {1.2f, 0, 0.6f, 1.0f, 1.6f}, sumCorSq[5] = {0.5f, 0, 0.1f, 0.3f, 0.7f};
  for (int i = 1; i <= 5; ++i) {
    for (int row = 1; row <= 3; ++row) pair.scaled[row][i] = scaled[row - 1][i - 1];
    pair.sumCovariance[i] = sumCov[i - 1];
    pair.sumCovarianceSquares[i] = sumCovSq[i - 1];
    pair.sumCorrelation[i] = sumCor[i - 1];
    pair.sumCorrelationSquares[i] = sumCorSq[i - 1];
  }
  test::TempDir dir;
  CheckedFile report(dir.file("t.COV"), "w", "cannot open");
  const CovarianceSectionContext context{4, &c, &names, "Yield", "Height"};
  writeCovarianceSection(report, kCovcomp1CReport, context, pair);
  // Closing first flushes buffered output, which the read below depends on.
  report.close();
  const std::string text = test::readFile(dir.file("t.COV"));

  const std::vector<std::string> got = lines(text);
  // Must stop the test on a mismatch, since indexes up to 17 are used below.
  ASSERT_EQ(got.size(), 18u) << text;
  EXPECT_EQ(got[1], " Covariances and Correlations Between, Yield, , &, Height, for Public Users.:");
  EXPECT_EQ(got[3], " Covariances, Estimates,   S.E.,  P-value of Two Tail t-Test");
  // F = 2 and A = 2.4 give e = 0.5 and m = 0.6; Q - mA = 1.6 - 1.44 = 0.16, over 4·3 = 12.
  const double seA = std::sqrt((0.5 / 0.6) * (0.5 / 0.6) * 0.16 / 12);
  expectLine(got[4], {"A Cov", 0.5, seA, studentTwoSided3(0.5 / seA), " S *"});
  const double seE = std::sqrt(1.25 * 1.25 * 0.04 / 12);
  expectLine(got[5], {"Error Cov", 0.25, seE, studentTwoSided3(0.25 / seE), " S *"});
  EXPECT_EQ(got[7], " Cov <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test");
  const double seP = std::sqrt(0.9375 * 0.9375 * 0.44 / 12);
  expectLine(got[8], {"Cov 2", 0.75, seP, studentTwoSided3(0.75 / seP), " S *"});
  // Here e and m are both 0.5, so no rescaling factor appears. P is about 0.09, hence "S +" where
  // the smaller P of component A, about 0.014, earns "S *".
  const double seG = std::sqrt(0.5 / 12);  // G+GE = phenotypic less the residual
  expectLine(got[9], {"Cov 1", 0.5, seG, studentTwoSided3(0.5 / seG), " S +"});
  EXPECT_EQ(got[11], " Correlation, Estimates,   S.E.,  P-value of Two Tail t-Test");
  expectLine(got[12], {"A Cor", 0, 0, 1, " NS "});  // trait B's estimate -1 counts as 0
  const double rE = 0.25 / std::sqrt(2.0);
  const double seRE = std::sqrt((rE / 0.15) * (rE / 0.15) * 0.01 / 12);
  expectLine(got[13], {"Error Cor", rE, seRE, studentTwoSided3(rE / seRE), " S *"});
  // Trait B's phenotypic variance is 2, not the 4/4 = 1 of its scaled slot, because component A's
  // -1 is set to 0 before summing: 0 + 2. Taking off the residual 2 leaves the 0 behind "Cor 1".
  const double rP = 0.75 / std::sqrt(3.0) / std::sqrt(2.0);
  const double seRP = std::sqrt((rP / 0.4) * (rP / 0.4) * 0.06 / 12);
  expectLine(got[16], {"Cor 2", rP, seRP, studentTwoSided3(rP / seRP), " S *"});
  expectLine(got[17], {"Cor 1", 0, 0, 1, " NS "});  // trait B's G+GE estimate is 0
}

}  // namespace
}  // namespace marl
