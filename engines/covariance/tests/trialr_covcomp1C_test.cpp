// trialr_covcomp1C as a process after trialgen_rtest and trialr_varcomp1C:
// on a balanced variety trial its covariances are the cross-product ANOVA
// estimates, (ANOVA(a + b) - ANOVA(a) - ANOVA(b)) / 2; it removes every
// scratch file, the variance engine's estimates included, and without them
// it says what is missing.

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"
#include "trial_fixture.h"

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

TEST(TrialrCovcomp1C, BalancedTrialGivesTheCrossProductAnovaEstimates) {
  const TrialShape shape;
  const std::string text = trialData(shape, 31);
  TrialRun t(text, "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const ProcessResult r = t.run("trialr_covcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Cor 1 & 2, "), std::string::npos);
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.DAT", "MATKVX.var", "MATRIX.COV"})
    EXPECT_FALSE(fileExists(t.exec + "/" + gone)) << gone;
  ASSERT_TRUE(fileExists(t.dir.file("t.CRR")));
  const std::string report = readFile(t.dir.file("t.CRR"));
  EXPECT_NE(report.find("\n Covariance Components Estimated by MINQUE(1) with TRIALR_COVCOMP1C.EXE.\n"), std::string::npos);
  EXPECT_NE(report.find("\n Covariances and Correlations Between, Yield, , &, Height, for Public Users.:\n"),
            std::string::npos);

  const Records records = readRecords(text, 4, 2);
  std::vector<double> sum;
  for (std::size_t i = 0; i < records.traits[0].size(); ++i) sum.push_back(records.traits[0][i] + records.traits[1][i]);
  const std::vector<double> a = anovaComponents(shape, records, records.traits[0], true);
  const std::vector<double> b = anovaComponents(shape, records, records.traits[1], true);
  const std::vector<double> ab = anovaComponents(shape, records, sum, true);
  const marl::ModelFile m = t.model();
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
  EXPECT_NEAR(valueAfter(report, "Cov 2"), phenotypic, 1e-3 * scale);
  EXPECT_NEAR(valueAfter(report, "Cov 1"), phenotypic - cross.back(), 1e-3 * scale);
  // The error correlation from the ANOVA estimates.
  EXPECT_NEAR(valueAfter(report, "Error Cor"), cross.back() / std::sqrt(a.back() * b.back()), 2e-3);
}

TEST(TrialrCovcomp1C, WithoutTheVarianceEngineItSaysWhatIsMissing) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  ASSERT_EQ(t.run("trialr_covcomp1C", t.arguments()).exitCode, 0);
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
  r = t.run("trialr_covcomp1C", {});
  EXPECT_EQ(r.exitCode, 1);
}

TEST(TrialrCovcomp1C, FilesAreTheSameWhateverTheThreads) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 1);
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
  for (std::string line; std::getline(in, line);) text += line.substr(0, line.rfind(' ')) + "\n";
  TrialRun t(text, "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const ProcessResult r = t.run("trialr_covcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(t.dir.file("t.CRR"));
  EXPECT_NE(report.find(" Traits =, 1\n"), std::string::npos);
  EXPECT_EQ(report.find("Covariances and Correlations Between"), std::string::npos);
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.DAT", "MATKVX.var", "MATRIX.COV"})
    EXPECT_FALSE(fileExists(t.exec + "/" + gone)) << gone;
}
