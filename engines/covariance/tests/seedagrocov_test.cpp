// seedagrocov as a process on the seed model of the covcomp0C tests with
// three seed and two agronomy traits, checked against a dense computation of
// its MINQUE written here: V^-1 halved (so Q is halved), the entries of two
// random terms and the term and error forms doubled, and each pair's
// covariance V = Z_A Z_B' + Z_B Z_A' in the row, column and form of its
// first term; the report gives mean pseudo-values with the plain jackknife SE.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/covariance/tests/covariance_chain.h"
#include "tests/support/chain_command.h"

namespace marl {
namespace {

using test::Dense;

constexpr int kGroupSize = 4;
// Traits 1 to 3 are the seed traits and 4 to 5 the agronomy ones, so the engine has 3 x 2 = 6
// pairs to report.
constexpr int kSeedTraits = 3;

// The one-environment fixture with two agronomy traits after its three.
std::string fiveTraits() {
  std::istringstream in(test::oneEnvironment());
  // The fixed seed makes each call return the same text, so every test here works on the same
  // trial.
  std::mt19937 random(611);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::string line, out;
  std::getline(in, line);
  out = line + " Oil Protein\n";
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double design = 0, yield = 0, height = 0;
    // The five design columns are read into one variable only to move the stream on to the first
    // trait; their values are not used.
    for (int k = 0; k < 5; ++k) fields >> design;
    fields >> yield >> height;
    std::ostringstream extra;
    extra.setf(std::ios::fixed);
    extra.precision(3);
    // Both new traits lean on an existing one, so their covariances with the seed traits are not
    // noise alone: a yield of 10 and a height of 100 give 48 and 7 before the noise. Three
    // decimals are written.
    extra << " " << 40 + 0.8 * yield + normal(random) << " " << 12 - 0.05 * height + 0.5 * normal(random);
    out += line + extra.str() + "\n";
  }
  return out;
}

// The seed model's components: A, D, Am, Dm, Blk, Error; pairs (A, Am) and
// (D, Dm) stand in A and D. Multipliers worked from the rules: w3 = 2, A and
// D 2 and 0.375 (L1 = L3), Blk 0 (trailing term), then the pairs' 2 and 0.5
// on A and D.
const std::vector<std::string> kNames = {"A", "D", "Am", "Dm", "Blk", "Error"};
// Entry i belongs to kNames[i]. A zero does two things: it takes the component out of the
// equations in seedAgronomyCross, and the report must then have no line for it.
const std::vector<double> kMultiplier = {2, 0.5, 2, 1, 0, 1};
const std::vector<test::TermPairing> kPairs = {{1, 3}, {2, 4}};

// The seed-agronomy cross estimates of two traits on one sample.
std::vector<double> seedAgronomyCross(const test::MinqueReference& sample, int terms, const std::vector<double>& y1,
                                      const std::vector<double>& y2) {
  const Dense q = test::scaled(sample.q(), 0.5);  // the projection of V^-1 / 2
  const int n = q.rows();
  const int nc = terms + 1;
  std::vector<Dense> v;
  std::vector<bool> ownTerm;  // a random term in its own right (not a pair's stand-in)
  for (int t = 1; t <= terms; ++t) {
    v.push_back(sample.termColumns(t) * transpose(sample.termColumns(t)));
    ownTerm.push_back(true);
  }
  // The pair's form overwrites the term's own Z_A Z_A', so A and D no longer have a form of their
  // own, while Am, Dm and Blk keep theirs. The product needs both terms to have the same number of
  // levels.
  for (const test::TermPairing& p : kPairs) {
    const Dense& za = sample.termColumns(p.a);
    const Dense& zb = sample.termColumns(p.b);
    v[static_cast<std::size_t>(p.a - 1)] = za * transpose(zb) + zb * transpose(za);
    ownTerm[static_cast<std::size_t>(p.a - 1)] = false;
  }
  v.push_back(Dense::identity(n));
  ownTerm.push_back(false);
  const Dense a = sample.sampleColumn(y1);
  const Dense b = sample.sampleColumn(y2);
  Dense m(nc, nc), rhs(nc, 1);
  for (int i = 1; i <= nc; ++i) {
    const std::size_t si = static_cast<std::size_t>(i - 1);
    // A component with multiplier 0 keeps a zero row, column and right-hand side. The
    // pseudo-inverse drops the zero eigenvalue this gives, so its theta comes out as 0 and the
    // others are solved as if it were not in the model.
    if (kMultiplier[si] == 0) continue;
    // The error counts as an own form here but not in ownTerm, so its right-hand side is doubled
    // while its matrix entries are not.
    const bool ownForm = ownTerm[si] || i == nc;
    rhs(i, 1) = (ownForm ? 2 : 1) * (transpose(a) * q * v[si] * q * b)(1, 1);
    for (int j = 1; j <= nc; ++j) {
      const std::size_t sj = static_cast<std::size_t>(j - 1);
      if (kMultiplier[sj] == 0) continue;
      // Only two own terms together get the factor 2: Am with Dm is doubled, Am with A is not, and
      // neither is the error with itself. The rule is the same both ways round, which keeps m
      // symmetric as the pseudo-inverse requires.
      m(i, j) = (ownTerm[si] && ownTerm[sj] ? 2 : 1) * test::trace(q * v[si] * q * v[sj]);
    }
  }
  // Halving Q scales m and rhs alike by a quarter, which cancels in theta. The cutoff is absolute,
  // though, so it is measured against the quartered matrix; another scaling of Q could change
  // which eigenvalues are dropped.
  const Dense theta = test::symmetricPseudoInverse(m, {.absolute = 1e-8, .relative = 0}) * rhs;
  std::vector<double> out;
  for (int i = 1; i <= nc; ++i) out.push_back(theta(i, 1));
  return out;
}

struct Expected {
  double estimate = 0, se = 0;
};

// Mean pseudo-value and plain jackknife SE from per-sample pseudo-values.
Expected jackknife(const std::vector<double>& pseudo) {
  const double g = static_cast<double>(pseudo.size());
  double sum = 0, squares = 0;
  for (double p : pseudo) {
    sum += p;
    squares += p * p;
  }
  const double variance = (squares - sum * sum / g) / (g * (g - 1));
  return {sum / g, variance > 0 ? std::sqrt(variance) : 0.0};
}

test::ProcessResult runSeedAgro(const test::CovarianceChain& chain, int seedTraits, int argumentsLeftOut = 0) {
  AasChainArguments args = test::agronomyArguments(chain.data, kGroupSize);
  args.seedTraits = seedTraits;
  std::vector<std::string> command = test::chainCommand(test::modelExecProgram("seedagrocov"), args);
  // Arguments are dropped from the end, so the ones that remain keep their positions.
  command.resize(command.size() - static_cast<std::size_t>(argumentsLeftOut));
  return test::runProcess(command, {.workingDirectory = chain.dir.path(), .input = {}});
}

std::string sectionOf(const std::string& report, const std::string& title) {
  const std::size_t at = report.find(title);
  if (at == std::string::npos) return {};
  // The title itself holds the words searched for, so the search starts behind it. The last pair
  // has no follower, and its section runs to the end of the report.
  const std::size_t end = report.find("Covariances Between", at + title.size());
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(Seedagrocov, SectionsOfEverySeedAndAgronomyPairEqualTheDenseJackknife) {
  const test::CovarianceChain chain(fiveTraits(), kGroupSize, test::seedModel());
  const test::ProcessResult run = runSeedAgro(chain, kSeedTraits);
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("\nUl = 24,  Uv = 1\n\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("\n Cov File has been oppened ! \n"), std::string::npos);
  EXPECT_EQ(run.err.find("Var File"), std::string::npos);
  // Six groups of 4 records make the 24 records, and the 5 degrees of freedom checked in the
  // report are 6 - 1.
  EXPECT_NE(run.err.find("Jac 6 / 6:  "), std::string::npos);
  EXPECT_NE(run.err.find("Cor 1 & 4, Cor 1 & 5, Cor 2 & 4, Cor 2 & 5, Cor 3 & 4, Cor 3 & 5, "), std::string::npos);
  for (const char* scratch : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.cov"})
    EXPECT_FALSE(std::filesystem::exists(chain.dir.file(scratch))) << scratch;

  const std::string report = test::readFile(chain.dir.file("d.COV"));
  EXPECT_NE(report.find(" \n Traits =, 5\n Variance components = , 6\n Degree of freedom = , 5\n"), std::string::npos);
  EXPECT_NE(report.find("with SEEDAGROCOV.EXE."), std::string::npos);
  EXPECT_EQ(report.find("Cor"), std::string::npos);  // no correlations
  const int g = chain.g;
  std::size_t previous = 0;
  for (int a = 1; a <= kSeedTraits; ++a)
    for (int b = kSeedTraits + 1; b <= 5; ++b) {
      const std::string title = "\n Covariances Between " + chain.titles[static_cast<std::size_t>(a - 1)] + " & " +
                                chain.titles[static_cast<std::size_t>(b - 1)] + " for Public Users.:\n";
      const std::size_t at = report.find(title);
      ASSERT_NE(at, std::string::npos) << a << " & " << b;
      // Titles must stand at rising positions, which fixes the order 1 & 4, 1 & 5, 2 & 4 and so
      // on.
      EXPECT_GT(at, previous) << "pair order";
      previous = at;
      const std::string section = sectionOf(report, title);
      std::vector<std::vector<double>> theta;  // sample s, component i - 1
      for (int s = 0; s <= g; ++s)
        theta.push_back(seedAgronomyCross(chain.samples[static_cast<std::size_t>(s)], 5,
                                          chain.traits[static_cast<std::size_t>(a - 1)],
                                          chain.traits[static_cast<std::size_t>(b - 1)]));
      // These hold one sum over the components for each jackknife sample. The SE of a total has to
      // come from such sums, because the components vary together and their own SEs cannot simply
      // be added.
      std::vector<double> phenotypic(static_cast<std::size_t>(g), 0.0), genotypic(phenotypic);
      double total = 0, residual = 0;
      for (std::size_t i = 0; i < kNames.size(); ++i) {
        const double w = kMultiplier[i];
        std::vector<double> pseudo;
        for (int s = 1; s <= g; ++s) {
          // Sample 0 is the full data. With g = 6, w = 2, a full estimate of 1.5 and 1.4 without
          // group s, the pseudo-value is 18 - 14 = 4.
          pseudo.push_back(g * w * theta[0][i] - (g - 1) * w * theta[static_cast<std::size_t>(s)][i]);
          phenotypic[static_cast<std::size_t>(s - 1)] += pseudo.back();
          // The error, last in kNames, counts in the phenotypic sum only.
          if (i + 1 < kNames.size()) genotypic[static_cast<std::size_t>(s - 1)] += pseudo.back();
        }
        const std::vector<double> line = test::lineNumbers(section, kNames[i] + " Cov");
        if (w == 0) {
          EXPECT_TRUE(line.empty()) << kNames[i];
          continue;
        }
        // The three numbers are the estimate, the SE and the P-value; the P-value is only required
        // to be there, its value is not compared.
        ASSERT_EQ(line.size(), 3u) << kNames[i] << " in " << section;
        const Expected e = jackknife(pseudo);
        // The relative part allows for the engine's rounding, and the fixed 1e-4 keeps the check
        // usable when the estimate is near zero.
        EXPECT_NEAR(line[0], e.estimate, 2e-3 * std::fabs(e.estimate) + 1e-4) << a << " & " << b << " " << kNames[i];
        EXPECT_NEAR(line[1], e.se, 1e-2 * e.se + 1e-4) << a << " & " << b << " " << kNames[i];
        total += e.estimate;
        if (i + 1 == kNames.size()) residual = e.estimate;
      }
      ASSERT_NE(section.find("\n Cov <1=Genotypic><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n"),
                std::string::npos);
      const std::vector<double> cov2 = test::lineNumbers(section, "Cov 2");
      const std::vector<double> cov1 = test::lineNumbers(section, "Cov 1");
      ASSERT_EQ(cov2.size(), 3u);
      ASSERT_EQ(cov1.size(), 3u);
      EXPECT_NEAR(cov2[0], total, 2e-3 * std::fabs(total) + 1e-4);
      EXPECT_NEAR(cov1[0], total - residual, 2e-3 * std::fabs(total - residual) + 1e-4);
      const double se2 = jackknife(phenotypic).se, se1 = jackknife(genotypic).se;
      EXPECT_NEAR(cov2[1], se2, 1e-2 * se2 + 1e-4);
      EXPECT_NEAR(cov1[1], se1, 1e-2 * se1 + 1e-4);
    }
  std::size_t sections = 0;
  for (std::size_t at = report.find("Covariances Between"); at != std::string::npos;
       at = report.find("Covariances Between", at + 1))
    ++sections;
  // Exactly six sections also rules out any for two seed or two agronomy traits.
  EXPECT_EQ(sections, 6u);
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
}

TEST(Seedagrocov, NoAgronomyOrNoSeedTraitGivesTheHeaderAndTimeOnly) {
  // With 5 seed traits no agronomy trait is left, and with 0 there is no seed trait; either way
  // there is no pair, yet the run must succeed.
  for (const int seedTraits : {5, 0}) {
    const test::CovarianceChain chain(fiveTraits(), kGroupSize, test::seedModel());
    const test::ProcessResult run = runSeedAgro(chain, seedTraits);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string report = test::readFile(chain.dir.file("d.COV"));
    EXPECT_NE(report.find(" Traits =, 5\n"), std::string::npos) << seedTraits;
    EXPECT_EQ(report.find("Covariances Between"), std::string::npos) << seedTraits;
    EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos) << seedTraits;
  }
}

TEST(Seedagrocov, BadRunsEndWithTheirMessageAndLeaveTheEarlierReport) {
  struct Case {
    const char* what;
    int argumentsLeftOut;
    const char* removed;   // a file of the folder removed before the run
    int groupSize;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"ten arguments", 1, nullptr, kGroupSize, "Input argument error.\n"},
      {"no model file", 0, "d.MAT", kGroupSize, "Can't Open *.mat File. Quit Analysis! \n"},
      {"no trait file", 0, "d.DAT", kGroupSize, "Can't Open *.dat File. Quit Analysis! \n"},
      {"no data file", 0, "d.pfd", kGroupSize, "Can't Open This Data File. Quit Analysis! \n"},
  };
  for (const Case& c : cases) {
    const test::CovarianceChain chain(fiveTraits(), kGroupSize, test::seedModel());
    // The marker is written before the run, so a report opened or cut short ahead of the failure
    // would show as a change.
    test::writeFile(chain.dir.file("d.COV"), "earlier report\n");
    if (c.removed) std::filesystem::remove(chain.dir.file(c.removed));
    const test::ProcessResult run = runSeedAgro(chain, kSeedTraits, c.argumentsLeftOut);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(test::readFile(chain.dir.file("d.COV")), "earlier report\n") << c.what;
  }
}

}  // namespace
}  // namespace marl
