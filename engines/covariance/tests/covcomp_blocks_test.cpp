// covcomp1R and covcomp0R as processes after the chain's block variance
// engine (vcomp1R, vcomp0R): every covariance line against a dense
// double-precision block jackknife written here, where the covariance
// components of traits A and B on a sample are [theta(A + B) - theta(A - B)] / 4
// from the variance estimator of the sum and difference traits; the files
// they consume, keep and refuse.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/covariance/tests/covariance_chain.h"
#include "engines/variance/tests/variance_fixtures.h"

namespace marl {
namespace {

using test::lineNumbers;
using test::Plot;
using test::RunFolder;

// Yield and Height drawn from the model, and Oil, partly Yield: covariances
// of both signs and sizes.
struct BlockTraits {
  std::vector<std::string> titles{"Yield", "Height", "Oil"};
  // Outer index is the trait counted from 0, inner index the plot in the order of `plots`; callers
  // that number traits from 1 subtract one before they look here.
  std::vector<std::vector<double>> values;  // as stored in the data text (two decimals)
};

// The rounded numbers go both into the data text the programs read and into the dense reference,
// so the two sides work on identical input and rounding can't show up as a difference between
// them.
BlockTraits drawBlockTraits(const std::vector<Plot>& plots, bool zeroHeight = false) {
  BlockTraits t;
  const std::vector<double> yield = test::drawTrait(plots, {}, 11);
  const std::vector<double> height = test::drawTrait(plots, {.additive = 2.5, .error = 1.0}, 23);
  const std::vector<double> other = test::drawTrait(plots, {.additive = 0.8, .block = 0.6}, 31);
  t.values.resize(3);
  for (std::size_t r = 0; r < plots.size(); ++r) {
    // Scaling by 100 around the rounding keeps two decimals: 12.3456 becomes 1234.56, then 1235,
    // then 12.35.
    t.values[0].push_back(std::round(yield[r] * 100) / 100);
    // The zero has to bypass the shift of 80, or the trait would be a constant 80 instead of the
    // all-zero column that the leave-out test needs.
    t.values[1].push_back(zeroHeight ? 0.0 : std::round((height[r] + 80) * 100) / 100);
    // Taking 0.6 of the unrounded Yield gives Oil a real covariance with Yield, while the
    // separately drawn part keeps the two from being proportional.
    t.values[2].push_back(std::round((0.6 * yield[r] + other[r]) * 100) / 100);
  }
  return t;
}

// The dense jackknife over the blocks of the model: sample 0 the full data,
// then one sample per block column.
struct BlockReference {
  // `pairings` names pairs of model terms, counted from 1, that get a covariance component of
  // their own; left empty, the estimates hold the terms and the residual alone.
  BlockReference(const ModelFile& m, const BlockTraits& traits, std::vector<test::TermPairing> pairings = {})
      : values(traits.values) {
    for (const std::vector<int>& kept : test::blockSamples(m))
      samples.emplace_back(m, kept, pairings, test::PinvFloor{.absolute = 1e-6, .relative = 0});
    // The full-data sample is not a jackknife replicate, so it is taken off the count: five blocks
    // give six samples and g = 5, which the report shows as 4 degrees of freedom.
    g = static_cast<int>(samples.size()) - 1;
  }

  // Samples count from 0, with 0 the full data, but traits count from 1 as in the report; a trait
  // number of 0 would wrap to a huge index after the cast.
  std::vector<double> theta(int s, int t) const {
    return samples[static_cast<std::size_t>(s)].theta(values[static_cast<std::size_t>(t - 1)]);
  }
  std::vector<double> cross(int s, int a, int b) const {
    return test::polarisedCross(samples[static_cast<std::size_t>(s)], values[static_cast<std::size_t>(a - 1)],
                                values[static_cast<std::size_t>(b - 1)]);
  }
  // Gathers component `i` (counted from 0) over every sample and hands the series to the shared
  // jackknife formula with the multiplier, so the result is on the scale of the printed line and
  // not of the raw estimate.
  double standardError(int a, int b, std::size_t i, double w) const {
    std::vector<double> component;
    // The bound is inclusive because there are g + 1 samples; the full-data estimate goes in
    // first, ahead of the block replicates.
    for (int s = 0; s <= g; ++s) component.push_back(cross(s, a, b)[i]);
    return test::rescaledStandardError(component, w);
  }

