#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "engines/common/model_file.h"
#include "engines/variance/tests/variance_fixtures.h"
#include "tests/support/chain_command.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"

using marl::test::agronomyArguments;
using marl::test::comparableReport;
using marl::test::minque1;
using marl::test::twoSidedStudent;
using marl::test::chainCommand;
using marl::test::Dense;
using marl::test::fileExists;
using marl::test::keptRecords;
using marl::test::MinqueReference;
using marl::test::modelExecProgram;
using marl::test::ProcessResult;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::withToken;
using marl::test::writeFile;

namespace {

const std::string kData = std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/";
constexpr int kGroupSize = 4;

// A run folder: the data ("ad.pfd": an AD diallel of five parents in two
// environments with two blocks each, two traits), its model and trait files
// made by cropgen_ad with the block term, and "exec", the working folder of
// the engine (its scratch files lie there).
struct Fixture {
  TempDir dir;
  std::string data = dir.file("ad.pfd");
  std::string exec = dir.file("exec");

  explicit Fixture(const std::string& dataText = readFile(kData + "ad_two_env.pfd")) {
    std::filesystem::create_directory(exec);
    writeFile(data, dataText);
    marl::test::ProcessOptions options;
    options.workingDirectory = exec;
    const ProcessResult generated = runProcess(chainCommand(modelExecProgram("cropgen_ad"), arguments()), options);
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
  }
  // The eleven arguments of the agronomy chain.
  marl::AasChainArguments arguments(const std::string& language = "E", int groupSize = kGroupSize,
                                    int prediction = 0) const {
    marl::AasChainArguments a = agronomyArguments(data, groupSize);
    a.language = language;
    a.prediction = prediction;
    return a;
  }
  std::vector<std::string> command(const marl::AasChainArguments& a) const {
    return chainCommand(modelExecProgram("vcomp1C"), a);
  }
  ProcessResult run(const std::vector<std::string>& argv) const {
    marl::test::ProcessOptions options;
    options.workingDirectory = exec;
    return runProcess(argv, options);
  }
  ProcessResult run(const marl::AasChainArguments& a) const { return run(command(a)); }
  ProcessResult run(const std::string& language = "E", int groupSize = kGroupSize, int prediction = 0) const {
    return run(arguments(language, groupSize, prediction));
  }
  std::vector<float> estimates() const {
    const std::string bytes = readFile(exec + "/MATKVX.var");
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }
};

// The dense reference of the records `kept`: pseudo-inverses keep the
// eigenvalues above 1e-6.
MinqueReference referenceSample(const marl::ModelFile& m, const std::vector<int>& kept) {
  return MinqueReference(m, kept, {}, {.absolute = 1e-6, .relative = 0});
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

// Runs the fixture and compares every stored estimate record (full data and
// each jackknife sample, every trait) with the dense computation.
void expectEstimatesOfDenseMinque(const Fixture& f, int traits) {
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const marl::ModelFile m = marl::parseModelFile(readFile(f.dir.file("ad.MAT")), "ad.MAT");
  const int K = m.componentCount;
  const int n = m.recordCount;
  const int g = n / kGroupSize;
  const std::vector<float> stored = f.estimates();
  ASSERT_EQ(stored.size(), static_cast<std::size_t>((1 + g) * traits * (K + 1)));
  for (const char* gone : {"MATRIX.UQ3", "MATRIX.UQ4", "MATRIX.pre"}) EXPECT_FALSE(fileExists(f.exec + "/" + gone)) << gone;
  EXPECT_TRUE(fileExists(f.dir.file("ad.VAR")));
  EXPECT_TRUE(fileExists(f.dir.file("latent.marl")));
  EXPECT_EQ(readFile(f.dir.file("latent.marl")), "");  // no singular value was dropped

  const std::vector<std::vector<double>> y = traitColumns(readFile(f.data), traits);
  for (int s = 0; s <= g; ++s) {
    // Group s leaves out records (s - 1) G + 1 .. s G; later records stay.
    const MinqueReference sample = referenceSample(m, keptRecords(n, kGroupSize, s));
    for (int t = 1; t <= traits; ++t) {
      const std::vector<double> theta = minque1(sample, y[static_cast<std::size_t>(t - 1)]);
      const std::size_t at = static_cast<std::size_t>((s * traits + t - 1) * (K + 1));
      EXPECT_EQ(stored[at], 0.0f);
      double largest = 0;
      for (const double v : theta) largest = std::max(largest, std::fabs(v));
      for (int i = 1; i <= K; ++i)
        EXPECT_NEAR(stored[at + static_cast<std::size_t>(i)], theta[static_cast<std::size_t>(i - 1)], 1e-3 * largest)
            << "sample " << s << ", trait " << t << ", component " << i;
    }
  }
}

}  // namespace

TEST(Vcomp1C, EstimatesOfEverySampleAgreeWithDenseMinque) {
  Fixture f;
  expectEstimatesOfDenseMinque(f, 2);
}

TEST(Vcomp1C, OneEnvironment) {
  // The first environment alone: terms A, D and Blk; 30 records make 7
  // groups of 4, records 29 and 30 stay in every sample.
  std::istringstream in(readFile(kData + "ad_two_env.pfd"));
  std::string text;
  for (std::string line; std::getline(in, line);)
    if (text.empty() || line.rfind("1 ", 0) == 0) text += line + "\n";
  Fixture f(text);
  expectEstimatesOfDenseMinque(f, 2);
  const std::string report = readFile(f.dir.file("ad.VAR"));
  EXPECT_NE(report.find(" Variance components = , 4\n"), std::string::npos);
  EXPECT_NE(report.find("(6): Heritability(B), "), std::string::npos);
  EXPECT_EQ(report.find("Heritability(NE)"), std::string::npos);
  EXPECT_EQ(report.find("Heritability(BE)"), std::string::npos);
  EXPECT_EQ(report.find("Blk"), std::string::npos);
  EXPECT_NE(report.find("Fixed Effect <1>, "), std::string::npos);
  EXPECT_EQ(report.find("Fixed Effect <2>"), std::string::npos);
}

TEST(Vcomp1C, ReportMatchesTheGoldenFile) {
  // The golden files hold the bytes of the dense n x n path; the path
  // agreement test holds the level space to the dense path on this fixture.
  const marl::test::ScopedEnvironment dense("MARL_DENSE", "1");
  Fixture f;
  const ProcessResult r = f.run();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(f.dir.file("ad.VAR"));
  EXPECT_EQ(comparableReport(report, f.dir.path()), comparableReport(readFile(kData + "ad_two_env.VAR"), "DIR"));
  EXPECT_NE(report.find("\n Time Used (Hour) = "), std::string::npos);
  EXPECT_NE(report.find(" Date and Time for Analysis: "), std::string::npos);
}

namespace {

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

}  // namespace

TEST(Vcomp1C, ComponentLineFollowsFromTheStoredEstimates) {
  // The A line of the first trait, recomputed from "MATKVX.var": pseudo-values
  // b = g c theta - df c theta_a (c = 2 for A, clamped at 0), e = c theta,
  // SE = sqrt((e / m)^2 (Q - S^2 / g) / (g df)) with m = S / g.
  Fixture f;
  ASSERT_EQ(f.run().exitCode, 0);
  const std::vector<float> stored = f.estimates();
  const int g = 60 / kGroupSize;
  const int df = g - 1;
  const int recordLength = 7;
  const float theta = stored[1];
  double s = 0;
  double q = 0;
  for (int a = 1; a <= g; ++a) {
    const float b = std::max(0.0f, g * 2.0f * theta - df * 2.0f * stored[static_cast<std::size_t>(a * 2 * recordLength + 1)]);
    s += b;
    q += static_cast<double>(b) * b;
  }
  const double e = 2.0 * theta;
  const double m = s / g;
  const double se = std::sqrt((e / m) * (e / m) * (q - s * s / g) / (g * df));
  const double p = twoSidedStudent(e / se, df) / 2;
  const std::string report = readFile(f.dir.file("ad.VAR"));
  const std::size_t at = report.find("(1): A Var, ");
  ASSERT_NE(at, std::string::npos);
  double printedE = 0, printedSe = 0, printedP = 0;
  ASSERT_EQ(std::sscanf(report.c_str() + at, "(1): A Var, %lf, %lf, %lf,", &printedE, &printedSe, &printedP), 3);
  EXPECT_NEAR(printedE, e, 1e-5 * e);
  EXPECT_NEAR(printedSe, se, 1e-4 * se);
  EXPECT_NEAR(printedP, p, 0.01 * p);
}

TEST(Vcomp1C, ChineseRunWritesGbk) {
  Fixture f;
  const ProcessResult r = f.run("C");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(f.dir.file("ad.VAR"));
  // " \n 性状数, 2\n 方差分量数, 6\n 自由度, 14\n 文件名是: "
  EXPECT_EQ(report.rfind(fromHex("200a20d0d4d7b4cafd2c20320a20b7bdb2eeb7d6c1bfcafd2c20360a20d7d4d3c9b6c82c2031340a20cec4bcfec3fbcac73a20"), 0), 0u);
  // "\n 采用MINQUE(1)法估算方差分量 <VCOMP1C.EXE>.\n\n" (the program that ran) and "\n 采用AUP法预测遗传效应值.\n\n"
  EXPECT_NE(report.find(fromHex("0a20b2c9d3c34d494e515545283129b7a8b9c0cbe3b7bdb2eeb7d6c1bf203c56434f4d5031432e4558453e2e0a0a")), std::string::npos);
  EXPECT_NE(report.find(fromHex("0a20b2c9d3c3415550b7a8d4a4b2e2d2c5b4abd0a7d3a6d6b52e0a0a")), std::string::npos);
  EXPECT_NE(report.find("\n Jackknifing Over Cell Means Conducted for Estimating S.E. \n"), std::string::npos);
  EXPECT_NE(report.find("(1): A Var, "), std::string::npos);
  EXPECT_NE(report.find(fromHex("0a20b5e7c4d4d4cbd0d0cab1bce4ceaa")), std::string::npos);  // "\n 电脑运行时间为"
  // Completion: "\n 电脑运算已完毕. \n 分析结果储存在文件<path>中.\n"
  EXPECT_NE(r.err.find(fromHex("0a20b5e7c4d4d4cbcbe3d2d1cdeab1cf2e200a20b7d6cef6bde1b9fbb4a2b4e6d4dacec4bcfe") + f.dir.file("ad.VAR")),
            std::string::npos);
  EXPECT_EQ(report.find("性状数"), std::string::npos);  // not in UTF-8
}

TEST(Vcomp1C, AllZeroTraitKeepsItsRecordPositions) {
  // A middle trait of zeros: a notice, zero records in its place, no section;
  // the trait after it gets the same records as in the two-trait run.
  Fixture two;
  ASSERT_EQ(two.run().exitCode, 0);
  std::istringstream in(readFile(kData + "ad_two_env.pfd"));
  std::string text;
  std::string line;
  std::getline(in, line);
  text = "Env Female Male Gen Blk Yield Zero Height \n";
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string w[7];
    for (std::string& word : w) words >> word;
    text += w[0] + " " + w[1] + " " + w[2] + " " + w[3] + " " + w[4] + " " + w[5] + " 0 " + w[6] + " \n";
  }
  Fixture three(text);
  const ProcessResult r = three.run("E", 4, 1);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("Trait 2 (Zero) holds only zeros and is not analysed."), std::string::npos);
  const int g = 15;
  const std::vector<float> stored = three.estimates();
  const std::vector<float> reference = two.estimates();
  ASSERT_EQ(stored.size(), static_cast<std::size_t>((1 + g) * 3 * 7));
  for (int s = 0; s <= g; ++s)
    for (int i = 0; i < 7; ++i) {
      EXPECT_EQ(stored[static_cast<std::size_t>((s * 3 + 1) * 7 + i)], 0.0f) << s;
      EXPECT_EQ(stored[static_cast<std::size_t>((s * 3 + 2) * 7 + i)], reference[static_cast<std::size_t>((s * 2 + 1) * 7 + i)]) << s;
    }
  const std::string report = readFile(three.dir.file("ad.VAR"));
  EXPECT_EQ(report.find("Trait, Zero,"), std::string::npos);
  EXPECT_NE(report.find("Trait, Height,"), std::string::npos);
  EXPECT_NE(report.find("Traits =, 3\n"), std::string::npos);
  EXPECT_NE(report.find("(LUP) Method."), std::string::npos);
}

