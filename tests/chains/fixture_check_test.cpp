// The numbers of the chain fixtures (tests/chains/fixtures, the files every
// Method chain of the bundled examples leaves) against computations of their
// own, written from the definitions:
//   - every trait file against the values of the data it was written from;
//   - the QTL table against the example's records without a lost value;
//   - every estimate record the variance engines keep for the chain
//     (MATKVX.var of the cell jackknife, MATRIX.VAR of the block jackknife,
//     the regional-trial random model's MATKVX.var), every cross-estimate
//     record of the covariance engines (MATRIX.COV) and the final trait's
//     estimates of the contribution engines, sample by sample, against the
//     dense double-precision MINQUE of the fixture's model file and data
//     (tests/support/model_minque_reference.h);
//   - the components of the fixed-model trial reports (trial_multi's
//     "Var(...)" lines of every trait, trial_weighted's pair estimates of the
//     check-variety percentages) against the same dense MINQUE with the
//     varieties (and treatments) fixed.
// The fixture's sidecar (.marl-chain) says which program wrote each record
// file, from which data, with which jackknife, samples and components.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/covariance_components.h"
#include "engines/common/model_file.h"
#include "engines/common/trial_fixed_model.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_table.h"

namespace marl {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(MARL_SOURCE_DIR) / "tests" / "chains" / "fixtures";

// The fixture's file whose name ends in `ending`, or empty.
std::string fileEnding(const fs::path& row, const std::string& ending) {
  for (const fs::directory_entry& entry : fs::directory_iterator(row))
    if (entry.path().filename().string().ends_with(ending)) return entry.path().string();
  return {};
}

bool fixedTrial(const std::string& row) { return row.rfind("Test_", 0) == 0 || row.rfind("Treat_", 0) == 0; }

// The fixtures `wanted` selects.
template <class Wanted>
std::vector<std::string> fixtureRows(const Wanted& wanted) {
  std::vector<std::string> rows;
  for (const fs::directory_entry& entry : fs::directory_iterator(kFixtures))
    if (entry.is_directory() && wanted(entry.path())) rows.push_back(entry.path().filename().string());
  std::sort(rows.begin(), rows.end());
  return rows;
}

std::vector<std::string> splitOn(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

std::vector<float> floatsOf(const std::string& bytes) {
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// A data table as a breeder's file holds it: titles, then one record a
// line; ";" ends a QTL record and "." is a lost value (NaN here).
struct Table {
  std::vector<std::string> titles;
  std::vector<std::vector<double>> records;
};

Table readTable(const std::string& path) {
  std::istringstream in(test::readFile(path));
  Table table;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (!w.empty() && w.back() == ";") w.pop_back();
    if (table.titles.empty()) {
      table.titles = w;
      continue;
    }
    std::vector<double> record;
    for (const std::string& word : w) record.push_back(word == "." ? std::nan("") : std::stod(word));
    table.records.push_back(record);
  }
  return table;
}

// Column `c` (0-based) of every record.
std::vector<double> columnOf(const Table& table, std::size_t c) {
  std::vector<double> values;
  for (const std::vector<double>& record : table.records) values.push_back(record.at(c));
  return values;
}

// One record of the fixture's sidecar: a file the chain keeps, what it
// holds and what it was computed from.
struct ChainRecord {
  std::string file, content, family, jackknife, writer, data;
  int groupSize = 0, samples = 0, traits = 0, components = 0;
};

std::vector<ChainRecord> sidecar(const fs::path& row) {
  std::vector<ChainRecord> records;
  const fs::path path = row / "ModelExec" / ".marl-chain";
  if (!fs::exists(path)) return records;
  std::istringstream in(test::readFile(path.string()));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = splitOn(line, '\t');
    if (f.size() < 14) continue;
    records.push_back({.file = f[0], .content = f[1], .family = f[3], .jackknife = f[7], .writer = f[12],
                       .data = fs::path(f[13]).filename().string(), .groupSize = std::stoi(f[8]),
                       .samples = std::stoi(f[9]), .traits = std::stoi(f[10]), .components = std::stoi(f[11])});
  }
  return records;
}

// The records each sample keeps: the full data, then the cell groups or one
// sample per block of the last random term.
std::vector<std::vector<int>> sampleRecords(const ModelFile& m, const ChainRecord& r) {
  std::vector<std::vector<int>> samples;
  if (r.jackknife == "block") {
    samples.push_back(test::keptRecords(m.recordCount, 1, 0));
    const int last = m.randomTermCount;
    for (int c = m.firstColumn(last); c < m.firstColumn(last) + m.levels(last); ++c) {
      const std::vector<int>& out = m.columns[static_cast<std::size_t>(c - 1)].records;
      std::vector<int> kept;
      for (int rec = 1; rec <= m.recordCount; ++rec)
        if (std::find(out.begin(), out.end(), rec) == out.end()) kept.push_back(rec);
      samples.push_back(kept);
    }
  } else {
    for (int j = 0; j <= r.samples; ++j) samples.push_back(test::keptRecords(m.recordCount, r.groupSize, j));
  }
  return samples;
}

// The covariance components of a MINQUE(0/1) record file with more
// components than random terms and the error: the seed models' pairs.
std::vector<test::TermPairing> pairingsOf(const ModelFile& m, int components) {
  std::vector<test::TermPairing> pairings;
  if (components == m.randomTermCount + 1) return pairings;
  const CovarianceComponents c = covcomp0Components(seedModelShape(m), true);
  for (const CovariancePair& p : c.pairs) pairings.push_back({p.termA, p.termB});
  return pairings;
}

// The engines' rules on a sample's estimates: negative variances of the
// random terms stored as 0 by the block MINQUE(0/1) engines, covariances 0
// where a paired variance is 0, an error of exactly 0 replaced by a
// twentieth of the sum.
std::vector<double> withRules(std::vector<double> theta, int T, const std::vector<test::TermPairing>& pairs, bool clamp) {
  if (clamp)
    for (int k = 0; k < T; ++k) theta[static_cast<std::size_t>(k)] = std::max(0.0, theta[static_cast<std::size_t>(k)]);
  for (std::size_t j = 0; j < pairs.size() && clamp; ++j)
    if (theta[static_cast<std::size_t>(pairs[j].a - 1)] == 0 || theta[static_cast<std::size_t>(pairs[j].b - 1)] == 0)
      theta[static_cast<std::size_t>(T) + j] = 0;
  return theta;
}

// What one record file of a fixture gave: records compared, and records of
// samples whose MINQUE matrix is so near to singular that single precision
// decides which of its eigenvalues the pseudo-inverse keeps (their numbers
// are not settled by the data, so they are not compared).
struct Tally {
  int compared = 0;
  int unsettled = 0;
};

// An eigenvalue below this fraction of the largest is within the rounding
// of a single-precision MINQUE matrix.
constexpr double kUnsettledBelow = 1e-4;

double largestOf(const std::vector<double>& values) {
  double largest = 0;
  for (const double v : values)
    if (std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  return largest;
}

// Compares one stored record (elements 1..d) with the reference.
void compareRecord(const std::vector<float>& stored, std::size_t at, const std::vector<double>& expected,
                   const std::string& where) {
  const double tolerance = 2e-3 * std::max(largestOf(expected), 1e-12);
  EXPECT_EQ(stored[at], 0.0f) << where << ": element 0";
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(stored[at + 1 + i], expected[i], tolerance) << where << ", component " << i + 1;
}

// The samples checked: every one with MARL_CHECK_EVERY_SAMPLE set (the
// one-time check of the fixtures), else the full data, the first and the
// last.
bool checksSample(int s, int g) { return std::getenv("MARL_CHECK_EVERY_SAMPLE") || s <= 1 || s == g; }

class ChainFixture : public ::testing::TestWithParam<std::string> {
 protected:
  fs::path row() const { return kFixtures / GetParam(); }
  std::string fileEnding(const std::string& ending) const { return marl::fileEnding(row(), ending); }
};
class TraitFile : public ChainFixture {};
class QtlTable : public ChainFixture {};
class EstimateRecords : public ChainFixture {};
class TrialComponents : public ChainFixture {};

// The trait file holds every trait of the data the last engine (or the
// generator) read: per trait a placeholder 0, then the value of each record.
TEST_P(TraitFile, HoldsTheDataValues) {
  const std::string traitFile = fileEnding(".DAT");
  const std::string modelFile = fileEnding(".MAT");
  const std::vector<float> stored = floatsOf(test::readFile(traitFile));
  // The engines after a conditional step rewrite it from the conditional
  // data; else it holds the profiled data's traits.
  std::string data = fileEnding(".COS");
  if (data.empty()) data = fileEnding(".COF");
  if (data.empty()) data = fileEnding(".pfd");
  const Table table = readTable(data);
  const std::size_t design =
      fixedTrial(GetParam()) ? table.titles.size() - static_cast<std::size_t>(
                                             parseTrialFixedModel(test::readFile(modelFile), modelFile).traitCount)
                 : static_cast<std::size_t>(parseModelFile(test::readFile(modelFile), modelFile).designColumnCount);
  const std::size_t n = table.records.size();
  const std::size_t traits = stored.size() / (n + 1);
  ASSERT_EQ(stored.size(), traits * (n + 1));
  ASSERT_GE(table.titles.size(), design + traits);
  for (std::size_t t = 0; t < traits; ++t) {
    const std::vector<double> values = columnOf(table, design + t);
    EXPECT_EQ(stored[t * (n + 1)], 0.0f) << "trait " << t + 1;
    for (std::size_t r = 0; r < n; ++r)
      ASSERT_EQ(stored[t * (n + 1) + 1 + r], static_cast<float>(values[r]))
          << "trait " << t + 1 << ", record " << r + 1;
  }
}

// The QTL table: the example's records that lose no value, in order.
TEST_P(QtlTable, HoldsTheRecordsWithoutALostValue) {
  const std::string qtlFile = fileEnding(".QTL");
  const Table example = readTable((fs::path(MARL_SOURCE_DIR) / "examples" / "qtl_lines.txt").string());
  const Table table = readTable(qtlFile);
  EXPECT_EQ(table.titles, example.titles);
  std::vector<std::vector<double>> kept;
  for (const std::vector<double>& record : example.records)
    if (std::none_of(record.begin(), record.end(), [](double v) { return std::isnan(v); })) kept.push_back(record);
  ASSERT_EQ(table.records.size(), kept.size());
  for (std::size_t r = 0; r < kept.size(); ++r)
    for (std::size_t c = 0; c < kept[r].size(); ++c)
      EXPECT_EQ(static_cast<float>(table.records[r][c]), static_cast<float>(kept[r][c])) << "record " << r + 1;
}

// Every record of every estimate and cross-estimate file the chain keeps,
// against the dense MINQUE of its sample.
TEST_P(EstimateRecords, AreTheDenseMinqueOfEverySample) {
  const std::string modelFile = fileEnding(".MAT");
  const std::vector<ChainRecord> records = sidecar(row());
  int files = 0;
  for (const ChainRecord& r : records) {
    const bool estimates = r.content == "estimates" || r.content == "final-trait-estimates";
    if (!estimates && r.content != "cross-estimates") continue;
    ++files;
    SCOPED_TRACE(r.file + " of " + r.writer);
    const ModelFile m = parseModelFile(test::readFile(modelFile), modelFile);
    const Table table = readTable((row() / r.data).string());
    const std::size_t design = static_cast<std::size_t>(m.designColumnCount);
    std::vector<std::vector<double>> traits;
    for (std::size_t c = design; c < table.titles.size(); ++c) traits.push_back(columnOf(table, c));
    const std::vector<test::TermPairing> pairs = pairingsOf(m, r.components);
    const int d = r.components;
    ASSERT_EQ(m.randomTermCount + static_cast<int>(pairs.size()) + 1, d);
    const std::vector<std::vector<int>> samples = sampleRecords(m, r);
    const int g = static_cast<int>(samples.size()) - 1;
    ASSERT_EQ(g, r.samples);
    const std::vector<float> stored = floatsOf(test::readFile((row() / "ModelExec" / r.file).string()));
    const NumericPolicy& policy = test::policyOf(r.writer);
    // The MINQUE(0/1) engines that store negative variances as 0.
    const bool clamp = r.writer == "vcomp0R" || r.writer == "hetero0R" || r.writer == "contrib0C";
    // The traits of the records: every trait; the contribution engines'
    // final trait alone (the first column of their data); every pair.
    std::vector<std::pair<int, int>> series;
    if (r.content == "final-trait-estimates") {
      series.push_back({1, 1});
    } else if (estimates) {
      for (int t = 1; t <= r.traits; ++t) series.push_back({t, t});
    } else {
      for (int a = 1; a < r.traits; ++a)
        for (int b = a + 1; b <= r.traits; ++b) series.push_back({a, b});
    }
    const std::size_t width = static_cast<std::size_t>(d + 1);
    ASSERT_EQ(stored.size(), series.size() * static_cast<std::size_t>(g + 1) * width);
    Tally tally;
    for (int s = 0; s <= g; ++s) {
      if (!checksSample(s, g)) continue;
      const std::vector<int>& kept = samples[static_cast<std::size_t>(s)];
      const test::MinqueReference reference(m, kept, pairs, {.absolute = policy.svd.threshold, .relative = 0});
      if (reference.singularity() < kUnsettledBelow) {
        ++tally.unsettled;
        continue;
      }
      ++tally.compared;
      for (std::size_t k = 0; k < series.size(); ++k) {
        const auto [a, b] = series[k];
        const std::vector<double> theta = withRules(
            reference.crossTheta(traits[static_cast<std::size_t>(a - 1)], traits[static_cast<std::size_t>(b - 1)]),
            m.randomTermCount, pairs, clamp);
        const long long index =
            r.jackknife == "block" && estimates
                ? static_cast<long long>(k) * (g + 1) + s
                : static_cast<long long>(s) * static_cast<long long>(series.size()) + static_cast<long long>(k);
        compareRecord(stored, static_cast<std::size_t>(index) * width, theta,
                      "sample " + std::to_string(s) + ", traits " + std::to_string(a) + " and " + std::to_string(b));
      }
    }
    RecordProperty(r.file + "_compared", tally.compared);
    RecordProperty(r.file + "_unsettled", tally.unsettled);
    if (tally.compared == 0)
      std::printf("%s: %s of %s not settled in single precision\n", GetParam().c_str(), r.file.c_str(),
                  r.writer.c_str());
  }
  EXPECT_GT(files, 0);
}

// The fixed-model trial engines' model as the dense reference reads one:
// the fixed levels as its fixed effects, every random level a column of 1s.
ModelFile commonForm(const TrialFixedModel& t) {
  ModelFile m;
  m.recordCount = t.recordCount;
  m.environmentCount = t.fixedLevelCount;
  m.randomTermCount = t.randomTermCount;
  m.columnCount = t.randomLevelCount;
  m.componentCount = t.componentCount;
  m.levelCounts = t.termLevels;
  for (const std::vector<int>& records : t.fixedRecords) {
    m.envRecordCounts.push_back(static_cast<int>(records.size()));
    m.envRecordList.insert(m.envRecordList.end(), records.begin(), records.end());
  }
  for (const std::vector<int>& records : t.randomRecords)
    m.columns.push_back({records, std::vector<float>(records.size(), 1.0f)});
  return m;
}

// trait_multi's "Var(name) =, value" lines of every trait and
// trial_weighted's pair estimates, in report order.
std::vector<double> reportedComponents(const std::string& report, const std::string& prefix) {
  std::vector<double> values;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) values.push_back(std::stod(line.substr(line.find("=, ") + 3)));
  return values;
}

TEST_P(TrialComponents, AreTheDenseMinqueWithTheVarietiesFixed) {
  const std::string multi = fileEnding(".VAR");
  const std::string modelFile = fileEnding(".MAT");
  const TrialFixedModel t = parseTrialFixedModel(test::readFile(modelFile), modelFile);
  const ModelFile m = commonForm(t);
  const Table table = readTable(fileEnding(".pfd"));
  const std::size_t design = table.titles.size() - static_cast<std::size_t>(t.traitCount);
  std::vector<int> every;
  for (int r = 1; r <= m.recordCount; ++r) every.push_back(r);
  const test::MinqueReference reference(m, every, {}, {.absolute = 1e-6, .relative = 0});
  const bool ck = GetParam().find("CK") != std::string::npos;
  // The values as percentages of the check variety's mean (the last variety).
  const auto transformed = [&](std::size_t trait) {
    std::vector<double> y = columnOf(table, design + trait);
    const std::vector<int>& check = t.fixedRecords[static_cast<std::size_t>(t.varietyCount() - 1)];
    double sum = 0;
    for (const int r : check) sum += static_cast<float>(y[static_cast<std::size_t>(r - 1)]);
    for (double& v : y) v *= 100.0 * static_cast<double>(check.size()) / sum;
    return y;
  };
  std::vector<double> expected;
  for (std::size_t trait = 0; trait < static_cast<std::size_t>(t.traitCount); ++trait) {
    const std::vector<double> y = ck ? transformed(trait) : columnOf(table, design + trait);
    for (const double v : reference.theta(y)) expected.push_back(std::max(0.0, v));
  }
  const std::vector<double> reported = reportedComponents(test::readFile(multi), "Var(");
  ASSERT_EQ(reported.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(reported[i], expected[i], 2e-3 * std::max(std::fabs(expected[i]), largestOf(expected) * 1e-3))
        << "component line " << i + 1;

  const std::string weighted = fileEnding(".COV");
  if (weighted.empty()) return;
  std::vector<double> pairs;
  for (std::size_t a = 0; a < static_cast<std::size_t>(t.traitCount); ++a)
    for (std::size_t b = a; b < static_cast<std::size_t>(t.traitCount); ++b) {
      std::vector<double> theta = reference.crossTheta(transformed(a), transformed(b));
      if (a == b)
        for (double& v : theta) v = std::max(0.0, v);
      pairs.insert(pairs.end(), theta.begin(), theta.end());
    }
  const std::string text = test::readFile(weighted);
  std::vector<double> reportedPairs = reportedComponents(text, "Estimate for ");
  ASSERT_EQ(reportedPairs.size(), pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i)
    EXPECT_NEAR(reportedPairs[i], pairs[i], 2e-3 * std::max(std::fabs(pairs[i]), largestOf(pairs) * 1e-3))
        << "pair estimate line " << i + 1;
}

// Whether a fixture keeps a record file of estimates.
bool keepsEstimates(const fs::path& row) {
  for (const ChainRecord& r : sidecar(row))
    if (r.content == "estimates" || r.content == "final-trait-estimates" || r.content == "cross-estimates") return true;
  return false;
}

const auto kRowName = [](const auto& info) { return info.param; };
INSTANTIATE_TEST_SUITE_P(Chains, TraitFile, ::testing::ValuesIn(fixtureRows([](const fs::path& row) {
                           return !fileEnding(row, ".DAT").empty() && fileEnding(row, ".QTL").empty();
                         })),
                         kRowName);
INSTANTIATE_TEST_SUITE_P(Chains, QtlTable, ::testing::ValuesIn(fixtureRows([](const fs::path& row) {
                           return !fileEnding(row, ".QTL").empty();
                         })),
                         kRowName);
INSTANTIATE_TEST_SUITE_P(Chains, EstimateRecords, ::testing::ValuesIn(fixtureRows(keepsEstimates)), kRowName);
INSTANTIATE_TEST_SUITE_P(Chains, TrialComponents, ::testing::ValuesIn(fixtureRows([](const fs::path& row) {
                           return fixedTrial(row.filename().string()) && !fileEnding(row, ".VAR").empty();
                         })),
                         kRowName);

}  // namespace
}  // namespace marl
