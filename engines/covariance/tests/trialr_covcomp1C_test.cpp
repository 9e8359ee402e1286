// trialr_covcomp1C as a process after trialgen_rtest and trialr_varcomp1C:
// on a balanced variety trial its covariances are the cross-product ANOVA
// estimates, (ANOVA(a + b) - ANOVA(a) - ANOVA(b)) / 2; it removes every
// scratch file, the variance engine's estimates included, and without them
// it says what is missing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process_runner.h"
#include "tests/support/trial_fixture.h"

using marl::test::anovaComponents;
using marl::test::fileExists;
using marl::test::ProcessResult;
using marl::test::readFile;
using marl::test::readRecords;
using marl::test::Records;
using marl::test::trialData;
using marl::test::traitSection;
using marl::test::TrialRun;
using marl::test::TrialShape;
using marl::test::valueAfter;

// Expected values are worked out from the same text the generator reads, so another seed or shape
// needs no stored numbers changed.
TEST(TrialrCovcomp1C, BalancedTrialGivesTheCrossProductAnovaEstimates) {
  const TrialShape shape;
  const std::string text = trialData(shape, 31);
  TrialRun t(text, "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const ProcessResult r = t.run("trialr_covcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Cor 1 & 2, "), std::string::npos);
  // MATKVX.var is the variance engine's output, yet it has to go too, because the last engine of
  // the chain clears the directory.
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.DAT", "MATKVX.var", "MATRIX.COV"})
    EXPECT_FALSE(fileExists(t.exec + "/" + gone)) << gone;
  ASSERT_TRUE(fileExists(t.dir.file("t.CRR")));
  const std::string report = readFile(t.dir.file("t.CRR"));
  EXPECT_NE(report.find("\n Covariance Components Estimated by MINQUE(1) with TRIALR_COVCOMP1C.EXE.\n"), std::string::npos);
  EXPECT_NE(report.find("\n Covariances and Correlations Between, Yield, , &, Height, for Public Users.:\n"),
            std::string::npos);

  const Records records = readRecords(text, 4, 2);
  std::vector<double> sum;
  // ANOVA components are quadratic in the data, so analysing the summed trait yields both
  // variances plus twice the covariance. Components of 5 and 2 with 9 for the sum give (9 - 5 - 2)
  // / 2 = 1.
  for (std::size_t i = 0; i < records.traits[0].size(); ++i) sum.push_back(records.traits[0][i] + records.traits[1][i]);
  const std::vector<double> a = anovaComponents(shape, records, records.traits[0], true);
  const std::vector<double> b = anovaComponents(shape, records, records.traits[1], true);
  const std::vector<double> ab = anovaComponents(shape, records, sum, true);
  const marl::ModelFile m = t.model();
  // The largest component of either trait sets the tolerances. A covariance may be near zero or
  // negative, where a tolerance relative to itself would be far too tight.
  double scale = 0;
  std::vector<double> cross;
  for (std::size_t i = 0; i < a.size(); ++i) {
    cross.push_back((ab[i] - a[i] - b[i]) / 2);
    scale = std::max({scale, std::fabs(a[i]), std::fabs(b[i])});
  }
  double phenotypic = 0;
  for (int i = 1; i <= m.componentCount; ++i) {
    const double want = cross[static_cast<std::size_t>(i - 1)];
    phenotypic += want;
    EXPECT_NEAR(valueAfter(report, m.componentName(i) + " Cov"), want, 1e-3 * scale) << m.componentName(i);
  }
  // Total 2 sums the covariances of all components, and total 1 leaves out the last one, the
  // error.
  EXPECT_NEAR(valueAfter(report, "Cov 2"), phenotypic, 1e-3 * scale);
  EXPECT_NEAR(valueAfter(report, "Cov 1"), phenotypic - cross.back(), 1e-3 * scale);
  // The error correlation from the ANOVA estimates.
  EXPECT_NEAR(valueAfter(report, "Error Cor"), cross.back() / std::sqrt(a.back() * b.back()), 2e-3);
}

// The numbers after the label of a report line ("Cov 2, 1.5, 0.2, 0.01, ...").
std::vector<double> lineNumbers(const std::string& report, const std::string& label) {
  // The newline in front ties the label to the start of a line, so the same words inside another
  // line do not match.
  const std::size_t at = report.find("\n" + label);
  if (at == std::string::npos) return {};
  std::vector<double> values;
  const char* p = report.c_str() + at + 1 + label.size();
  // strtod stops at the comma, and the step of 2 passes the comma and the blank. The line must
  // hold at least three numbers, each followed by ", ".
  for (int k = 0; k < 3; ++k) {
    char* end = nullptr;
    values.push_back(std::strtod(p, &end));
    p = end + 2;  // ", "
  }
  return values;
}

// The totals "2" and "1" carry the jackknife S.E. of their pseudo-values as
// they stand (not rescaled by the estimate over the mean pseudo-value),
// worked here from the covariance records the engine stored; the head lists
// five references.
TEST(TrialrCovcomp1C, TotalsHaveThePlainJackknifeErrorOfTheirPseudoValuesAndTheHeadFiveReferences) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  // Groups of 6: 8 samples, whose mean pseudo-value differs from the estimate.
  const int groupSize = 6;
  // Both engines get the same group size, since estimates of another grouping are refused.
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments(0, groupSize)).exitCode, 0);
  // The engine writes its covariance records over this file in place and
  // removes the name at the end; the second name keeps the records.
  marl::test::writeFile(t.exec + "/MATRIX.COV", "");
  // A hard link needs an existing file, hence the empty one written just before. The link must be
  // in place before the engine runs.
  std::filesystem::create_hard_link(t.exec + "/MATRIX.COV", t.exec + "/kept.COV");
  const ProcessResult r = t.run("trialr_covcomp1C", t.arguments(0, groupSize));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(t.dir.file("t.CRR"));

  const marl::ModelFile m = t.model();
  const int C = m.componentCount;
  const int g = m.recordCount / groupSize;
  const std::string bytes = readFile(t.exec + "/kept.COV");
  // One row for the full data and one for each of the g samples, each of C + 1 floats. With g = 8
  // and C = 4 that would be 9 * 5 = 45 floats, or 180 bytes.
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>((g + 1) * (C + 1)) * sizeof(float));  // one pair
  std::vector<float> records(bytes.size() / sizeof(float));
  std::memcpy(records.data(), bytes.data(), bytes.size());
  // Sample 0 is the full data, and samples 1 to g are the jackknife samples. Components count from
  // 1, so slot 0 of a row is not read here.
  const auto estimate = [&](int sample, int component) {
    return static_cast<double>(records[static_cast<std::size_t>(sample * (C + 1) + component)]);
  };
  double sum2 = 0, squares2 = 0, sum1 = 0, squares1 = 0, full = 0;
  for (int i = 1; i <= C; ++i) full += estimate(0, i);
  for (int v = 1; v <= g; ++v) {
    double phenotypic = 0, error = 0;
    for (int i = 1; i <= C; ++i) {
      // With g = 8, a full estimate of 2 and a sample estimate of 1.8 the pseudo-value is 16 -
      // 12.6 = 3.4.
      const double pseudo = g * estimate(0, i) - (g - 1) * estimate(v, i);
      phenotypic += pseudo;
      if (i == C) error = pseudo;
    }
    sum2 += phenotypic;
    squares2 += phenotypic * phenotypic;
    // The error is taken off within every sample. The S.E. of total 1 then reflects how error and
    // the other terms vary together, which the separate errors could not give.
    sum1 += phenotypic - error;
    squares1 += (phenotypic - error) * (phenotypic - error);
  }
  // The squared S.E. of the mean pseudo-value. For two values 1 and 3 it is (10 - 16 / 2) / (2 *
  // 1) = 1.
  const double se2 = std::sqrt((squares2 - sum2 * sum2 / g) / (g * (g - 1.0)));
  const double se1 = std::sqrt((squares1 - sum1 * sum1 / g) / (g * (g - 1.0)));
  const std::vector<double> total2 = lineNumbers(report, "Cov 2, "), total1 = lineNumbers(report, "Cov 1, ");
  ASSERT_EQ(total2.size(), 3u);
  ASSERT_EQ(total1.size(), 3u);
  EXPECT_NEAR(total2[0], full, 1e-4 * std::fabs(full));
  EXPECT_NEAR(total2[1], se2, 1e-4 * se2);
  EXPECT_NEAR(total1[1], se1, 1e-4 * se1);
  // A rescaled S.E. would differ: the estimate is not the mean pseudo-value.
  EXPECT_GT(std::fabs(full / (sum2 / g) - 1), 0.03);

  const std::size_t head = report.find("Seeing the Following References:\n"), legend = report.find(" NS = Not significant");
  // A heading that is not found gives npos, the largest value, and fails here. The slice keeps
  // numbered lines elsewhere in the report out of the count.
  ASSERT_LT(head, legend);
  const std::string references = report.substr(head, legend - head);
  for (int k = 1; k <= 5; ++k) EXPECT_NE(references.find("\n " + std::to_string(k) + ". "), std::string::npos) << k;
  EXPECT_EQ(references.find("\n 6. "), std::string::npos);
}