TEST(Vcomp1C, RefusesBadRunsWithAMessage) {
  struct Case {
    const char* what;
    std::function<ProcessResult(Fixture&)> run;
    const char* message;
  };
  const std::string argumentsError = "Input arguments error.\n";
  const Case cases[] = {
      {"ten arguments",
       [](Fixture& f) {
         std::vector<std::string> argv = f.command(f.arguments());
         argv.pop_back();
         return f.run(argv);
       },
       "Input arguments error.\n"},
      {"no data file",
       [](Fixture& f) {
         marl::AasChainArguments a = f.arguments();
         a.analysedPath = f.dir.file("no.pfd");
         return f.run(a);
       },
       "Can't Open This Data File. Quit Analysis! \n"},
      {"data path without extension",
       [](Fixture& f) {
         marl::AasChainArguments a = f.arguments();
         a.analysedPath = f.dir.file("ad");
         return f.run(a);
       },
       "Can't Open This Data File. Quit Analysis! \n"},
      {"no model file", [](Fixture& f) { std::filesystem::remove(f.dir.file("ad.MAT")); return f.run(); },
       "Can't Open *.mat File. Quit Analysis! \n"},
      {"group size 0", [](Fixture& f) { return f.run("E", 0); }, "The jackknife group size must be at least 1 and leave at least two groups"},
      {"group size above n / 2", [](Fixture& f) { return f.run("E", 31); }, "(60 records, group size 31)"},
      {"group size not a number",
       [](Fixture& f) { return f.run(withToken(f.command(f.arguments("E", -7)), -7, "four")); },
       "The jackknife group size must be at least 1"},
      {"scratch file not created",
       [](Fixture& f) {
         std::filesystem::create_directory(f.exec + "/MATKVX.var");
         return f.run();
       },
       "Can't Open Matrix File. Quit Analysis! \n"},
      {"model file cut short",
       [](Fixture& f) {
         const std::string model = readFile(f.dir.file("ad.MAT"));
         writeFile(f.dir.file("ad.MAT"), model.substr(0, model.size() / 2));
         return f.run();
       },
       "is not usable: it is cut short inside the column incidence lines"},
      {"data without a record of the model",
       [](Fixture& f) {
         const std::string data = readFile(f.data);
         writeFile(f.data, data.substr(0, data.rfind('\n', data.size() - 2) + 1));
         return f.run();
       },
       "holds 59 records and its model file"},
      {"data of other environments",
       [](Fixture& f) {
         std::string data = readFile(f.data);
         const std::size_t record30 = data.find("\n2 ") + 1;  // the first record of environment 2
         const std::size_t record29 = data.rfind("\n1 ", record30 - 2) + 1;
         data[record29] = '2';  // the last record of environment 1 moves to environment 2
         writeFile(f.data, data);
         return f.run();
       },
       "differ from those of its model file"},
  };
  const std::string earlierReport = "the report of an earlier good run\n";
  for (const Case& c : cases) {
    Fixture f;
    writeFile(f.dir.file("ad.VAR"), earlierReport);
    const ProcessResult r = c.run(f);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
    // The report is replaced only after the inputs are read and the run's files open.
    EXPECT_EQ(readFile(f.dir.file("ad.VAR")), earlierReport) << c.what;
    if (std::string(c.message).starts_with("Can't Open")) {
      EXPECT_TRUE(r.err.ends_with(c.message)) << c.what;  // the message alone, no trailer
    }
    if (c.message == argumentsError) {
      EXPECT_EQ(r.err, argumentsError);
      EXPECT_EQ(r.out, "  There are no device supporting CUDA, program is running on CPU!");
      EXPECT_TRUE(std::filesystem::is_empty(f.exec));
      EXPECT_FALSE(fileExists(f.dir.file("l")));
    }
  }
}

