// locusgxe as a process on hand-written QTL tables and model files, and
// after the qtl generator: every number of the report against a dense
// double-precision MINQUE of the QTL model written from the definitions, the
// report layout of each model, the files it leaves, thread-count identity and
// the refused inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "engines/variance/tests/qtl_fixture.h"
#include "engines/variance/tests/variance_fixtures.h"
#include "platform/text_encoding.h"
#include "run_support/chain_arguments.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"

namespace marl::test {
namespace {

// A run folder: "q.pfd" names the data (the engine reads "q.QTL" and
// "q.MAT" beside it), "exec" is the working folder.
struct QtlRun {
  TempDir dir;
  std::string data = dir.file("q.pfd");
  std::string exec = dir.file("exec");
  std::vector<QtlRecord> records;
  std::vector<std::string> titles;
  int environmentFlag = 0, blockFlag = 0;

  // writeFiles: the QTL table and model file written here (else the chain's
  // generator makes them).
  QtlRun(std::vector<QtlRecord> records, std::vector<std::string> titles, int environmentFlag, int blockFlag,
         bool writeFiles = true)
      : records(std::move(records)), titles(std::move(titles)), environmentFlag(environmentFlag), blockFlag(blockFlag) {
    std::filesystem::create_directory(exec);
    if (!writeFiles) return;
    const QtlFixtureFiles files = qtlFixtureFiles(this->records, this->titles, environmentFlag, blockFlag);
    writeFile(dir.file("q.QTL"), files.table);
    writeFile(dir.file("q.MAT"), files.model);
  }
  std::vector<std::string> command(const std::string& language = "E", const char* program = "locusgxe") const {
    QtlChainArguments a;
    a.language = language;
    a.dataPath = data;
    a.environmentEffect = environmentFlag;
    a.blockEffect = blockFlag;
    a.conditionStep = 1;
    std::vector<std::string> argv{modelExecProgram(program)};
    for (const ChainToken& token : formatChainArguments(a)) argv.push_back(token.value);
    return argv;
  }
  ProcessResult run(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {},
                    long fileSizeLimit = 0) const {
    ProcessOptions options;
    options.workingDirectory = exec;
    options.environment = environment;
    options.fileSizeLimit = fileSizeLimit;
    return runProcess(argv, options);
  }
  ProcessResult run(const std::string& language = "E") const { return run(command(language)); }
  std::string report() const { return readFile(dir.file("q.Pre")); }
};

// ---- the report, read back ----

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

struct FactorTable {
  std::string heading;  // "Factor<f>"
  std::vector<std::string> titles;
  std::vector<std::pair<std::string, std::vector<double>>> rows;  // label, one value per trait
};

struct ParsedReport {
  std::string header;
  std::vector<std::vector<std::string>> traitLines;  // the tab-separated fields
  std::vector<FactorTable> tables;                   // the first table's factors, then the second's
};

ParsedReport parseReport(const std::string& text) {
  ParsedReport report;
  std::istringstream in(text);
  std::string line;
  std::getline(in, report.header);
  while (std::getline(in, line) && !line.empty()) report.traitLines.push_back(splitTabs(line));
  while (std::getline(in, line) && line != "Genetic Predictor ") {
  }
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::vector<std::string> fields = splitTabs(line);
    fields.pop_back();  // every line ends with a tab
    if (line.rfind("Factor", 0) == 0) {
      report.tables.push_back({fields[0], {fields.begin() + 1, fields.end()}, {}});
    } else {
      std::vector<double> values;
      for (std::size_t i = 1; i < fields.size(); ++i) values.push_back(std::stod(fields[i]));
      report.tables.back().rows.push_back({fields[0], values});
    }
  }
  return report;
}

// ---- the dense reference ----

// MINQUE with every prior 1 of one trait on the model file: theta (negative
// ones set to 0), the phenotypic variance of the weighted components and the
// adjusted unbiased prediction of every level (columns 1..C at 0..C - 1).
struct QtlExpected {
  std::vector<double> theta;
  double vp = 0;
  std::vector<double> predicted;
  double mean = 0;
};

QtlExpected expectedOf(const ModelFile& m, const std::vector<double>& y, const std::vector<double>& weights) {
  std::vector<int> all;
  for (int r = 1; r <= m.recordCount; ++r) all.push_back(r);
  const MinqueReference reference(m, all, {}, {.absolute = 1e-6, .relative = 0});
  QtlExpected e;
  e.theta = reference.theta(y);
  for (std::size_t k = 0; k < e.theta.size(); ++k) {
    e.theta[k] = std::max(0.0, e.theta[k]);
    e.vp += weights[k] * e.theta[k];
  }
  for (const double v : y) e.mean += v / static_cast<double>(y.size());
  const Dense qy = reference.q() * reference.sampleColumn(y);
  for (int k = 1; k <= m.randomTermCount; ++k) {
    if (m.levels(k) == 0) continue;
    const Dense t = transpose(reference.termColumns(k)) * qy;  // z_l' Q y of every level
    double q = 0;
    for (int l = 1; l <= t.rows(); ++l) q += t(l, 1) * t(l, 1);
    const double scale = q > 0 ? std::sqrt(e.theta[static_cast<std::size_t>(k - 1)] / q * (m.levels(k) - 1)) : 0;
    for (int l = 1; l <= t.rows(); ++l) e.predicted.push_back(scale * t(l, 1));
  }
  return e;
}

std::vector<double> traitValues(const std::vector<QtlRecord>& records, int trait) {
  std::vector<double> y;
  for (const QtlRecord& r : records) y.push_back(r.traits[static_cast<std::size_t>(trait - 1)]);
  return y;
}

// Records of `environments` x `blocks` x the lines (each line `copies`
// times in a block), traits to two decimals drawn from a
// model with line, line-by-environment, block and error effects (a second
// trait from other effects); `zeroTrait` adds a trait that is 0 everywhere.
std::vector<QtlRecord> simulatedRecords(int environments, int blocks, const std::vector<int>& lines, bool zeroTrait,
                                        int copies = 1) {
  Deviates z(20261218);
  std::map<int, double> g1, g2;
  for (const int line : lines) {
    g1[line] = 1.5 * z.next();
    g2[line] = 0.7 * z.next();
  }
  std::vector<QtlRecord> records;
  for (int e = 1; e <= environments; ++e) {
    std::map<int, double> ge;
    for (const int line : lines) ge[line] = 0.8 * z.next();
    for (int b = 1; b <= blocks; ++b) {
      const double block = 0.4 * z.next();
      for (int copy = 0; copy < copies * static_cast<int>(lines.size()); ++copy) {
        const int line = lines[static_cast<std::size_t>(copy) % lines.size()];
        QtlRecord r{e, b, line, {}};
        r.traits.push_back(10 + 2 * e + g1[line] + ge[line] + block + 0.5 * z.next());
        if (zeroTrait) r.traits.push_back(0.0);
        r.traits.push_back(40 - e + g2[line] + 0.5 * ge[line] + 0.6 * z.next());
        for (double& v : r.traits) v = std::round(v * 100) / 100;  // as the table holds them
        records.push_back(r);
      }
    }
  }
  return records;
}

double tolerance(double value, double scale) { return 1e-3 * std::max(1.0, std::fabs(scale)) + 1e-3 * std::fabs(value); }

// Checks every trait line and every value of the first table against the
// dense reference, whose results it leaves in `expected` (trait t at t - 1).
void expectReportOfDenseMinque(const QtlRun& f, const ParsedReport& report, const std::vector<double>& weights,
                               std::vector<QtlExpected>& expected) {
  const ModelFile m = parseModelFile(readFile(f.dir.file("q.MAT")), "q.MAT");
  const int traits = static_cast<int>(f.titles.size());
  std::size_t line = 0;
  for (int t = 1; t <= traits; ++t) {
    const std::vector<double> y = traitValues(f.records, t);
    expected.push_back(expectedOf(m, y, weights));
    if (std::all_of(y.begin(), y.end(), [](double v) { return v == 0; })) continue;
    const QtlExpected& e = expected.back();
    EXPECT_LT(line, report.traitLines.size()) << "trait " << t;
    if (line >= report.traitLines.size()) break;
    const std::vector<std::string>& fields = report.traitLines[line++];
    EXPECT_EQ(fields[0], f.titles[static_cast<std::size_t>(t - 1)]);
    ASSERT_EQ(fields.size(), 2 * e.theta.size() + 2);
    double largest = 0;
    for (const double v : e.theta) largest = std::max(largest, v);
    for (std::size_t k = 0; k < e.theta.size(); ++k) {
      EXPECT_NEAR(std::stod(fields[1 + 2 * k]), e.theta[k], 1e-3 * largest) << "trait " << t << ", component " << k + 1;
      EXPECT_NEAR(std::stod(fields[2 + 2 * k]), e.theta[k] * weights[k] / e.vp, 2e-3) << "trait " << t << ", share " << k + 1;
    }
    ASSERT_EQ(fields.back().rfind("Vp=", 0), 0u);
    EXPECT_NEAR(std::stod(fields.back().substr(3)), e.vp, 1e-3 * largest);
  }
  EXPECT_EQ(line, report.traitLines.size());

  // First table: factors 1 .. K - block flag, the levels of each term in order.
  const int factors = m.randomTermCount - (f.blockFlag ? 1 : 0);
  EXPECT_EQ(static_cast<int>(report.tables.size()), 2 * factors);
  for (int k = 1; k <= factors && k <= static_cast<int>(report.tables.size()); ++k) {
    const FactorTable& table = report.tables[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(table.heading, "Factor" + std::to_string(k));
    EXPECT_EQ(table.titles, f.titles);
    ASSERT_EQ(static_cast<int>(table.rows.size()), m.levels(k));
    for (int level = 1; level <= m.levels(k); ++level)
      for (int t = 1; t <= traits; ++t) {
        const QtlExpected& e = expected[static_cast<std::size_t>(t - 1)];
        const double value = e.mean + (e.predicted.empty() ? 0 : e.predicted[static_cast<std::size_t>(m.firstColumn(k) + level - 2)]);
        EXPECT_NEAR(table.rows[static_cast<std::size_t>(level - 1)].second[static_cast<std::size_t>(t - 1)], value,
                    tolerance(value, e.mean))
            << "factor " << k << ", level " << level << ", trait " << t;
      }
  }
}
void expectReportOfDenseMinque(const QtlRun& f, const ParsedReport& report, const std::vector<double>& weights) {
  std::vector<QtlExpected> expected;
  expectReportOfDenseMinque(f, report, weights, expected);
}

std::vector<std::string> labelsOf(const FactorTable& table) {
  std::vector<std::string> labels;
  for (const auto& row : table.rows) labels.push_back(row.first);
  return labels;
}

}  // namespace

TEST(Locusgxe, LineByEnvironmentModelAgreesWithDenseMinque) {
  // Three environments of two blocks, lines 1..5 in every block: G, GE, En,
  // Bk; a second trait is 0 everywhere.
  const QtlRun f(simulatedRecords(3, 2, {1, 2, 3, 4, 5}, true), {"Yield", "Zero", "Height"}, 1, 1);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = f.report();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            "Traits\tV(G)\t V(G)/Vp\tV(GE)\t V(GE)/Vp\tV(En)\t V(En)/Vp\tV(Bk)\t V(Bk)/Vp\tV(Er)\t V(Er)/Vp\tVp\n");
  const ParsedReport report = parseReport(text);
  // Vp = G + GE + Er: the environment and block shares print as 0.
  std::vector<QtlExpected> expected;
  expectReportOfDenseMinque(f, report, {1, 1, 0, 0, 1}, expected);
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(report.traitLines.size(), 2u);  // the zero trait has no line
  for (const auto& fields : report.traitLines) {
    EXPECT_EQ(fields[6], " 0.000000");
    EXPECT_EQ(fields[8], " 0.000000");
    double shares = 0;
    for (std::size_t k = 0; k < 5; ++k) shares += std::stod(fields[2 + 2 * k]);
    EXPECT_NEAR(shares, 1.0, 1e-5);
  }
  EXPECT_GT(expected[0].theta[1], 0.0) << "the fixture should have a G x E variance";