  std::vector<std::vector<double>> values;
  std::vector<test::MinqueReference> samples;
  // Number of block samples, one less than the size of `samples`; also the last valid sample
  // index.
  int g = 0;
};

// The section of traits a and b ("" when there is none).
std::string pairSection(const std::string& report, const std::string& titleFormat, const BlockTraits& traits, int a,
                        int b) {
  // Works on a copy because the placeholders are filled in place. The first replacement consumes
  // the leftmost %s, so the second search lands on the other one. A format with fewer than two
  // placeholders would make `replace` throw.
  std::string title = titleFormat;
  title.replace(title.find("%s"), 2, traits.titles[static_cast<std::size_t>(a - 1)]);
  title.replace(title.find("%s"), 2, traits.titles[static_cast<std::size_t>(b - 1)]);
  const std::size_t at = report.find(title);
  if (at == std::string::npos) return {};
  // The search starts behind this section's own title, which holds the same words and would
  // otherwise end the section at once. The last section has no successor and runs to the end of
  // the report, closing lines included.
  const std::size_t end = report.find("Covariances and Correlations Between", at + title.size());
  return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every covariance line and both totals of a section against the reference;
// `twice` marks the covariance components, counted twice in the totals.
void expectCovarianceSection(const BlockReference& ref, const std::string& section, int a, int b,
                             const std::vector<std::string>& names, const std::vector<double>& w,
                             const std::vector<bool>& twice = {}) {
  const std::vector<double> full = ref.cross(0, a, b);
  // A fatal assertion in a helper leaves only the helper; the calling test goes on with its next
  // statement.
  ASSERT_EQ(full.size(), w.size());
  double total = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const std::vector<double> line = lineNumbers(section, names[i] + " Cov");
    // A component with multiplier 0, such as Blk, must have no line in the report at all, and it
    // adds nothing to the expected totals either.
    if (w[i] == 0) {
      EXPECT_TRUE(line.empty()) << names[i];
      continue;
    }
    ASSERT_EQ(line.size(), 3u) << names[i] << " in\n" << section;
    // The report prints the estimate after scaling: a raw 4 with multiplier 0.375 must read 1.5.
    const double e = w[i] * full[i];
    // A covariance component with e = 1.5 adds 3 to the total. The size check lets callers omit
    // `twice`, in which case every component counts once.
    total += (i < twice.size() && twice[i] ? 2 : 1) * e;
    // The tolerance is relative plus a small absolute part: for e = 5 it is 0.01 + 0.0001. Without
    // the absolute part an estimate near zero would have to match almost exactly.
    EXPECT_NEAR(line[0], e, 2e-3 * std::fabs(e) + 1e-4) << names[i];
    const double se = ref.standardError(a, b, i, w[i]);
    // Standard errors get a wider band, 1 percent against 0.2 percent for the estimates.
    EXPECT_NEAR(line[1], se, 1e-2 * se + 1e-4) << names[i];
  }
  const std::vector<double> phenotypic = lineNumbers(section, "Cov 2");
  const std::vector<double> genetic = lineNumbers(section, "Cov 1");
  ASSERT_EQ(phenotypic.size(), 3u);
  ASSERT_EQ(genetic.size(), 3u);
  EXPECT_NEAR(phenotypic[0], total, 2e-3 * std::fabs(total) + 1e-4);
  // The residual is the last entry of both vectors, so names and multipliers must keep Error at
  // the end. The band is scaled by the total, since the difference itself can be close to zero.
  EXPECT_NEAR(genetic[0], total - w.back() * full.back(), 2e-3 * std::fabs(total) + 1e-4);  // less the residual
}

// ---- covcomp1R ----

constexpr const char* kTitle1R = " Covariances and Correlations Between, %s, , &, %s, for Public Users:\n";
// The AD model of cropgen_ad over two environments: A D AE DE Blk Error with
// the MINQUE(1) coefficients A 2, AE 2, Blk 0.
const std::vector<std::string> kAdNames = {"A", "D", "AE", "DE", "Blk", "Error"};
// Parallel to kAdNames and in the order of the reference estimates; moving an entry in one list
// without the other checks a line against the wrong component.
const std::vector<double> kAdMultipliers = {2, 1, 2, 1, 0, 1};
// MATRIX.VAR is left out on purpose: covcomp1R consumes it as well, while covcomp0R keeps it, so
// each test checks it separately.
constexpr const char* kBlockFiles[] = {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5"};
// The failure text is quoted inside itself, and the tests compare it in full, so the repetition
// has to stay.
constexpr const char* kMissingMaterial =
    "Can't Open Matrix File. Quit Analysis! \nYou Should Run This Program After Finishing  Can't Open Matrix File. "
    "Quit Analysis! \n";

TEST(Covcomp1R, AfterVcomp1RTheCovariancesAreTheDenseBlockJackknifeOnEveryLayout) {
  // Equal blocks share their environment's first preparation, shuffled and
  // unequal ones have slots of their own: each is read where vcomp1R wrote it.
  const struct {
    const char* layout;
    std::vector<Plot> plots;
  } layouts[] = {{"equal", test::equalBlocks()}, {"shuffled", test::shuffledBlocks()}, {"unequal", test::unequalBlocks()}};
  for (const auto& [layout, plots] : layouts) {
    SCOPED_TRACE(layout);
    const BlockTraits traits = drawBlockTraits(plots);
    RunFolder f(test::dataText(plots, traits.titles, traits.values));
    // Must come first: covcomp1R works from the scratch files that vcomp1R leaves in the same
    // folder.
    ASSERT_EQ(f.run("vcomp1R", f.arguments()).exitCode, 0);
    const test::ProcessResult r = f.run("covcomp1R", f.arguments());
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    // `rfind` with position 0 can match only at the start, so this demands that the output begins
    // with this text.
    EXPECT_EQ(r.out.rfind("\n\n Total size = ", 0), 0u) << r.out;  // no device probe: no inverse here
    EXPECT_NE(r.out.find("\n\n Total size = " + std::to_string(plots.size()) + ", Fixed effect = 2, Random factor =5\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("\nTrait 1 is Yield. \n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nTrait 2 is Height. \n"), std::string::npos);

    const ModelFile m = f.model();
    const BlockReference ref(m, traits);
    ASSERT_EQ(ref.g, 5);
    const std::string report = test::readFile(f.dir.file("d.COV"));
    for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}) {
      SCOPED_TRACE(std::to_string(a) + " & " + std::to_string(b));
      const std::string section = pairSection(report, kTitle1R, traits, a, b);
      ASSERT_FALSE(section.empty());
      expectCovarianceSection(ref, section, a, b, kAdNames, kAdMultipliers);
      // The A correlation from the full-data estimates.
      const double cov = ref.cross(0, a, b)[0];
      // A negative variance estimate is cut to 0 and then fails the 1e-10 threshold below, which
      // makes the expected correlation 0 rather than a root of a negative number.
      const double va = std::max(0.0, ref.theta(0, a)[0]);
      const double vb = std::max(0.0, ref.theta(0, b)[0]);
      // Raw estimates suffice, because the A multiplier 2 cancels between the covariance and the
      // root of the two variances. The clamp matters since estimates can overshoot: covariance 3
      // with variances 4 and 1 gives 1.5, expected as 1.
      const double r = va > 1e-10 && vb > 1e-10 ? std::clamp(cov / std::sqrt(va * vb), -1.0, 1.0) : 0.0;
      const std::vector<double> line = lineNumbers(section, "A Cor");
      ASSERT_EQ(line.size(), 3u);
      EXPECT_NEAR(line[0], r, 1e-3);
    }
    EXPECT_NE(report.find(" Degree of freedom = , 4\n"), std::string::npos);
    EXPECT_NE(report.find("\n Covariance Components Estimated by MINQUE(1) with COVCOMP1R.EXE.\n\n"), std::string::npos);
    EXPECT_NE(report.find("\n Jackknifing Over Block Conducted for Estimating S.E. \n"), std::string::npos);
    // All five scratch files are consumed; a second run finds none.
    for (const char* name : {"MATRIX.UQ2", "MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.UQ5", "MATRIX.VAR"})
      EXPECT_FALSE(test::fileExists(f.exec + "/" + name)) << name;
    const test::ProcessResult again = f.run("covcomp1R", f.arguments());
    EXPECT_EQ(again.exitCode, 1);
    // Guards the next line, where a shorter output would make the unsigned subtraction wrap and
    // `substr` throw.
    ASSERT_GE(again.out.size(), std::string(kMissingMaterial).size());
    EXPECT_EQ(again.out.substr(again.out.size() - std::string(kMissingMaterial).size()), kMissingMaterial);
    EXPECT_EQ(test::readFile(f.dir.file("d.COV")), report);
  }
}

TEST(Covcomp1R, AnAllZeroTraitLeavesItsPairsOutAndTheOthersReadTheirOwnRecords) {
  const std::vector<Plot> plots = test::unequalBlocks();
  const BlockTraits traits = drawBlockTraits(plots, true);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  ASSERT_EQ(f.run("vcomp1R", f.arguments()).exitCode, 0);
  const test::ProcessResult r = f.run("covcomp1R", f.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = test::readFile(f.dir.file("d.COV"));
  EXPECT_TRUE(pairSection(report, kTitle1R, traits, 1, 2).empty());
  EXPECT_TRUE(pairSection(report, kTitle1R, traits, 2, 3).empty());
  // Trait 3 keeps its number although trait 2 is dropped. Comparing with the reference for 1 and 3
  // catches a reader that closes the gap and picks up another pair's records.
  const std::string section = pairSection(report, kTitle1R, traits, 1, 3);
  ASSERT_FALSE(section.empty());
  expectCovarianceSection(BlockReference(f.model(), traits), section, 1, 3, kAdNames, kAdMultipliers);
}

TEST(Covcomp1R, RefusesScratchFilesThatDoNotFitTheModel) {
  const std::vector<Plot> plots = test::unequalBlocks();
  const BlockTraits traits = drawBlockTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values));
  const std::string kEarlier = "the report of an earlier good run\n";
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;  // "-": removed
    const char* message;
    // Tells which stream carries the message: absent files are reported on standard output, files
    // of the wrong size on standard error.
    bool onOutput;
  };
  const std::vector<Case> cases = {
      {"no block file", "MATRIX.UQ5", "-", kMissingMaterial, true},
      {"no estimates", "MATRIX.VAR", "-", kMissingMaterial, true},
      {"short sample rows", "MATRIX.UQ3", std::string(400, '\0'), "MATRIX.UQ3 holds 400 bytes", false},
      {"short estimates", "MATRIX.VAR", std::string(40, '\0'), "MATRIX.VAR holds 40 bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs again for each case to restore the file that the previous case removed or cut short, so
    // just one file is wrong at a time.
    ASSERT_EQ(f.run("vcomp1R", f.arguments()).exitCode, 0);
    const std::string path = f.exec + "/" + c.file;
    std::remove(path.c_str());
    if (c.bytes != "-") test::writeFile(path, c.bytes);
    // Written after vcomp1R has finished, so a changed text can only come from the covariance run
    // under test.
    test::writeFile(f.dir.file("d.COV"), kEarlier);
    const test::ProcessResult r = f.run("covcomp1R", f.arguments());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE((c.onOutput ? r.out : r.err).find(c.message), std::string::npos) << r.out << r.err;
    EXPECT_EQ(test::readFile(f.dir.file("d.COV")), kEarlier);
    // A refused run consumes nothing.
    for (const char* name : kBlockFiles)
      EXPECT_TRUE(std::string(name) == c.file || test::fileExists(f.exec + "/" + name)) << name;
  }
  std::vector<std::string> ten = test::chainCommand(test::modelExecProgram("covcomp1R"), f.arguments());
  ten.pop_back();
  const test::ProcessResult shortRun = test::runProcess(ten, {.workingDirectory = f.exec, .input = {}});
  EXPECT_EQ(shortRun.exitCode, 1);
  EXPECT_EQ(shortRun.err, "Input argument error.\n");
}

// ---- covcomp0R ----

constexpr const char* kTitle0R = " Covariances and Correlations Between, %s &, %s ,for, Public Users.: \n";
// The seed model of two environments: nine terms (Blk last), the covariance
// components (A, Am), (D, Dm), (AE, AmE), (DE, DmE) and the error. Model code
// 0, no triploid record, L1 = L3: w[1..2] = 2, 0.375, w[3] = 2, the
// environment terms from 5 on the same, w[7] = 2, Blk 0; covariance
// components (2, 0.5) twice.
const std::vector<std::string> kSeedNames = {"A", "D",   "Am",   "Dm",   "AE",     "DE",     "AmE",
                                             "DmE", "Blk", "A.Am", "D.Dm", "AE.AmE", "DE.DmE", "Error"};
const std::vector<double> kSeedMultipliers = {2, 0.375, 2, 1, 2, 0.375, 2, 1, 0, 2, 0.5, 2, 0.5, 1};
// True exactly at the four covariance components, between Blk and Error; these are the entries the
// totals count twice.
const std::vector<bool> kSeedCovariance = {false, false, false, false, false, false, false,
                                           false, false, true,  true,  true,  true,  false};

TEST(Covcomp0R, AfterVcomp0RTheCovariancesAreTheDenseBlockJackknifeAndTheEstimatesStay) {
  const std::vector<Plot> plots = test::diallelPlots(test::fullDiallel(4), {2, 2});
  const BlockTraits traits = drawBlockTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values), test::seedModelText(plots, 4, 3));
  ASSERT_EQ(f.run("vcomp0R", f.arguments()).exitCode, 0);
  const test::ProcessResult r = f.run("covcomp0R", f.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("Cor 1 & 2, Cor 1 & 3, Cor 2 & 3, "), std::string::npos) << r.out;

