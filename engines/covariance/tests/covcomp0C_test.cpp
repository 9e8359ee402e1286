// covcomp0C as a process on a seed model file and an estimate file of its
// own layout (random terms, covariance components, residual), checked
// against the dense MINQUE of the tests by polarisation.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engines/covariance/tests/covariance_chain.h"

namespace marl {
namespace {

using test::CovarianceChain;
using test::lineNumbers;
using test::oneEnvironment;
using test::seedModel;

constexpr int kGroupSize = 4;
constexpr const char* kTitle = " Covariances and Correlations Between, %s &, %s ,for, Public Users.:\n";

// Components of the seed model with covariances (argument 8 = 1): the pairs
// (A, Am) and (D, Dm); multipliers worked from the rules: w3 = 2; A, D 2 and
// 0.375 (L1 = L3); Blk 0 (trailing term); covariances 2 and 0.5.
const std::vector<std::string> kNames = {"A", "D", "Am", "Dm", "Blk", "A.Am", "D.Dm", "Error"};
const std::vector<double> kMultiplier = {2, 0.375, 2, 1, 0, 2, 0.5, 1};
const std::vector<bool> kTwice = {false, false, false, false, false, true, true, false};

TEST(Covcomp0C, CovariancesOfTermsAndCovarianceComponentsEqualThePolarisedEstimates) {
  const CovarianceChain chain(oneEnvironment(), kGroupSize, seedModel(), {{1, 3}, {2, 4}});
  chain.writeEstimateFile(familyName(ProgramFamily::Minque01));
  ASSERT_EQ(test::readFile(chain.dir.file("MATKVX.var")).size(), 7u * 3 * 9 * 4);  // nc + 1 = 9 floats
  const test::ProcessResult run = chain.run("covcomp0C");
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_NE(run.err.find("\n Var File has been oppened ! \n"), std::string::npos);
  EXPECT_NE(run.err.find("\n\nJackknifing Is Finished.\n\n"), std::string::npos);
  EXPECT_NE(run.err.find("Cor 1 & 2, Cor 1 & 3, Cor 2 & 3, "), std::string::npos);

  const std::string report = test::readFile(chain.dir.file("d.COV"));
  EXPECT_NE(report.find(" \n Traits =, 3\n Variance components = , 8\n Degree of freedom = , 5\n"), std::string::npos);
  for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}) {
    const std::string section = chain.section(report, kTitle, a, b);
    ASSERT_FALSE(section.empty()) << a << " & " << b;
    const double total = test::expectCovarianceLines(chain, section, a, b, kNames, kMultiplier, kTwice);
    const std::vector<double> phenotypic = lineNumbers(section, "Cov 2");
    ASSERT_EQ(phenotypic.size(), 3u);
    EXPECT_NEAR(phenotypic[0], total, 2e-3 * std::fabs(total) + 1e-4);
    // Correlations of the random terms and the residual only.
    EXPECT_TRUE(lineNumbers(section, "A.Am Cor").empty());
    for (const char* label : {"A Cor", "D Cor", "Am Cor", "Dm Cor", "Error Cor", "Cor 2", "Cor 1"}) {
      const std::vector<double> r = lineNumbers(section, label);
      ASSERT_EQ(r.size(), 3u) << label;
      EXPECT_LE(std::fabs(r[0]), 1.0) << label;
    }
  }
  // The multiplier follows the P-value of a component line.
  EXPECT_NE(report.find("\nA.Am Cov, "), std::string::npos);
  const std::size_t dDm = report.find("\nD.Dm Cov, ");
  ASSERT_NE(dDm, std::string::npos);
  const std::string line = report.substr(dDm + 1, report.find('\n', dDm + 1) - dDm - 1);
  EXPECT_NE(line.find(", /0.5,  "), std::string::npos) << line;
  EXPECT_EQ(report.find("nan"), std::string::npos);
  for (const char* scratch : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.cov"})
    EXPECT_FALSE(test::fileExists(chain.dir.file(scratch))) << scratch;
}

TEST(Covcomp0C, WithoutCovarianceComponentsTheRecordsHoldTermsAndResidual) {
  const CovarianceChain chain(oneEnvironment(), kGroupSize, seedModel());
  chain.writeEstimateFile(familyName(ProgramFamily::Minque01));  // nc = f3 + 1 = 6
  const test::ProcessResult run = chain.run("covcomp0C", {}, 0);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string report = test::readFile(chain.dir.file("d.COV"));
  const std::string section = chain.section(report, kTitle, 1, 2);
  ASSERT_FALSE(section.empty());
  EXPECT_EQ(section.find("A.Am"), std::string::npos);
  test::expectCovarianceLines(chain, section, 1, 2, {"A", "D", "Am", "Dm", "Blk", "Error"}, {2, 0.375, 2, 1, 0, 1});
  // A second run on an estimate file cut short fails and leaves the good report as it was.
  test::writeFile(chain.dir.file("MATKVX.var"), test::readFile(chain.dir.file("MATKVX.var")).substr(0, 100));
  const test::ProcessResult cut = chain.run("covcomp0C", {}, 0);
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_NE(cut.err.find("MATKVX.var holds 100 bytes"), std::string::npos) << cut.err;
  EXPECT_EQ(test::readFile(chain.dir.file("d.COV")), report);
  // An estimate file of the covariance layout does not fit this run.
  const CovarianceChain withPairs(oneEnvironment(), kGroupSize, seedModel(), {{1, 3}, {2, 4}});
  withPairs.writeEstimateFile(familyName(ProgramFamily::Minque01));
  const test::ProcessResult refused = withPairs.run("covcomp0C", {}, 0);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("with 6 components need"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace marl
