// The agronomy chain (generator, vcomp1C, covcomp1C) on trait values that
// once went wrong: traits around 0.001, columns whose raw cross product is
// zero, a constant trait, huge values and a trait file of random bytes. Each
// gives its pairs and sound numbers or stops with a message; no report holds
// "inf" or "nan".
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_support/program_registry.h"
#include "tests/support/chain_command.h"
#include "tests/support/chain_fixture.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

const char* const kChain[] = {"cropgen_ad", "vcomp1C", "covcomp1C"};

struct Record {
  std::string design;         // the five design columns
  std::vector<double> traits;
};

// The bundled diallel: 40 records of Yield, PlantHeight, DaysToHeading.
std::vector<Record> diallel() {
  std::istringstream in(test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt"));
  std::string line;
  std::getline(in, line);
  std::vector<Record> records;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Record r;
    for (int c = 0; c < 5; ++c) {
      std::string v;
      fields >> v;
      r.design += (c ? " " : "") + v;
    }
    double v;
    while (fields >> v) r.traits.push_back(v);
    records.push_back(r);
  }
  return records;
}

std::string dataText(const std::vector<std::string>& titles, const std::vector<Record>& records) {
  std::ostringstream out;
  out << "Env Female Male Gen Blk";
  for (const std::string& t : titles) out << " " << t;
  out << "\n";
  out.precision(9);
  for (const Record& r : records) {
    out << r.design;
    for (double v : r.traits) out << " " << v;
    out << "\n";
  }
  return out.str();
}

struct ChainRun {
  test::TempDir dir;
  std::string data = dir.file("d.pfd");
  std::map<std::string, test::ProcessResult> results;

  std::vector<std::string> command(const std::string& program) const {
    return test::chainCommand(test::modelExecProgram(program), test::agronomyArguments(data, 4));
  }
  test::ProcessResult run(const std::string& program) {
    return results[program] = test::runProcess(command(program), {.workingDirectory = dir.path()});
  }
  std::string report(const char* extension) const {
    const std::string path = dir.file(std::string("d") + extension);
    return test::fileExists(path) ? test::readFile(path) : std::string();
  }
};

// Runs the chain on the data as far as it goes, or every program of it.
void runChain(ChainRun& chain, const std::string& data, bool stopAtFailure = true) {
  test::writeFile(chain.data, data);
  for (const char* program : kChain)
    if (chain.run(program).exitCode != 0 && stopAtFailure) break;
}

void expectNoNonsense(const ChainRun& chain) {
  for (const char* extension : {".VAR", ".COV"}) {
    const std::string report = chain.report(extension);
    EXPECT_EQ(report.find("nan"), std::string::npos) << extension;
    EXPECT_EQ(report.find("inf"), std::string::npos) << extension;
  }
}

// The estimates of the correlation lines ("A Cor, 0.96, ...") of the pair
// sections, in report order.
std::vector<double> correlations(const std::string& report) {
  std::vector<double> values;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(", ");
    if (comma == std::string::npos || comma < 4 || line.compare(comma - 4, 4, " Cor") != 0) continue;
    values.push_back(std::stod(line.substr(comma + 2)));
  }
  return values;
}

// The messages of values that are not numbers, read or estimated.
bool stoppedOnValues(const std::string& err) {
  return err.find("that is not a number") != std::string::npos || err.find("are not finite numbers") != std::string::npos;
}

int pairSections(const std::string& report) {
  int count = 0;
  for (std::size_t at = report.find("Covariances and Correlations Between"); at != std::string::npos;
       at = report.find("Covariances and Correlations Between", at + 1))
    ++count;
  return count;
}

TEST(TraitValues, TraitsAroundAThousandthKeepTheirPairsAndCorrelations) {
  // MINQUE estimates are quadratic in the data: scaling a trait scales its
  // components and leaves every correlation as it was.
  const std::vector<std::string> titles = {"Yield", "PlantHeight", "DaysToHeading"};
  std::vector<Record> records = diallel();
  ChainRun original;
  runChain(original, dataText(titles, records));
  for (Record& r : records)
    for (std::size_t t = 0; t < r.traits.size(); ++t) r.traits[t] *= t == 0 ? 2e-4 : 1e-4;
  ChainRun scaled;
  runChain(scaled, dataText(titles, records));
  for (const char* program : kChain) ASSERT_EQ(scaled.results[program].exitCode, 0) << program << scaled.results[program].err;
  const std::string report = scaled.report(".COV");
  EXPECT_EQ(pairSections(report), 3);
  const std::vector<double> expected = correlations(original.report(".COV")), got = correlations(report);
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_FALSE(got.empty());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 2e-4) << "correlation " << i;
  expectNoNonsense(scaled);
}