  // The pairs are positions in kSeedNames counted from 1: {1, 3} is A with Am, {6, 8} is DE with
  // DmE. Their order has to match the order of A.Am to DE.DmE in the name list.
  const BlockReference ref(f.model(), traits, {{1, 3}, {2, 4}, {5, 7}, {6, 8}});
  ASSERT_EQ(ref.g, 4);
  const std::string report = test::readFile(f.dir.file("d.COV"));
  for (const auto& [a, b] : std::vector<std::pair<int, int>>{{1, 2}, {1, 3}, {2, 3}}) {
    SCOPED_TRACE(std::to_string(a) + " & " + std::to_string(b));
    const std::string section = pairSection(report, kTitle0R, traits, a, b);
    ASSERT_FALSE(section.empty());
    expectCovarianceSection(ref, section, a, b, kSeedNames, kSeedMultipliers, kSeedCovariance);
    EXPECT_NE(section.find(", /0.375,  "), std::string::npos);  // the multiplier follows the P-value
  }
  // Nine terms, four covariance components and the error make 14.
  EXPECT_NE(report.find(" Variance components = , 14\n"), std::string::npos);
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(0/1) with COVCOMP0R.EXE. \n"), std::string::npos);
  for (const char* name : kBlockFiles) EXPECT_FALSE(test::fileExists(f.exec + "/" + name)) << name;
  EXPECT_TRUE(test::fileExists(f.exec + "/MATRIX.VAR"));

