// covcomp1C as a process, checked against a dense double-precision MINQUE
// written in the tests: the covariance components of traits A and B must
// equal [theta(A + B) - theta(A - B)] / 4 from the variance estimator of the
// sum and difference traits, on the full data and on every jackknife sample.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engines/covariance/tests/covariance_chain.h"
#include "platform/text_encoding.h"

namespace marl {
namespace {

using test::CovarianceChain;
using test::lineNumbers;

const std::string kFixture = std::string(MARL_SOURCE_DIR) + "/engines/covariance/tests/data/diallel3.pfd";
constexpr int kGroupSize = 4;  // 24 records: 6 groups, df 5
constexpr const char* kTitle = " Covariances and Correlations Between, %s, , &, %s, for Public Users.:\n";

// The AD model of the fixture: A D AE DE Blk Error, with the multipliers of
// the MINQUE(1) engines: A 2, AE (the first environment term) 2, Blk 0.
const std::vector<double> kMultiplier = {2, 1, 2, 1, 0, 1};
const std::vector<std::string> kComponent = {"A", "D", "AE", "DE", "Blk", "Error"};

TEST(Covcomp1C, CovariancesEqualThePolarisedVarianceEstimates) {
  const CovarianceChain chain(test::readFile(kFixture), kGroupSize);
  ASSERT_EQ(chain.g, 6);
  chain.writeEstimateFile(familyName(ProgramFamily::Minque1));
  const test::ProcessResult run = chain.run("covcomp1C");
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(run.out.rfind("  There are no device supporting CUDA, program is running on CPU!", 0), 0u);

  // Raw cross estimates: pair r on sample s at record r + s P, 7 floats each.
  const std::vector<std::pair<int, int>> pairs = {{1, 2}, {1, 3}, {2, 3}};
  const std::vector<float> cross = test::readFloats(chain.dir.file("MATRIX.COV"));
  ASSERT_EQ(cross.size(), 7u * 3 * 7);
  for (int s = 0; s <= chain.g; ++s)
    for (std::size_t r = 0; r < pairs.size(); ++r) {
      const std::vector<double> want = chain.crossByPolarisation(s, pairs[r].first, pairs[r].second);
      double scale = 0;
      for (double v : want) scale = std::max(scale, std::fabs(v));
      for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(cross[(r + s * pairs.size()) * 7 + i + 1], want[i], 1e-3 * scale)
            << "sample " << s << " pair " << r << " component " << i + 1;
    }

  // The report: one section per pair in pair order.
  const std::string report = test::readFile(chain.dir.file("d.COV"));
  std::size_t previous = 0;
  for (const auto& [a, b] : pairs) {
    const std::string section = chain.section(report, kTitle, a, b);
    ASSERT_FALSE(section.empty()) << a << " & " << b;
    EXPECT_GT(report.find(section), previous);
    previous = report.find(section);
    const double total = test::expectCovarianceLines(chain, section, a, b, kComponent, kMultiplier);
    const std::vector<double> phenotypic = lineNumbers(section, "Cov 2");
    const std::vector<double> genetic = lineNumbers(section, "Cov 1");
    ASSERT_EQ(phenotypic.size(), 3u);
    ASSERT_EQ(genetic.size(), 3u);
    const double residual = chain.crossByPolarisation(0, a, b).back();
    EXPECT_NEAR(phenotypic[0], total, 2e-3 * std::fabs(total) + 1e-4);
    EXPECT_NEAR(genetic[0], total - residual, 2e-3 * std::fabs(total) + 1e-4);  // G+GE: less the residual
    test::expectCorrelationLines1(chain, section, a, b, kComponent, kMultiplier);
    for (const char* label : {"A Cor", "D Cor", "AE Cor", "DE Cor", "Error Cor", "Cor 2", "Cor 1"}) {
      const std::vector<double> r = lineNumbers(section, label);
      ASSERT_EQ(r.size(), 3u) << label;
      EXPECT_LE(std::fabs(r[0]), 1.0) << label;
      EXPECT_GE(r[2], 0.0) << label;
      EXPECT_LE(r[2], 1.0) << label;
    }
  }
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  EXPECT_EQ(report.find("nan"), std::string::npos);
  EXPECT_EQ(report.find("inf"), std::string::npos);

  // Scratch files: the rows are gone, the estimates stay for later runs.
  EXPECT_FALSE(test::fileExists(chain.dir.file("MATRIX.UQ3")));
  EXPECT_FALSE(test::fileExists(chain.dir.file("MATRIX.UQ4")));
  EXPECT_TRUE(test::fileExists(chain.dir.file("MATKVX.var")));
}

TEST(Covcomp1C, AnAllZeroTraitLeavesItsPairsOutAndTheOthersInPlace) {
  // Grain, the last column, becomes 0 in every record.
  std::istringstream in(test::readFile(kFixture));
  std::string line, zeroed;
  std::getline(in, line);
  zeroed = line + "\n";
  while (std::getline(in, line)) zeroed += line.substr(0, line.rfind(' ')) + " 0\n";
  const CovarianceChain chain(zeroed, kGroupSize);
  chain.writeEstimateFile(familyName(ProgramFamily::Minque1));
  const test::ProcessResult run = chain.run("covcomp1C");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string report = test::readFile(chain.dir.file("d.COV"));
  EXPECT_EQ(report.find("Grain"), std::string::npos);
  const std::string section = chain.section(report, kTitle, 1, 2);
  ASSERT_FALSE(section.empty());
  // The remaining pair reads its own records.
  test::expectCovarianceLines(chain, section, 1, 2, kComponent, kMultiplier);
  test::expectCorrelationLines1(chain, section, 1, 2, kComponent, kMultiplier);
}

TEST(Covcomp1C, RefusesAnEstimateFileThatDoesNotFitTheModel) {
  const CovarianceChain chain(test::readFile(kFixture), kGroupSize);
  const std::string kEarlierReport = "the report of an earlier good run\n";
  struct Case {
    const char* what;
    std::string bytes;  // of "MATKVX.var"; "-" for no file
    const char* message;
  };
  const std::vector<Case> cases = {
      {"missing", "-", "Can't Open Var File. Quit Analysis! \n"},
      {"short", std::string(100, '\0'), "MATKVX.var holds 100 bytes, but 3 traits on 7 samples with 6 components need 588"},
      {"stale, from another grouping", std::string(4 * 7 * 3 * 5, '\0'), "need 588"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(chain.dir.file("MATKVX.var").c_str());
    if (c.bytes != "-") test::writeFile(chain.dir.file("MATKVX.var"), c.bytes);
    test::writeFile(chain.dir.file("d.COV"), kEarlierReport);
    const test::ProcessResult run = chain.run("covcomp1C");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(test::readFile(chain.dir.file("d.COV")), kEarlierReport);  // checked before the report is replaced
  }
}

TEST(Covcomp1C, ArgumentsAndGroupSize) {
  const CovarianceChain chain(test::readFile(kFixture), kGroupSize);
  chain.writeEstimateFile(familyName(ProgramFamily::Minque1));
  std::vector<std::string> ten = test::chainArguments(test::modelExecProgram("covcomp1C"), chain.data, 4);
  ten.pop_back();
  const test::ProcessResult shortRun = test::runProcess(ten, {.workingDirectory = chain.dir.path(), .input = {}});
  EXPECT_EQ(shortRun.exitCode, 1);
  EXPECT_EQ(shortRun.err, "Input argument error.\n");
  const std::vector<std::string> notANumber =
      test::withToken(test::chainArguments(test::modelExecProgram("covcomp1C"), chain.data, -7), -7, "x");
  for (const char* size : {"0", "13", "x"}) {  // no group, one group, not a number
    const test::ProcessResult run =
        *size == 'x' ? test::runProcess(notANumber, {.workingDirectory = chain.dir.path(), .input = {}})
                     : chain.run("covcomp1C", std::stoi(size));
    EXPECT_EQ(run.exitCode, 1) << size;
    EXPECT_FALSE(run.err.empty()) << size;
    EXPECT_FALSE(test::fileExists(chain.dir.file("MATRIX.UQ3"))) << size;
  }
}

TEST(Covcomp1C, AModelWithoutTraitsAsksForTheCountAndStopsAtEndOfInput) {
  const CovarianceChain chain(test::readFile(kFixture), kGroupSize);
  chain.writeEstimateFile(familyName(ProgramFamily::Minque1));
  std::string model = test::readFile(chain.dir.file("d.MAT"));
  model.replace(0, model.find('\n'), "5,0,");
  test::writeFile(chain.dir.file("d.MAT"), model);
  const test::ProcessResult run = chain.run("covcomp1C");  // standard input closed at once
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\n\n Number of Iterations for Simulation ="), std::string::npos);
  EXPECT_NE(run.err.find("No trait count"), std::string::npos) << run.err;
}

TEST(Covcomp1C, ChineseReportIsWrittenInGbk) {
  const CovarianceChain chain(test::readFile(kFixture), kGroupSize);
  chain.writeEstimateFile(familyName(ProgramFamily::Minque1));
  AasChainArguments chinese = test::agronomyArguments(chain.data, 4);
  chinese.language = "C";
  const std::vector<std::string> argv = test::chainCommand(test::modelExecProgram("covcomp1C"), chinese);
  const test::ProcessResult run = test::runProcess(argv, {.workingDirectory = chain.dir.path(), .input = {}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string utf8;
  ASSERT_TRUE(convertStrict(test::readFile(chain.dir.file("d.COV")), "GBK", "UTF-8", utf8));
  EXPECT_NE(utf8.find(" 协方差分量数 = , 6\n"), std::string::npos);
  EXPECT_NE(utf8.find("\nA Cov, "), std::string::npos);
}

// The report with the run's folder written as "DIR" and without the lines of
// the date and the time used.
std::string comparableReport(const std::string& report, const std::string& dir) {
  std::istringstream in(report);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.find("Date and Time for Analysis: ") != std::string::npos || line.find("Time Used (Hour) = ") != std::string::npos)
      continue;
    for (std::size_t at = line.find(dir); at != std::string::npos; at = line.find(dir, at + 3)) line.replace(at, dir.size(), "DIR");
    out += line + "\n";
  }
  return out;
}

// The chain on the variance engine's fixture: cropgen_ad, vcomp1C, then
// covcomp1C in the same working folder. The golden file was read line by line against the
// report layout (header, component, total and correlation lines, marks).
TEST(Covcomp1C, AfterVcomp1COnItsFixtureTheReportMatchesTheGoldenFile) {
  // The golden files hold the bytes of the dense n x n path; the path
  // agreement test holds the level space to the dense path on this fixture.
  const marl::test::ScopedEnvironment dense("MARL_DENSE", "1");
  const std::string fixtures = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";
  test::TempDir dir;
  const std::string exec = dir.file("exec");
  std::filesystem::create_directory(exec);
  const std::string data = dir.file("ad.pfd");
  test::writeFile(data, test::readFile(fixtures + "ad_two_env.pfd"));
  for (const char* program : {"cropgen_ad", "vcomp1C", "covcomp1C"}) {
    const test::ProcessResult run =
        test::runProcess(test::chainArguments(test::modelExecProgram(program), data, 4), {.workingDirectory = exec, .input = {}});
    ASSERT_EQ(run.exitCode, 0) << program << ": " << run.err;
  }
  const std::string report = test::readFile(dir.file("ad.COV"));
  EXPECT_EQ(comparableReport(report, dir.path()),
            comparableReport(test::readFile(std::string(MARL_SOURCE_DIR) + "/engines/covariance/tests/data/ad_two_env.COV"), "DIR"));
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  EXPECT_NE(report.find(" Date and Time for Analysis: "), std::string::npos);
}

}  // namespace
}  // namespace marl