  ASSERT_EQ(report.tables.size(), 6u);
  EXPECT_EQ(labelsOf(report.tables[0]), (std::vector<std::string>{"G1", "G2", "G3", "G4", "G5"}));
  std::vector<std::string> pairs, sums;
  for (int e = 1; e <= 3; ++e)
    for (int line = 1; line <= 5; ++line) {
      pairs.push_back("G" + std::to_string(line) + "*E" + std::to_string(e));
      sums.push_back("m+G" + std::to_string(line) + "+E" + std::to_string(e));
    }
  EXPECT_EQ(labelsOf(report.tables[1]), pairs);
  EXPECT_EQ(labelsOf(report.tables[2]), (std::vector<std::string>{"E1", "E2", "E3"}));
  // The zero trait shows its mean, 0.
  for (int k = 0; k < 3; ++k)
    for (const auto& row : report.tables[static_cast<std::size_t>(k)].rows) EXPECT_EQ(row.second[1], 0.0);

  // Second table: mean + G effect of the line + G x E effect of the pair,
  // for factor 2 only.
  EXPECT_TRUE(report.tables[3].rows.empty());
  EXPECT_EQ(labelsOf(report.tables[4]), sums);
  EXPECT_TRUE(report.tables[5].rows.empty());
  for (std::size_t i = 0; i < sums.size(); ++i)
    for (std::size_t t = 0; t < 3; ++t) {
      const QtlExpected& e = expected[t];
      const std::size_t line = i % 5, ge = 5 + i;
      const double value = e.predicted.empty() ? 0 : e.mean + e.predicted[line] + e.predicted[ge];
      EXPECT_NEAR(report.tables[4].rows[i].second[t], value, tolerance(value, e.mean)) << sums[i] << ", trait " << t + 1;
    }

