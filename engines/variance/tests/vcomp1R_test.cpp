// vcomp1R as a process on agronomy AD models with a block term (cropgen_ad):
// one jackknife sample per block, every estimate record checked against the
// dense MINQUE of the sample's records, the scratch files it leaves for the
// chain's later engines, and the report.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::Plot;
using test::RunFolder;

const std::string kGolden = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";

using test::equalBlocks;
using test::shuffledBlocks;
using test::unequalBlocks;

struct Traits {
  std::vector<std::string> titles;
  std::vector<std::vector<double>> values;
};

// Yield and Height drawn from the model; with `zero`, a trait of zeros
// between them.
Traits drawTraits(const std::vector<Plot>& plots, bool zero = false) {
  Traits t{{"Yield", "Height"}, {test::drawTrait(plots, {}, 11), test::drawTrait(plots, {.additive = 2.5, .error = 1.0}, 23)}};
  for (double& v : t.values[1]) v += 80;
  if (zero) {
    t.titles.insert(t.titles.begin() + 1, "Zero");
    t.values.insert(t.values.begin() + 1, std::vector<double>(plots.size(), 0.0));
  }
  return t;
}

// The stored values of the data text (two decimals), trait t at t - 1.
std::vector<std::vector<double>> storedValues(const Traits& t) {
  std::vector<std::vector<double>> out;
  for (const auto& column : t.values) {
    std::vector<double> rounded;
    for (const double v : column) rounded.push_back(std::round(v * 100) / 100);
    out.push_back(rounded);
  }
  return out;
}

// Runs vcomp1R and checks "MATRIX.VAR" record by record (trait-major: each
// trait's full data, then its blocks) against the dense MINQUE of each
// sample's records; all-zero traits have zero records. Returns the run.
test::ProcessResult expectBlockEstimates(const RunFolder& f, const Traits& traits) {
  const test::ProcessResult r = f.run("vcomp1R", f.arguments());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const ModelFile m = f.model();
  const int K = m.componentCount;
  const std::vector<std::vector<int>> samples = test::blockSamples(m);
  const int g = static_cast<int>(samples.size()) - 1;
  const std::vector<float> stored = f.floats("MATRIX.VAR");
  const int traitCount = static_cast<int>(traits.values.size());
  EXPECT_EQ(stored.size(), static_cast<std::size_t>(traitCount * (g + 1) * (K + 1)));
  if (stored.size() != static_cast<std::size_t>(traitCount * (g + 1) * (K + 1))) return r;
  const std::vector<std::vector<double>> values = storedValues(traits);
  for (int s = 0; s <= g; ++s) {
    const test::MinqueReference sample(m, samples[static_cast<std::size_t>(s)], {}, {.absolute = 1e-6, .relative = 0});
    for (int t = 1; t <= traitCount; ++t) {
      const std::size_t at = static_cast<std::size_t>(((t - 1) * (g + 1) + s) * (K + 1));
      const bool zero = traits.titles[static_cast<std::size_t>(t - 1)] == "Zero";
      const std::vector<double> theta = zero ? std::vector<double>(static_cast<std::size_t>(K), 0.0)
                                             : test::minque1(sample, values[static_cast<std::size_t>(t - 1)]);
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      EXPECT_EQ(stored[at], 0.0f);
      for (int i = 1; i <= K; ++i)
        EXPECT_NEAR(stored[at + static_cast<std::size_t>(i)], theta[static_cast<std::size_t>(i - 1)], 1e-3 * largest + 1e-6)
            << "trait " << t << ", sample " << s << ", component " << i;
    }
  }
  return r;
}

// The sample files hold the prepared samples one after the other: J - 1
// UQRows of n' + 1 floats, then n' rows of Q and d rows of M^-.
void expectScratchSizes(const RunFolder& f, const std::vector<int>& preparedBlocks) {
  const ModelFile m = f.model();
  const std::uint64_t n = static_cast<std::uint64_t>(m.recordCount);
  const std::uint64_t J = static_cast<std::uint64_t>(m.columnCount);
  const std::uint64_t d = static_cast<std::uint64_t>(m.componentCount);
  std::uint64_t rows = 0, blocks = 0;
  for (const int b : preparedBlocks) {
    const std::uint64_t kept = n - m.columns[static_cast<std::size_t>(m.firstColumn(m.randomTermCount) + b - 2)].records.size();
    rows += (J - 1) * (kept + 1) * 4;
    blocks += (kept * (kept + 1) + d * (d + 1)) * 4;
  }
  EXPECT_EQ(std::filesystem::file_size(f.exec + "/MATRIX.UQ2"), J * (n + 1) * 4);
  EXPECT_EQ(std::filesystem::file_size(f.exec + "/MATRIX.UQ4"), (n * (n + 1) + d * (d + 1)) * 4);
  EXPECT_EQ(std::filesystem::file_size(f.exec + "/MATRIX.UQ3"), rows);
  EXPECT_EQ(std::filesystem::file_size(f.exec + "/MATRIX.UQ5"), blocks);
}