  // The kept MATRIX.VAR is not enough for a second run: the block files are gone, so it must fail
  // and leave the report alone.
  const test::ProcessResult again = f.run("covcomp0R", f.arguments());
  EXPECT_EQ(again.exitCode, 1);
  const std::string matrixFailure = "Can't Open Matrix File. Quit Analysis! \n";
  ASSERT_GE(again.out.size(), matrixFailure.size());
  EXPECT_EQ(again.out.substr(again.out.size() - matrixFailure.size()), matrixFailure);
  EXPECT_EQ(test::readFile(f.dir.file("d.COV")), report);
}

TEST(Covcomp0R, WithoutCovarianceComponentsItReadsTheShorterRecordsOfVcomp0R) {
  const std::vector<Plot> plots = test::diallelPlots(test::fullDiallel(4), {2, 2});
  const BlockTraits traits = drawBlockTraits(plots);
  RunFolder f(test::dataText(plots, traits.titles, traits.values), test::seedModelText(plots, 4, 3));
  // Both programs get the same 0 as last argument; it sets the record length, so the writer and
  // the reader have to agree on it.
  ASSERT_EQ(f.run("vcomp0R", f.arguments("E", 4, 0)).exitCode, 0);
  const test::ProcessResult r = f.run("covcomp0R", f.arguments("E", 4, 0));
  ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
  const std::string report = test::readFile(f.dir.file("d.COV"));
  EXPECT_NE(report.find(" Variance components = , 10\n"), std::string::npos);
  EXPECT_EQ(report.find("A.Am Cov"), std::string::npos);
  const std::vector<std::string> names = {"A", "D", "Am", "Dm", "AE", "DE", "AmE", "DmE", "Blk", "Error"};
  const std::vector<double> w = {2, 0.375, 2, 1, 2, 0.375, 2, 1, 0, 1};
  // No pairings and no `twice` flags here: the reference then yields ten estimates, nine terms and
  // the error, matching the length of `w`.
  expectCovarianceSection(BlockReference(f.model(), traits), pairSection(report, kTitle0R, traits, 1, 3), 1, 3, names, w);
}

}  // namespace
}  // namespace marl
