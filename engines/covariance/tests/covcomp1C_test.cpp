// covcomp1C as a process, checked against a dense double-precision MINQUE
// written in the test: the covariance components of traits A and B must equal
// [theta(A + B) - theta(A - B)] / 4 from the variance estimator of the sum
// and difference traits, on the full data and on every jackknife sample.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "data_file.h"
#include "minque_reference.h"
#include "model_file.h"
#include "process_runner.h"

namespace marl {
namespace {

using test::MinqueReference;

const std::string kFixture = std::string(MARL_SOURCE_DIR) + "/engines/covariance/tests/data/diallel3.pfd";
constexpr int kGroupSize = 4;  // 24 records: 6 groups, df 5

// The AD model of the fixture: A D AE DE Blk Error, with the multipliers of
// the MINQUE(1) engines: A 2, AE (the first environment term) 2, Blk 0.
const std::vector<double> kMultiplier = {2, 1, 2, 1, 0, 1};
const std::vector<std::string> kComponent = {"A", "D", "AE", "DE", "Blk", "Error"};

std::vector<std::string> chainArguments(const std::string& program, const std::string& data,
                                        const std::string& groupSize = std::to_string(kGroupSize)) {
  return {program, "E", data, "1", "1", groupSize, "0", "0", "0", "1", data, data.substr(0, data.rfind('/')) + "/latent.marl"};
}

struct Chain {
  test::TempDir dir;
  std::string data;
  ModelFile model;
  std::vector<std::vector<double>> traits;  // trait t at index t - 1, record r at r - 1
  std::vector<std::string> titles;
  int g = 0;
  std::vector<MinqueReference> samples;  // 0 the full data, then groups 1..g

  // Copies the data, runs the generator and solves every sample.
  explicit Chain(const std::string& dataText) : data(dir.file("d.pfd")) {
    test::writeFile(data, dataText);
    const test::ProcessResult gen =
        test::runProcess(chainArguments(test::modelExecProgram("cropgen_ad"), data), {.workingDirectory = dir.path(), .input = {}});
    EXPECT_EQ(gen.exitCode, 0) << gen.err;
    model = parseModelFile(test::readFile(dir.file("d.MAT")), "d.MAT");
    const DataTable table = parseDataFile(dataText, data, breedingDataLayout(5));
    for (const std::vector<float>& t : table.traits) traits.emplace_back(t.begin(), t.end());
    for (int t = 1; t <= table.traitCount; ++t) titles.push_back(table.traitTitle(t));
    g = model.recordCount / kGroupSize;
    for (int j = 0; j <= g; ++j) samples.emplace_back(model, test::keptRecords(model.recordCount, kGroupSize, j));
  }

  // "MATKVX.var" as the variance engine leaves it: sample-major records of
  // a placeholder and the raw estimates.
  void writeEstimateFile() const {
    std::string bytes;
    for (const MinqueReference& sample : samples)
      for (const std::vector<double>& y : traits) {
        std::vector<float> record = {0.0f};
        for (double v : sample.theta(y)) record.push_back(static_cast<float>(v));
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size() * sizeof(float));
      }
    test::writeFile(dir.file("MATKVX.var"), bytes);
  }

  // The covariance components of traits a and b by polarisation.
  std::vector<double> crossByPolarisation(int sample, int a, int b) const {
    std::vector<double> sum, difference;
    for (std::size_t r = 0; r < traits[0].size(); ++r) {
      sum.push_back(traits[static_cast<std::size_t>(a - 1)][r] + traits[static_cast<std::size_t>(b - 1)][r]);
      difference.push_back(traits[static_cast<std::size_t>(a - 1)][r] - traits[static_cast<std::size_t>(b - 1)][r]);
    }
    const std::vector<double> plus = samples[static_cast<std::size_t>(sample)].theta(sum);
    const std::vector<double> minus = samples[static_cast<std::size_t>(sample)].theta(difference);
    std::vector<double> cross;
    for (std::size_t i = 0; i < plus.size(); ++i) cross.push_back((plus[i] - minus[i]) / 4);
    return cross;
  }

