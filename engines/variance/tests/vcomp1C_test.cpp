#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "minque_reference.h"
#include "model_file.h"
#include "process_runner.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::ProcessResult;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::writeFile;

namespace {

const std::string kData = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";
constexpr int kGroupSize = 4;

// A run folder: the data ("ad.pfd") and its model file beside it, and
// "exec", the working folder of the engine (its scratch files lie there).
struct Fixture {
  TempDir dir;
  std::string data = dir.file("ad.pfd");
  std::string exec = dir.file("exec");

  explicit Fixture(const std::string& dataText = readFile(kData + "ad_two_env.pfd")) {
    std::filesystem::create_directory(exec);
    writeFile(data, dataText);
    writeFile(dir.file("ad.MAT"), readFile(kData + "ad_two_env.MAT"));
  }
  ProcessResult run(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{modelExecProgram("vcomp1C")};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    marl::test::ProcessOptions options;
    options.workingDirectory = exec;
    return runProcess(argv, options);
  }
  // The eleven arguments of the agronomy chain.
  ProcessResult run(const std::string& language = "E", const std::string& groupSize = std::to_string(kGroupSize),
                    const std::string& prediction = "0") const {
    return run({language, data, "1", "1", groupSize, prediction, "0", "0", "1", data, dir.file("latent.marl")});
  }
  std::vector<float> estimates() const {
    const std::string bytes = readFile(exec + "/MATKVX.var");
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }
};

// The design of the records `kept` (old numbers) as dense matrices.
reference::Sample referenceSample(const marl::ModelFile& m, const std::vector<int>& kept) {
  reference::Sample s;
  s.n = static_cast<int>(kept.size());
  std::vector<int> position(static_cast<std::size_t>(m.recordCount) + 1, -1);
  for (std::size_t i = 0; i < kept.size(); ++i) position[static_cast<std::size_t>(kept[i])] = static_cast<int>(i);
  for (int e = 0, first = 1; e < m.environmentCount; ++e) {
    const int count = m.envRecordCounts[static_cast<std::size_t>(e)];
    s.environmentCounts.push_back(static_cast<int>(std::count_if(kept.begin(), kept.end(), [&](int r) { return r >= first && r < first + count; })));
    first += count;
  }
  for (int k = 1; k <= m.randomTermCount; ++k) {
    reference::Matrix u(kept.size(), std::vector<double>(static_cast<std::size_t>(m.levels(k)), 0.0));
    for (int j = 0; j < m.levels(k); ++j) {
      const marl::ColumnIncidence& column = m.columns[static_cast<std::size_t>(m.firstColumn(k) - 1 + j)];
      for (std::size_t i = 0; i < column.records.size(); ++i)
        if (position[static_cast<std::size_t>(column.records[i])] >= 0)
          u[static_cast<std::size_t>(position[static_cast<std::size_t>(column.records[i])])][static_cast<std::size_t>(j)] = column.coefficients[i];
    }
    s.terms.push_back(u);
  }
  return s;
}

// Trait values (columns after the five design columns) of the data text.
std::vector<std::vector<double>> traitColumns(const std::string& text, int traits) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> columns(static_cast<std::size_t>(traits));
  std::string token;
  int position = 0;
  while (in >> token) {
    const int column = position++ % (5 + traits);
    if (column >= 5) columns[static_cast<std::size_t>(column - 5)].push_back(std::stod(token));
  }
  return columns;
}

}  // namespace

TEST(Vcomp1C, EstimatesOfEverySampleAgreeWithDenseMinque) {
  Fixture f;
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const marl::ModelFile m = marl::parseModelFile(readFile(f.dir.file("ad.MAT")), "ad.MAT");
  const int T = 2;
  const int K = m.componentCount;
  const int n = m.recordCount;
  const int g = n / kGroupSize;
  const std::vector<float> stored = f.estimates();
  ASSERT_EQ(stored.size(), static_cast<std::size_t>((1 + g) * T * (K + 1)));
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.pre"}) EXPECT_FALSE(fileExists(f.exec + "/" + gone)) << gone;
  EXPECT_TRUE(fileExists(f.dir.file("ad.VAR")));

  const std::vector<std::vector<double>> y = traitColumns(readFile(f.data), T);
  for (int s = 0; s <= g; ++s) {
    std::vector<int> kept;
    for (int rec = 1; rec <= n; ++rec)
      if (s == 0 || rec <= (s - 1) * kGroupSize || rec > s * kGroupSize) kept.push_back(rec);
    const reference::Sample sample = referenceSample(m, kept);
    for (int t = 1; t <= T; ++t) {
      std::vector<double> values;
      for (const int rec : kept) values.push_back(y[static_cast<std::size_t>(t - 1)][static_cast<std::size_t>(rec - 1)]);
      const std::vector<double> theta = reference::minque1(sample, values, 1e-6);
      const std::size_t at = static_cast<std::size_t>((s * T + t - 1) * (K + 1));
      EXPECT_EQ(stored[at], 0.0f);
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      for (int i = 1; i <= K; ++i)
        EXPECT_NEAR(stored[at + static_cast<std::size_t>(i)], theta[static_cast<std::size_t>(i - 1)], 1e-3 * largest)
            << "sample " << s << ", trait " << t << ", component " << i;
    }
  }
}

namespace {

// The report with the run's folder written as "DIR" and without the two
// lines that carry the date and the time used.
std::string comparableReport(const std::string& report, const std::string& dir) {
  std::istringstream in(report);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(" Date and Time for Analysis: ", 0) == 0 || line.rfind(" Time Used (Hour) = ", 0) == 0) continue;
    for (std::size_t at = line.find(dir); at != std::string::npos; at = line.find(dir, at + 3)) line.replace(at, dir.size(), "DIR");
    out += line + "\n";
  }
  return out;
}

}  // namespace

TEST(Vcomp1C, ReportMatchesTheGoldenFile) {
  Fixture f;
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(f.dir.file("ad.VAR"));
  EXPECT_EQ(comparableReport(report, f.dir.path()), comparableReport(readFile(kData + "ad_two_env.VAR"), "DIR"));
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  EXPECT_NE(report.find(" Date and Time for Analysis: "), std::string::npos);
}