constexpr const char* kJacLines[] = {"Jac for environment 1 and block 1\n", "Jac for environment 1 and block 2\n",
                                     "Jac for environment 1 and block 3\n", "Jac for environment 2 and block 1\n",
                                     "Jac for environment 2 and block 2\n"};

std::string jacLines(const std::string& err) {
  std::istringstream in(err);
  std::string out, line;
  while (std::getline(in, line))
    if (line.rfind("Jac for ", 0) == 0) out += line + "\n";
  return out;
}

TEST(Vcomp1R, UnequalBlocksArePreparedOneByOneAndEveryRecordIsTheDenseMinque) {
  const std::vector<Plot> plots = unequalBlocks();
  const Traits traits = drawTraits(plots, true);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  const test::ProcessResult r = expectBlockEstimates(f, traits);
  EXPECT_EQ(jacLines(r.err), std::string(kJacLines[0]) + kJacLines[1] + kJacLines[2] + kJacLines[3] + kJacLines[4]);
  EXPECT_NE(r.err.find("Trait 2 (Zero) holds only zeros and is not analysed."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n File oppened for 2 ( write & read )  file.\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n File oppened for 6 ( write & read )  file.\n"), std::string::npos);
  EXPECT_NE(r.err.find("\n\n Total size = 72, Fixed effect = 2, Random factor = 5\n"), std::string::npos) << r.err;
  // The scratch files stay for the chain's later engines.
  for (const char* kept : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5", "MATRIX.VAR"})
    EXPECT_TRUE(test::fileExists(f.exec + "/" + kept)) << kept;
  expectScratchSizes(f, {1, 2, 3, 4, 5});
  const std::string report = f.report();
  EXPECT_NE(report.find("\n\n Diallel Analysis of Trait, Height, for Public Users\n"), std::string::npos);
  EXPECT_EQ(report.find("Trait, Zero,"), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Block Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find("with VCOMP1R.EXE."), std::string::npos);
  EXPECT_NE(report.find(" Degree of freedom = , 4\n"), std::string::npos);
}

TEST(Vcomp1R, IdenticalBlocksShareTheFirstBlocksPreparationWithTheSameNumbers) {
  const std::vector<Plot> plots = equalBlocks();
  const Traits traits = drawTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  const test::ProcessResult r = expectBlockEstimates(f, traits);
  EXPECT_EQ(jacLines(r.err), std::string(kJacLines[0]) + kJacLines[3]);
  expectScratchSizes(f, {1, 4});
}

TEST(Vcomp1R, ShuffledBlocksOfEqualSizeArePreparedOneByOne) {
  const std::vector<Plot> plots = shuffledBlocks();
  const Traits traits = drawTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  const test::ProcessResult r = expectBlockEstimates(f, traits);
  // Environment 1's blocks differ in record order; environment 2's are alike.
  EXPECT_EQ(jacLines(r.err), std::string(kJacLines[0]) + kJacLines[1] + kJacLines[2] + kJacLines[3]);
  expectScratchSizes(f, {1, 2, 3, 4});
}

TEST(Vcomp1R, ComponentLineFollowsFromTheStoredEstimates) {
  // The A line of Yield, recomputed from "MATRIX.VAR": pseudo-values
  // b = g c theta - df c theta_s (c = 2 for A, clamped at 0), e = c theta,
  // SE = sqrt((e / m)^2 (Q - S^2 / g) / (g df)) with m = S / g.
  const std::vector<Plot> plots = unequalBlocks();
  const Traits traits = drawTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  ASSERT_EQ(f.run("vcomp1R", f.arguments()).exitCode, 0);
  const std::vector<float> stored = f.floats("MATRIX.VAR");
  const int g = 5, df = 4, length = 7;
  double s = 0, q = 0;
  for (int b = 1; b <= g; ++b) {
    const float pseudo = std::max(0.0f, g * 2.0f * stored[1] - df * 2.0f * stored[static_cast<std::size_t>(b * length + 1)]);
    s += pseudo;
    q += static_cast<double>(pseudo) * pseudo;
  }
  const double e = 2.0 * stored[1];
  const double m = s / g;
  const double se = std::sqrt((e / m) * (e / m) * (q - s * s / g) / (g * df));
  const std::string report = f.report();
  const std::size_t at = report.find("(1): A Var, ");
  ASSERT_NE(at, std::string::npos);
  double printedE = 0, printedSe = 0, printedP = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + at, "(1): A Var, %lf, %lf, %lf,", &printedE, &printedSe, &printedP), 3);
  EXPECT_NEAR(printedE, e, 1e-5 * e);
  EXPECT_NEAR(printedSe, se, 1e-4 * se);
  EXPECT_NEAR(printedP, test::twoSidedStudent(e / se, df) / 2, 0.01 * printedP + 1e-6);
}

TEST(Vcomp1R, ReportsMatchTheGoldenFilesInBothLanguages) {
  // The golden files hold the bytes of the dense n x n path; the path
  // agreement test holds the level space to the dense path on this fixture.
  const marl::test::ScopedEnvironment dense("MARL_DENSE", "1");
  const std::vector<Plot> plots = unequalBlocks();
  const Traits traits = drawTraits(plots, true);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  for (const char* language : {"E", "C"}) {
    const test::ProcessResult r = f.run("vcomp1R", f.arguments(language));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string golden = kGolden + (language[0] == 'E' ? "vcomp1R_blocks.VAR" : "vcomp1R_blocks_zh.VAR");
    if (std::getenv("MARL_WRITE_GOLDEN")) test::writeFile(golden, test::comparableReport(f.report(), f.dir.path()));
    EXPECT_EQ(test::comparableReport(f.report(), f.dir.path()), test::readFile(golden)) << language;
  }
}

TEST(Vcomp1R, RefusesModelsWithoutUsableBlocks) {
  const std::vector<Plot> plots = equalBlocks();
  const Traits traits = drawTraits(plots);
  {
    // No block term.
    RunFolder f(test::dataText(plots, traits.titles, traits.values));
    AasChainArguments a = f.arguments();
    a.blockEffect = 0;
    ASSERT_EQ(f.run("cropgen_ad", a).exitCode, 0);
    const test::ProcessResult r = f.run("vcomp1R", f.arguments());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("has no block term"), std::string::npos) << r.err;
  }
  {
    // A block column that names a record twice leaves out one record less
    // than it counts: the run stops.
    RunFolder f(test::dataText(plots, traits.titles, traits.values));
    const ModelFile m = f.model();
    std::istringstream in(test::readFile(f.dir.file("d.MAT")));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const int E = m.environmentCount;
    const std::size_t counts = static_cast<std::size_t>(5 + E);  // line of the column record counts
    const int column = m.firstColumn(m.randomTermCount);        // block 1 of environment 1
    std::vector<std::string> fields;
    std::istringstream countLine(lines[counts]);
    for (std::string field; std::getline(countLine, field, ',');) fields.push_back(field);
    fields[static_cast<std::size_t>(column - 1)] = std::to_string(std::stoi(fields[static_cast<std::size_t>(column - 1)]) + 1);
    lines[counts].clear();
    for (const std::string& field : fields)
      if (!field.empty()) lines[counts] += field + ",";
    std::string& incidence = lines[counts + 2 + static_cast<std::size_t>(column - 1)];
    incidence = incidence.substr(0, incidence.find(',', incidence.find(',') + 1) + 1) + incidence;
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    test::writeFile(f.dir.file("d.MAT"), text);
    const test::ProcessResult r = f.run("vcomp1R", f.arguments());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.ends_with("\nThere is something wrong with Jac over blocks 1!\n")) << r.err;
  }
}

TEST(Vcomp1R, OpenFailuresEndWithoutALineEnd) {
  const std::vector<Plot> plots = equalBlocks();
  const Traits traits = drawTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  AasChainArguments a = f.arguments();
  a.analysedPath = f.dir.file("none.pfd");
  test::ProcessResult r = f.run("vcomp1R", a);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.ends_with("Can't Open This Data File. Quit Analysis! ")) << r.err;
  std::filesystem::remove(f.dir.file("d.MAT"));
  r = f.run("vcomp1R", f.arguments());
  EXPECT_TRUE(r.err.ends_with("Can't Open *.mat File. Quit Analysis! ")) << r.err;
}

}  // namespace
}  // namespace marl