  test::ProcessResult runCovcomp1C(const std::string& groupSize = std::to_string(kGroupSize)) const {
    return test::runProcess(chainArguments(test::modelExecProgram("covcomp1C"), data, groupSize),
                            {.workingDirectory = dir.path(), .input = {}});
  }
};

std::vector<float> readFloats(const std::string& path) {
  const std::string bytes = test::readFile(path);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The numbers after "<label>, " of the first line starting so, after `from`.
std::vector<double> lineNumbers(const std::string& text, const std::string& label, std::size_t from = 0) {
  const std::size_t at = text.find("\n" + label + ", ", from);
  if (at == std::string::npos) return {};
  std::istringstream in(text.substr(at + label.size() + 3));
  std::vector<double> numbers;
  for (int k = 0; k < 3; ++k) {
    double v = 0;
    char comma = 0;
    in >> v >> comma;
    numbers.push_back(v);
  }
  return numbers;
}

// Jackknife SE of a component's covariance, rescaled by |estimate / mean
// pseudo-value|, from the reference estimates.
double referenceStandardError(const Chain& chain, int a, int b, std::size_t i) {
  const int g = chain.g;
  const double w = kMultiplier[i];
  const double full = chain.crossByPolarisation(0, a, b)[i];
  double sum = 0, squares = 0;
  for (int s = 1; s <= g; ++s) {
    const double pseudo = g * w * full - (g - 1) * w * chain.crossByPolarisation(s, a, b)[i];
    sum += pseudo;
    squares += pseudo * pseudo;
  }
  const double mean = sum / g;
  const double variance = (squares - sum * sum / g) / (g * (g - 1.0));
  return std::fabs(w * full / mean) * std::sqrt(variance);
}

TEST(Covcomp1C, CovariancesEqualThePolarisedVarianceEstimates) {
  const Chain chain(test::readFile(kFixture));
  ASSERT_EQ(chain.g, 6);
  chain.writeEstimateFile();
  const test::ProcessResult run = chain.runCovcomp1C();
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_EQ(run.out.rfind("  There are no device supporting CUDA, program is running on CPU!", 0), 0u);

  // Raw cross estimates: pair r on sample s at record r + s P, 7 floats each.
  const std::vector<std::pair<int, int>> pairs = {{1, 2}, {1, 3}, {2, 3}};
  const std::vector<float> cross = readFloats(chain.dir.file("MATRIX.COV"));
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

  // The report: one section per pair in pair order; each covariance line
  // holds w·theta and the rescaled jackknife SE; Blk (multiplier 0) has none.
  const std::string report = test::readFile(chain.dir.file("d.COV"));
  std::size_t at = 0;
  for (const auto& [a, b] : pairs) {
    const std::string title = " Covariances and Correlations Between, " + chain.titles[static_cast<std::size_t>(a - 1)] +
                              ", , &, " + chain.titles[static_cast<std::size_t>(b - 1)] + ", for Public Users.:\n";
    at = report.find(title, at);
    ASSERT_NE(at, std::string::npos) << title;
    const std::size_t end = report.find("Covariances and Correlations Between", at + title.size());
    const std::string section = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    const std::vector<double> full = chain.crossByPolarisation(0, a, b);
    double total = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
      const std::vector<double> line = lineNumbers(section, kComponent[i] + " Cov");
      if (kMultiplier[i] == 0) {
        EXPECT_TRUE(line.empty()) << kComponent[i];
        continue;
      }
      ASSERT_EQ(line.size(), 3u) << kComponent[i];
      const double e = kMultiplier[i] * full[i];
      total += e;
      EXPECT_NEAR(line[0], e, 2e-3 * std::fabs(e) + 1e-4) << kComponent[i];
      const double se = referenceStandardError(chain, a, b, i);
      EXPECT_NEAR(line[1], se, 1e-2 * se + 1e-4) << kComponent[i];
    }
    const std::vector<double> phenotypic = lineNumbers(section, "Cov 2");
    const std::vector<double> genetic = lineNumbers(section, "Cov 1");
    ASSERT_EQ(phenotypic.size(), 3u);
    ASSERT_EQ(genetic.size(), 3u);
    EXPECT_NEAR(phenotypic[0], total, 2e-3 * std::fabs(total) + 1e-4);
    EXPECT_NEAR(genetic[0], total - full.back(), 2e-3 * std::fabs(total) + 1e-4);  // less the residual
    for (const char* label : {"A Cor", "D Cor", "AE Cor", "DE Cor", "Error Cor", "Cor 2", "Cor 1"}) {
      const std::vector<double> r = lineNumbers(section, label);
      ASSERT_EQ(r.size(), 3u) << label;
      EXPECT_LE(std::fabs(r[0]), 1.0) << label;
      EXPECT_GE(r[2], 0.0);
      EXPECT_LE(r[2], 1.0);
    }
    at += title.size();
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
  std::string text = test::readFile(kFixture);
  // Grain, the last column, becomes 0 in every record.
  std::istringstream in(text);
  std::string line, zeroed;
  std::getline(in, line);
  zeroed = line + "\n";
  while (std::getline(in, line)) zeroed += line.substr(0, line.rfind(' ')) + " 0\n";
  const Chain chain(zeroed);
  chain.writeEstimateFile();
  const test::ProcessResult run = chain.runCovcomp1C();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string report = test::readFile(chain.dir.file("d.COV"));
  EXPECT_NE(report.find("Between, Yield, , &, Height,"), std::string::npos);
  EXPECT_EQ(report.find("Grain"), std::string::npos);
  // The remaining pair reads its own records: same numbers as in the full run.
  const std::vector<double> full = chain.crossByPolarisation(0, 1, 2);
  const std::vector<double> a = lineNumbers(report, "A Cov");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[0], 2 * full[0], 2e-3 * std::fabs(2 * full[0]) + 1e-4);
}

TEST(Covcomp1C, RefusesAnEstimateFileThatDoesNotFitTheModel) {
  const Chain chain(test::readFile(kFixture));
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
    const test::ProcessResult run = chain.runCovcomp1C();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(Covcomp1C, ArgumentsAndGroupSize) {
  const Chain chain(test::readFile(kFixture));
  chain.writeEstimateFile();
  std::vector<std::string> ten = chainArguments(test::modelExecProgram("covcomp1C"), chain.data);
  ten.pop_back();
  const test::ProcessResult shortRun = test::runProcess(ten, {.workingDirectory = chain.dir.path(), .input = {}});
  EXPECT_EQ(shortRun.exitCode, 1);
  EXPECT_EQ(shortRun.err, "Input argument error.\n");
  for (const char* size : {"0", "13", "x"}) {  // no group, one group, not a number
    const test::ProcessResult run = chain.runCovcomp1C(size);
    EXPECT_EQ(run.exitCode, 1) << size;
    EXPECT_FALSE(run.err.empty()) << size;
    EXPECT_FALSE(test::fileExists(chain.dir.file("MATRIX.UQ3"))) << size;
  }
}

}  // namespace
}  // namespace marl