TEST(Vcomp1C, LupPredictionsAreTheProjectedTraitOnEachLevel) {
  // LUP: the effect of level c is z_c' Q y (0 for a term whose estimate is
  // not positive); the report prints the full-data effects.
  Fixture f;
  ASSERT_EQ(f.run("E", 4, 1).exitCode, 0);
  const marl::ModelFile m = marl::parseModelFile(readFile(f.dir.file("ad.MAT")), "ad.MAT");
  std::vector<int> all;
  for (int rec = 1; rec <= m.recordCount; ++rec) all.push_back(rec);
  const MinqueReference sample = referenceSample(m, all);
  const std::vector<double> y = traitColumns(readFile(f.data), 2)[0];
  const Dense qy = sample.q() * sample.sampleColumn(y);

  const std::string report = readFile(f.dir.file("ad.VAR"));
  const std::size_t section = report.find("(1): Random Effect is A Effects \n");
  ASSERT_NE(section, std::string::npos);
  const Dense& a = sample.termColumns(1);
  for (int level = 1; level <= a.cols(); ++level) {
    double expected = 0;
    for (int r = 1; r <= a.rows(); ++r) expected += a(r, level) * qy(r, 1);
    const std::string label = "A " + std::to_string(level) + ", ";
    const std::size_t at = report.find(label, section);
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_NEAR(std::stod(report.substr(at + label.size())), expected, 1e-4 + 1e-4 * std::fabs(expected)) << label;
  }
}

TEST(Vcomp1C, ASingularValueLogThatCannotBeCreatedOnlyGivesANotice) {
  Fixture f;
  marl::AasChainArguments a = f.arguments();
  a.summaryPath = f.dir.file("no/latent.marl");
  const ProcessResult r = f.run(a);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("no/latent.marl; singular values are not logged.\n"), std::string::npos);
  EXPECT_TRUE(fileExists(f.dir.file("ad.VAR")));
}