  // Console, trait file and scratch files.
  EXPECT_NE(r.out.find("\n\n Total size = 30, Fixed effect = 1, Random factor = 4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n\n  Estimation 1 for Yield\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n\n  Estimation 3 for Height\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Estimation 2"), std::string::npos);
  EXPECT_NE(r.err.find("Trait 2 (Zero) holds only zeros and is not analysed."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\n Analysis Is Completed.\n Results Are Stored In File " + f.dir.file("q.Pre") + ".\n"),
            std::string::npos);
  for (const char* gone : {"MATRIX.UQ2", "MATRIX.UQ4"}) EXPECT_FALSE(fileExists(f.exec + "/" + gone)) << gone;
  const std::string dat = readFile(f.dir.file("q.DAT"));
  ASSERT_EQ(dat.size(), 3 * 31 * sizeof(float));
  float stored[2];
  std::memcpy(stored, dat.data() + 2 * 31 * sizeof(float), sizeof stored);
  EXPECT_EQ(stored[0], 0.0f);
  EXPECT_EQ(stored[1], static_cast<float>(f.records[0].traits[2]));
}

TEST(Locusgxe, WorkedExampleOfTheQtlDialect) {
  // Two environments of two blocks, lines 1..3: the table and model file as
  // worked out by hand from the definitions (the fixture writer must give
  // them byte for byte), then the report against the dense MINQUE.
  const std::string table =
      "Env\tBlk\tLine\tHeight\tWeight\tEnd\t\n"
      "1\t1\t1\t5.5\t7.25\t ;\n1\t1\t2\t6.25\t8\t ;\n1\t1\t3\t4.75\t6.5\t ;\n"
      "1\t2\t1\t5.75\t7.5\t ;\n1\t2\t2\t6.5\t8.25\t ;\n1\t2\t3\t5\t6.75\t ;\n"
      "2\t1\t1\t6\t7.75\t ;\n2\t1\t2\t6.75\t8.5\t ;\n2\t1\t3\t5.25\t7\t ;\n"
      "2\t2\t1\t6.25\t8\t ;\n2\t2\t2\t7\t8.75\t ;\n2\t2\t3\t5.5\t7.25\t ;\n";
  const std::string model =
      "3,2,\n12,1,4,15,6,5,2,1,\n2,2,\n3,0,6,0,2,0,4,0,0,\n12,12,\n4,4,4,2,2,2,2,2,2,6,6,3,3,3,3,\n"
      "1,2,3,4,5,6,7,8,9,10,11,12,\n"
      "1,1,4,1,7,1,10,1,\n2,1,5,1,8,1,11,1,\n3,1,6,1,9,1,12,1,\n"
      "1,1,4,1,\n2,1,5,1,\n3,1,6,1,\n7,1,10,1,\n8,1,11,1,\n9,1,12,1,\n"
      "1,1,2,1,3,1,4,1,5,1,6,1,\n7,1,8,1,9,1,10,1,11,1,12,1,\n"
      "1,1,2,1,3,1,\n4,1,5,1,6,1,\n7,1,8,1,9,1,\n10,1,11,1,12,1,\n"
      "1,2,3,\n6\n1,1,2,1,3,1,1,2,2,2,3,2,\n";
  std::vector<QtlRecord> records;
  const double values[12][2] = {{5.5, 7.25}, {6.25, 8}, {4.75, 6.5}, {5.75, 7.5}, {6.5, 8.25}, {5, 6.75},
                                {6, 7.75},   {6.75, 8.5}, {5.25, 7}, {6.25, 8},   {7, 8.75},   {5.5, 7.25}};
  for (int r = 0; r < 12; ++r) records.push_back({1 + r / 6, 1 + r / 3 % 2, 1 + r % 3, {values[r][0], values[r][1]}});
  const QtlRun f(records, {"Height", "Weight"}, 1, 1);
  EXPECT_EQ(readFile(f.dir.file("q.QTL")), table);
  EXPECT_EQ(readFile(f.dir.file("q.MAT")), model);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ParsedReport report = parseReport(f.report());
  expectReportOfDenseMinque(f, report, {1, 1, 0, 0, 1});
  EXPECT_EQ(report.traitLines.size(), 2u);
}

TEST(Locusgxe, ChainFromTheQtlGenerator) {
  // The data file of the QTL Data chain, with a record whose missing value
  // keeps it out; qtl writes the table and model file locusgxe reads.
  const QtlRun f(simulatedRecords(2, 2, {1, 2, 4, 7}, false), {"Yield", "Height"}, 1, 1, false);
  std::string data = "Env Blk Line Yield Height End\n";
  for (std::size_t i = 0; i < f.records.size(); ++i) {
    const QtlRecord& r = f.records[i];
    char line[96];
    std::snprintf(line, sizeof line, "%d %d %d %g %g ;\n", r.env, r.block, r.line, r.traits[0], r.traits[1]);
    data += line;
    if (i == 5) data += "1 2 7 . 5.5 ;\n";
  }
  writeFile(f.data, data);
  const ProcessResult generated = f.run(f.command("E", "qtl"));
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ParsedReport report = parseReport(f.report());
  expectReportOfDenseMinque(f, report, {1, 1, 0, 0, 1});
  ASSERT_EQ(report.tables.size(), 6u);
  EXPECT_EQ(labelsOf(report.tables[0]), (std::vector<std::string>{"G1", "G2", "G4", "G7"}));
  EXPECT_EQ(labelsOf(report.tables[4]).front(), "m+G1+E1");
  EXPECT_EQ(labelsOf(report.tables[4]).back(), "m+G7+E2");
}

TEST(Locusgxe, LineModelWithGapsAndLineNumbersAboveTheRecordCount) {
  // No environment or block column: G and the error. Lines 2, 5, 9 and 40
  // in three replicates: 12 records, line 40 beyond them. The third trait is
  // centred (its values sum to 0) and is analysed like any other.
  std::vector<QtlRecord> records;
  Deviates z(7);
  for (int rep = 1; rep <= 3; ++rep)
    for (const int line : {2, 5, 9, 40})
      records.push_back({1, 1, line,
                         {std::round(100 * (line * 0.1 + z.next())) / 100, std::round(100 * (5 + 0.5 * z.next())) / 100,
                          1.5 * (rep - 2) + (line == 2 ? 2.5 : line == 5 ? -2.5 : 0)}});
  const QtlRun f(records, {"Y1", "Y2", "Centred"}, 0, 0);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = f.report();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Traits\tV(G)\t V(G)/Vp\tV(Er)\t V(Er)/Vp\tVp\n");
  const ParsedReport report = parseReport(text);
  expectReportOfDenseMinque(f, report, {1, 1});
  EXPECT_EQ(report.traitLines.size(), 3u);
  // One factor in each table; the second has its heading only.
  ASSERT_EQ(report.tables.size(), 2u);
  EXPECT_EQ(labelsOf(report.tables[0]), (std::vector<std::string>{"G2", "G5", "G9", "G40"}));
  EXPECT_TRUE(report.tables[1].rows.empty());
  EXPECT_EQ(report.tables[1].titles, f.titles);
}

TEST(Locusgxe, EnvironmentModelWritesNoPairRowsForTheEnvironmentFactor) {
  // Environments without a block column: G, En and the error; Vp leaves En
  // out, and factor 2 (En) has levels E1, E2 and no rows in the second table.
  const QtlRun f(simulatedRecords(2, 3, {3, 4, 7}, false), {"Yield", "Height"}, 1, 0);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = f.report();
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Traits\tV(G)\t V(G)/Vp\tV(En)\t V(En)/Vp\tV(Er)\t V(Er)/Vp\tVp\n");
  const ParsedReport report = parseReport(text);
  expectReportOfDenseMinque(f, report, {1, 0, 1});
  ASSERT_EQ(report.tables.size(), 4u);
  EXPECT_EQ(labelsOf(report.tables[1]), (std::vector<std::string>{"E1", "E2"}));
  EXPECT_TRUE(report.tables[2].rows.empty());
  EXPECT_TRUE(report.tables[3].rows.empty());
}

TEST(Locusgxe, SingleBlocksLeaveAnEmptyBlockTerm) {
  // A block column, but one block in every environment: the block term has
  // no level; its estimate and share still print (as 0), and it has no table.
  // Every line twice in each environment keeps G x E apart from the error.
  const QtlRun f(simulatedRecords(2, 1, {1, 2, 3, 4, 5, 6}, false, 2), {"Yield", "Height"}, 1, 1);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(readFile(f.dir.file("q.MAT")).find("\n6,0,12,0,2,0,0,0,0,\n"), std::string::npos);
  const ParsedReport report = parseReport(f.report());
  expectReportOfDenseMinque(f, report, {1, 1, 0, 0, 1});
  for (const auto& fields : report.traitLines) {
    EXPECT_EQ(fields[7], "0.000000");
    EXPECT_EQ(fields[8], " 0.000000");
  }
}

TEST(Locusgxe, LineByEnvironmentLevelsAreLabelledAsPairsWhateverTheirCount) {
  // Every line in one environment only: the G x E term has as many levels
  // as the G term, and its rows are still (line, environment) pairs.
  std::vector<QtlRecord> records;
  Deviates z(11);
  for (int e = 1; e <= 2; ++e)
    for (int b = 1; b <= 2; ++b)
      for (int line = 3 * e - 2; line <= 3 * e; ++line) records.push_back({e, b, line, {std::round(100 * (5 + z.next())) / 100}});
  const QtlRun f(records, {"Y"}, 1, 1);
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const ParsedReport report = parseReport(f.report());
  ASSERT_EQ(report.tables.size(), 6u);
  EXPECT_EQ(labelsOf(report.tables[1]), (std::vector<std::string>{"G1*E1", "G2*E1", "G3*E1", "G4*E2", "G5*E2", "G6*E2"}));
  EXPECT_EQ(labelsOf(report.tables[4]), (std::vector<std::string>{"m+G1+E1", "m+G2+E1", "m+G3+E1", "m+G4+E2", "m+G5+E2", "m+G6+E2"}));
}

TEST(Locusgxe, ChineseTextsAreGbk) {
  const QtlRun f(simulatedRecords(2, 1, {1, 2, 3, 4}, false), {"Yield", "Height"}, 1, 0);
  const ProcessResult r = f.run("C");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = f.report();
  EXPECT_NE(report.find(encodeText("\n遗传效应值预测值\n", TextEncoding::Gbk)), std::string::npos);
  EXPECT_NE(report.find(encodeText("\n\n效应(2)\tYield\tHeight\t\n", TextEncoding::Gbk)), std::string::npos);
  EXPECT_EQ(report.find("Genetic Predictor"), std::string::npos);
  EXPECT_NE(r.err.find(encodeText("\n 电脑运算已完毕. \n", TextEncoding::Gbk)), std::string::npos);
}

TEST(Locusgxe, SameFilesWithOneThreadAndWithSeveral) {
  const QtlRun f(simulatedRecords(3, 2, {1, 2, 3, 4, 5, 6, 7}, false), {"Yield", "Height"}, 1, 1);
  const ProcessResult one = f.run(f.command(), {"MARL_THREADS=1"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  const std::string report = f.report(), dat = readFile(f.dir.file("q.DAT"));
  for (const char* threads : {"3", "8"}) {
    const ProcessResult many = f.run(f.command(), {std::string("MARL_THREADS=") + threads});
    ASSERT_EQ(many.exitCode, 0) << many.err;
    EXPECT_EQ(many.out, one.out) << threads;
    EXPECT_EQ(many.err, one.err) << threads;
    EXPECT_TRUE(f.report() == report) << threads << " threads";
    EXPECT_TRUE(readFile(f.dir.file("q.DAT")) == dat) << threads << " threads";
  }
}

TEST(Locusgxe, RefusedInputsLeaveTheEarlierOutputs) {
  struct Case {
    const char* name;
    std::function<void(QtlRun&, std::vector<std::string>&)> spoil;
    std::string message;
    bool onOutput = false;
    long fileSizeLimit = 0;  // a write past it fails, as on a full disk
    std::vector<std::string> environment;
  };
  const auto unchanged = [](QtlRun&, std::vector<std::string>&) {};
  const std::vector<Case> cases{
      {"three arguments", [](QtlRun&, std::vector<std::string>& argv) { argv.pop_back(); argv.pop_back(); },
       "Input arguments error.\n"},
      {"no QTL table", [](QtlRun& f, std::vector<std::string>&) { std::filesystem::remove(f.dir.file("q.QTL")); },
       "Can't Open This Data File. Quit Analysis! "},
      {"no model file", [](QtlRun& f, std::vector<std::string>&) { std::filesystem::remove(f.dir.file("q.MAT")); },
       "Can't Open *.mat File. Quit Analysis! "},
      {"a data path without an extension", [](QtlRun&, std::vector<std::string>& argv) { argv[2] = "q"; },
       "Can't Open This Data File. Quit Analysis! "},
      {"terms that do not fit the flags",
       [](QtlRun& f, std::vector<std::string>&) {
         std::string model = readFile(f.dir.file("q.MAT"));
         model.replace(model.find(",2,1,\n"), 6, ",1,1,\n");  // one environment with a block flag: G, Bk
         writeFile(f.dir.file("q.MAT"), model);
       },
       "The model file " },
      {"a table shorter than the model",
       [](QtlRun& f, std::vector<std::string>&) {
         std::string table = readFile(f.dir.file("q.QTL"));
         table.erase(table.rfind('\n', table.size() - 2) + 1);
         writeFile(f.dir.file("q.QTL"), table);
       },
       " holds 23 records and its model file "},
      {"a trait value that is no number",
       [](QtlRun& f, std::vector<std::string>&) {
         std::string table = readFile(f.dir.file("q.QTL"));
         table.replace(table.find(" ;\n") - 4, 3, "x.y");
         writeFile(f.dir.file("q.QTL"), table);
       },
       "not a number"},
      {"a scratch file that cannot be made",
       [](QtlRun& f, std::vector<std::string>&) { std::filesystem::create_directory(f.exec + "/MATRIX.UQ4"); },
       "Can't Open Matrix File. Quit Analysis! ", true},
      {"a trait file that cannot be written whole", unchanged, "Quit Analysis", false, 100},
      // Only the dense path writes the scratch files of a run that removes them.
      {"a scratch file that cannot be written whole", unchanged, "MATRIX.UQ2", false, 1500, {"MARL_DENSE=1"}},
  };
  for (const Case& c : cases) {
    QtlRun f(simulatedRecords(2, 2, {1, 2, 3, 4, 5, 6}, false), {"Yield", "Height"}, 1, 1);
    writeFile(f.dir.file("q.Pre"), "earlier report");
    writeFile(f.dir.file("q.DAT"), "earlier traits");
    std::vector<std::string> argv = f.command();
    c.spoil(f, argv);
    const ProcessResult r = f.run(argv, c.environment, c.fileSizeLimit);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE((c.onOutput ? r.out : r.err).find(c.message), std::string::npos) << c.name << ": " << r.out << r.err;
    EXPECT_EQ(r.err.find("DOS"), std::string::npos) << c.name;
    EXPECT_EQ(f.report(), "earlier report") << c.name;
    EXPECT_EQ(readFile(f.dir.file("q.DAT")), "earlier traits") << c.name;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << c.name << ": " << entry.path();
  }
}

}  // namespace marl::test