TEST(TraitValues, ATraitAndItsShiftedCopyWithZeroCrossProductCorrelateFully) {
  // y - c with c = sum(y^2) / sum(y): the raw columns are orthogonal, yet the
  // shift goes into the environment means and every genetic correlation of
  // a term with variance is 1.
  std::vector<Record> records = diallel();
  double squares = 0, sum = 0;
  for (const Record& r : records) squares += r.traits[0] * r.traits[0], sum += r.traits[0];
  for (Record& r : records) r.traits = {r.traits[0], r.traits[0] - squares / sum};
  ChainRun chain;
  runChain(chain, dataText({"Yield", "Shifted"}, records));
  for (const char* program : kChain) ASSERT_EQ(chain.results[program].exitCode, 0) << program << chain.results[program].err;
  const std::string report = chain.report(".COV");
  ASSERT_EQ(pairSections(report), 1);
  for (const char* term : {"A Cor, ", "D Cor, ", "Error Cor, "}) {
    const std::size_t at = report.find(std::string("\n") + term);
    ASSERT_NE(at, std::string::npos) << term;
    EXPECT_NEAR(std::stod(report.substr(at + 1 + std::string(term).size())), 1.0, 1e-4) << term;
  }
  expectNoNonsense(chain);
}

TEST(TraitValues, AConstantTraitIsSkippedWithItsNotice) {
  std::vector<Record> records = diallel();
  for (Record& r : records) r.traits[1] = 5.0;
  ChainRun chain;
  runChain(chain, dataText({"Yield", "Const", "DaysToHeading"}, records));
  for (const char* program : kChain) ASSERT_EQ(chain.results[program].exitCode, 0) << program << chain.results[program].err;
  EXPECT_NE(chain.results["vcomp1C"].err.find("Trait 2 (Const) does not vary within any environment and is not analysed."),
            std::string::npos);
  const std::string variances = chain.report(".VAR");
  EXPECT_EQ(variances.find("Const"), std::string::npos) << "a section for the constant trait";
  EXPECT_NE(variances.find("DaysToHeading"), std::string::npos);
  const std::string& notices = chain.results["covcomp1C"].err;
  EXPECT_NE(notices.find("the pair 1 & 2 is left out"), std::string::npos) << notices;
  EXPECT_NE(notices.find("the pair 2 & 3 is left out"), std::string::npos) << notices;
  EXPECT_EQ(pairSections(chain.report(".COV")), 1);
  expectNoNonsense(chain);
}

TEST(TraitValues, HugeValuesGiveFiniteNumbersOrStopWithAMessage) {
  for (const double scale : {1e9, 1e19, 1e30}) {
    SCOPED_TRACE(scale);
    std::vector<Record> records = diallel();
    for (Record& r : records) r.traits[0] *= scale;
    ChainRun chain;
    // covcomp1C also reads the estimates a stopped vcomp1C left.
    runChain(chain, dataText({"Yield", "PlantHeight", "DaysToHeading"}, records), false);
    ASSERT_EQ(chain.results["cropgen_ad"].exitCode, 0);
    for (const auto& [program, result] : chain.results) {
      EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 1) << program;
      // A vcomp1C that stopped left estimates of no complete run.
      const bool noEstimates = program == "covcomp1C" && (result.err.find("MATKVX.var holds 0 bytes") != std::string::npos ||
                                                          result.err.find("MATKVX.var was not left by a complete run") !=
                                                              std::string::npos);
      if (result.exitCode == 1 && !noEstimates) {
        EXPECT_TRUE(stoppedOnValues(result.err)) << program << result.err;
      }
      EXPECT_EQ(result.err.find("Too Big"), std::string::npos) << program;
    }
    expectNoNonsense(chain);
  }
}

TEST(TraitValues, ATraitFileOfRandomBytesStopsTheCovarianceEngine) {
  ChainRun chain;
  runChain(chain, dataText({"Yield", "PlantHeight", "DaysToHeading"}, diallel()));
  ASSERT_EQ(chain.results["covcomp1C"].exitCode, 0);
  const std::string earlier = chain.report(".COV");
  const std::size_t size = test::readFile(chain.dir.file("d.DAT")).size();
  std::mt19937 random(17);
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::string bytes(size, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    test::writeFile(chain.dir.file("d.DAT"), bytes);
    // The values stop the engine, or else the estimates computed from other values do.
    test::ProcessResult r = chain.run("covcomp1C");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(stoppedOnValues(r.err) || r.err.find("MATKVX.var was written for another data set") != std::string::npos)
        << r.err;
    // Taken as the estimates of these values (40 records in 10 groups, 3
    // traits, 6 components), the values themselves stop the engine.
    test::leaveChainFile(chain.dir.path(), chain::kCellEstimates,
                         test::chainFingerprint(familyName(ProgramFamily::Minque1), chain.data, "cell", 4, 10, 3, 6));
    r = chain.run("covcomp1C");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(stoppedOnValues(r.err)) << r.err;
    EXPECT_EQ(chain.report(".COV"), earlier);
  }
}

}  // namespace
}  // namespace marl