TEST(TrialrCovcomp1C, WithoutTheVarianceEngineItSaysWhatIsMissing) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  ASSERT_EQ(t.run("trialr_covcomp1C", t.arguments()).exitCode, 0);
  // Kept to show that a run which stops leaves the previous report as it was.
  const std::string earlier = readFile(t.dir.file("t.CRR"));
  // The first run removed the estimates: a second one finds none.
  ProcessResult r = t.run("trialr_covcomp1C", t.arguments());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("MATKVX.var is missing: run trialr_varcomp1C"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(t.dir.file("t.CRR")), earlier);
  // Estimates of another grouping do not fit.
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments(0, 12)).exitCode, 0);
  r = t.run("trialr_covcomp1C", t.arguments(0, 8));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("it was not written by the variance engine of this run"), std::string::npos) << r.err;
  EXPECT_EQ(readFile(t.dir.file("t.CRR")), earlier);
  // No arguments at all, where the engine requires five.
  r = t.run("trialr_covcomp1C", {});
  EXPECT_EQ(r.exitCode, 1);
}

// Both engines run again for each thread count, because the covariance engine removes the
// estimates it has read. The model option 1 makes the report a .CFR file instead of .CRR.
TEST(TrialrCovcomp1C, FilesAreTheSameWhateverTheThreads) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 1);
  // Only these two lines depend on the clock. Their labels stay and their values are cut before
  // the comparison.
  static const std::regex times("(Date and Time for Analysis: |Time Used \\(Hour\\) = ).*\n");
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "4"}) {
    ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments(1), threads).exitCode, 0);
    const ProcessResult r = t.run("trialr_covcomp1C", t.arguments(1), threads);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::map<std::string, std::string> files{
        {"report", std::regex_replace(readFile(t.dir.file("t.CFR")), times, "$1\n")},
        {"stderr", std::regex_replace(r.err, times, "$1\n")},
        {"stdout", r.out}};
    // The first pass stores its texts and the second is compared with them. Comparing inside
    // EXPECT_TRUE keeps whole reports out of a failure message.
    if (first.empty())
      first = files;
    else
      for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == first.at(name)) << name << " differs with " << threads << " threads";
  }
}

TEST(TrialrCovcomp1C, OneTraitGivesTheHeadAloneAndRemovesTheScratchFiles) {
  const TrialShape shape;
  // The first trait column alone.
  std::istringstream in(trialData(shape, 5));
  std::string text;
  // Cutting at the last blank drops the second trait from the title line and from the records
  // alike.
  for (std::string line; std::getline(in, line);) text += line.substr(0, line.rfind(' ')) + "\n";
  TrialRun t(text, "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const ProcessResult r = t.run("trialr_covcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(t.dir.file("t.CRR"));
  EXPECT_NE(report.find(" Traits =, 1\n"), std::string::npos);
  EXPECT_EQ(report.find("Covariances and Correlations Between"), std::string::npos);
  // The closing time line shows that a run without pairs still finishes its report.
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.DAT", "MATKVX.var", "MATRIX.COV"})
    EXPECT_FALSE(fileExists(t.exec + "/" + gone)) << gone;
}
