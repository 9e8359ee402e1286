// The engine frame's contract, run end to end through the toy engine rows
// (toy_engine.cpp): the steps every engine shares, both jackknife kinds, and
// the errors that end a run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "run_support/chain_arguments.h"
#include "run_support/run_error.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

using test::MinqueReference;

// One observation. Levels and blocks count from 1, and blocks start again at 1 in each
// environment. The coefficient goes only into the model file, the value only into the data file.
struct Record {
  int environment, level, block;
  float coefficient, value;
};

// Two environments of three genotypes. Environment 1 has two blocks of the
// same design (a block jackknife prepares its first block for both);
// environment 2 has blocks of another shape.
const std::vector<Record> kRecords = {
    {1, 1, 1, 1.0f, 10.2f}, {1, 2, 1, 1.0f, 12.9f}, {1, 3, 1, 2.0f, 9.1f},  {1, 1, 2, 1.0f, 11.0f},
    {1, 2, 2, 1.0f, 13.4f}, {1, 3, 2, 2.0f, 8.7f},  {2, 1, 1, 1.0f, 14.1f}, {2, 2, 1, 1.0f, 15.8f},
    {2, 3, 1, 2.0f, 12.2f}, {2, 1, 1, 1.0f, 13.3f}, {2, 2, 2, 1.0f, 16.4f}, {2, 3, 2, 2.0f, 11.9f},
};
// Both constants have to agree with kRecords: modelText sizes its columns from them, and a level
// of 4 would land in a block column or past the end.
constexpr int kLevels = 3;
constexpr int kBlocksPerEnvironment = 2;

// The model file of the genotype term and, with `blocks`, the block term
// (the trailing term; blocks numbered environment by environment).
std::string modelText(bool blocks) {
  const int n = static_cast<int>(kRecords.size());
  const int T = blocks ? 2 : 1;
  // Three columns without blocks; with them 3 + 2 * 2 = 7.
  const int J = kLevels + (blocks ? 2 * kBlocksPerEnvironment : 0);
  std::vector<std::vector<std::pair<int, float>>> columns(static_cast<std::size_t>(J));
  for (int r = 1; r <= n; ++r) {
    const Record& x = kRecords[static_cast<std::size_t>(r - 1)];
    columns[static_cast<std::size_t>(x.level - 1)].push_back({r, x.coefficient});
    // Block columns follow the genotype columns. Environment 2, block 1 gives 3 + 1 * 2 + 1 - 1 =
    // 5, the sixth column counted from 1.
    if (blocks) columns[static_cast<std::size_t>(kLevels + (x.environment - 1) * kBlocksPerEnvironment + x.block - 1)].push_back({r, 1.0f});
  }
  std::ostringstream m;
  // parseModelFile reads these counts by position. With blocks the second line becomes
  // 12,2,2,7,4,3,0,1: records, environments, random terms and columns come first, the component
  // count is sixth and the trailing term count last.
  m << "5,1,\n" << n << ",2," << T << "," << J << ",4," << T + 1 << ",0," << (blocks ? 1 : 0) << ",\n";
  m << (blocks ? "G Blk Error\n" : "G Error\n");
  // One line for each of the two environments, holding its block count.
  m << "0," << kBlocksPerEnvironment << ",\n0," << kBlocksPerEnvironment << ",\n";
  // The level counts have to add up to the column count (3 + 4 = 7 with blocks), or the parser
  // refuses the file.
  m << kLevels << ",0,";
  if (blocks) m << 2 * kBlocksPerEnvironment << ",0,";
  // Each environment holds six of the twelve records, so this literal has to change along with
  // kRecords.
  m << "0,\n6,6,6,6,\n";
  for (const auto& c : columns) m << c.size() << ",";
  m << "\n";
  for (int r = 1; r <= n; ++r) m << r << ",";
  m << "\n";
  for (const auto& c : columns) {
    for (const auto& [record, coefficient] : c) m << record << "," << coefficient << ",";
    m << "\n";
  }
  return m.str();
}

// The genotype level is written as the Female column; Male and Gen are the same for each record.
std::string dataText() {
  std::ostringstream d;
  d << "Env Female Male Gen Blk Yield\n";
  for (const Record& x : kRecords) d << x.environment << " " << x.level << " 1 0 " << x.block << " " << x.value << "\n";
  return d.str();
}

// Keeps the order of kRecords, so that index r - 1 belongs to record r of the model file.
std::vector<double> traitValues() {
  std::vector<double> y;
  for (const Record& x : kRecords) y.push_back(x.value);
  return y;
}

// Lays out what a toy program needs: data and model file side by side under one stem, and a
// separate exec folder as working directory. The report is then read from beside the data.
struct RunFolder {
  // Has to be declared before data and exec, whose initialisers call it; members are initialised
  // in declaration order.
  test::TempDir dir;
  std::string data = dir.file("trial.pfd");
  std::string exec = dir.file("exec");

  explicit RunFolder(bool blocks) {
    std::filesystem::create_directory(exec);
    test::writeFile(data, dataText());
    test::writeFile(dir.file("trial.MAT"), modelText(blocks));
  }
  test::ProcessResult run(const std::string& program, const std::string& groupSize = "3") const {
    AasChainArguments args;
    args.dataPath = args.analysedPath = data;
    args.cellJackknife = 1;
    args.groupSize = std::stoi(groupSize);
    args.summaryPath = dir.file("latent.marl");
    std::vector<std::string> argv{std::string(TOY_ENGINE_DIR) + "/" + program};
    // The formatted tokens do not include the program itself, which is why its path is put in argv
    // first.
    for (const ChainToken& token : formatChainArguments(args)) argv.push_back(token.value);
    return test::runProcess(argv, {.workingDirectory = exec, .input = {}});
  }
  std::vector<std::vector<double>> reportNumbers() const {
    std::istringstream in(test::readFile(dir.file("trial.TOY")));
    std::string line;
    std::vector<std::vector<double>> rows;
    while (std::getline(in, line)) {
      int i = 0;
      double estimate = 0, se = 0;
      // Only lines of the form "index: estimate, error" yield all three fields, so the head and
      // the time line drop out. The index is not kept; rows stay in the order of the report.
      if (std::sscanf(line.c_str(), "%d: %lf, %lf", &i, &estimate, &se) == 3) rows.push_back({estimate, se});
    }
    return rows;
  }
};

// Estimates and jackknife standard errors of the dense MINQUE over the
// samples given by their kept records (index 0 the full data).
std::vector<std::vector<double>> denseReport(const ModelFile& m, const std::vector<std::vector<int>>& samples) {
  std::vector<std::vector<double>> theta;
  for (const std::vector<int>& kept : samples)
    theta.push_back(MinqueReference(m, kept, {}, {.absolute = 1e-6, .relative = 0}).theta(traitValues()));
  // The full sample at index 0 is not a jackknife group: five lists of kept records give g = 4. At
  // least two groups are needed, since the error below divides by g - 1.
  const int g = static_cast<int>(samples.size()) - 1;
  std::vector<std::vector<double>> rows;
  for (std::size_t i = 0; i < theta[0].size(); ++i) {
    double sum = 0, squares = 0;
    for (int s = 1; s <= g; ++s) {
      // The pseudo-value of a group: with g = 4, a full estimate of 2.0 and 1.8 without the group,
      // it is 4 * 2.0 - 3 * 1.8 = 2.6.
      const double pseudo = g * theta[0][i] - (g - 1) * theta[static_cast<std::size_t>(s)][i];
      sum += pseudo;
      squares += pseudo * pseudo;
    }
    // The estimate is that of the full data, not the mean of the pseudo-values; they supply only
    // the error. Pseudo-values 1, 2, 3 and 4 have sum 10 and squares 30, so the error is sqrt((30
    // - 25) / 12), about 0.645.
    rows.push_back({theta[0][i], std::sqrt((squares - sum * sum / g) / (g * (g - 1.0)))});
  }
  return rows;
}

// Compares row by row, allowing 0.2 percent of the wanted value plus 1e-4: for 10 that is 0.0201,
// and near zero the fixed part still leaves room. The size check is fatal because a shorter report
// would be indexed past its end.
void expectReport(const std::vector<std::vector<double>>& got, const std::vector<std::vector<double>>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    for (std::size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(got[i][k], want[i][k], 2e-3 * std::fabs(want[i][k]) + 1e-4) << "component " << i + 1 << " field " << k;
}

// Returns the kept record numbers in ascending order; an empty list leaves out nothing and gives
// the full sample.
std::vector<int> allBut(const std::vector<int>& left) {
  std::vector<int> kept;
  for (int r = 1; r <= static_cast<int>(kRecords.size()); ++r)
    if (std::find(left.begin(), left.end(), r) == left.end()) kept.push_back(r);
  return kept;
}

}  // namespace

TEST(EngineFrame, CellJackknifeRunsEveryStep) {
  RunFolder folder(false);
  const test::ProcessResult r = folder.run("toy_cell_engine", "3");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The device report first, the samples announced, the completion lines.
  EXPECT_EQ(r.out.rfind("  There are no device supporting CUDA, program is running on CPU!", 0), 0u) << r.out;
  for (int s = 1; s <= 4; ++s) EXPECT_NE(r.err.find("Toy sample " + std::to_string(s) + " of 4\n"), std::string::npos);
  EXPECT_NE(r.err.find("Analysis Is Completed"), std::string::npos);
  // The trait file rewritten from the data, the report head, the row's
  // scratch files removed.
  EXPECT_EQ(test::readFile(folder.dir.file("trial.DAT")).size(), (kRecords.size() + 1) * 4);
  EXPECT_EQ(test::readFile(folder.dir.file("trial.TOY")).rfind("Toy report of Yield over 4 samples\n", 0), 0u);
  EXPECT_NE(test::readFile(folder.dir.file("trial.TOY")).find("Hours, "), std::string::npos);
  EXPECT_FALSE(test::fileExists(folder.exec + "/TOY.UQ1"));
  EXPECT_FALSE(test::fileExists(folder.exec + "/TOY.UQ2"));

  // The reference parses the same model text that the engine was given, so both work from one
  // design.
  const ModelFile m = parseModelFile(modelText(false), "trial.MAT");
  std::vector<std::vector<int>> samples;
  // Twelve records in groups of three make four samples; j = 0 stands for the full data.
  for (int j = 0; j <= 4; ++j) samples.push_back(test::keptRecords(12, 3, j));
  expectReport(folder.reportNumbers(), denseReport(m, samples));
}

TEST(EngineFrame, BlockJackknifeLeavesOutEachBlockAndSharesEqualDesigns) {
  RunFolder folder(true);
  const test::ProcessResult r = folder.run("toy_block_engine");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Environment 1's blocks have the same design rows: its first block's
  // preparation serves both. Environment 2's blocks differ.
  EXPECT_NE(r.err.find("Toy block 1.1\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Toy block 1.2\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Toy block 2.1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Toy block 2.2\n"), std::string::npos) << r.err;
  EXPECT_EQ(test::readFile(folder.dir.file("trial.TOY")).rfind("Toy report of Yield over 4 samples\n", 0), 0u);

  const ModelFile m = parseModelFile(modelText(true), "trial.MAT");
  // The lists follow the blocks of kRecords, environment by environment: records 1-3 and 4-6, then
  // 7-10 and 11-12. Block 1.2 needs a sample of its own although it shares a preparation, because
  // its trait values differ.
  const std::vector<std::vector<int>> samples = {
      allBut({}), allBut({1, 2, 3}), allBut({4, 5, 6}), allBut({7, 8, 9, 10}), allBut({11, 12})};
  expectReport(folder.reportNumbers(), denseReport(m, samples));
}

TEST(EngineFrame, ErrorsEndTheRunWithTheRowsTextAndKeepAnEarlierReport) {
  RunFolder folder(false);
  // Placed before the failing runs, so that each can be shown to leave the file as it was.
  test::writeFile(folder.dir.file("trial.TOY"), "an earlier report\n");
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string message;
  };
  const std::string toy = std::string(TOY_ENGINE_DIR) + "/toy_cell_engine";
  // The arguments are spelled out here because the first case needs a list that is too short. In
  // the second the group size equals the 12 records, which leaves one group where two are
  // required.
  const Case cases[] = {
      {"too few arguments", {toy, "E", folder.data}, "Toy: too few arguments.\n"},
      {"no groups", {toy, "E", folder.data, "1", "1", "12", "0", "0", "0", "1", folder.data, "latent"},
       "The jackknife group size must be at least 1 and leave at least two groups of records (12 records, group size "
       "12). Quit Analysis! \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ProcessResult r = test::runProcess(c.argv, {.workingDirectory = folder.exec, .input = {}});
    EXPECT_EQ(r.exitCode, 1);
    // The whole error stream is compared, so an extra line of progress or warning would fail as
    // well.
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(test::readFile(folder.dir.file("trial.TOY")), "an earlier report\n");
  }
  // The block jackknife needs a block term.
  const test::ProcessResult r = folder.run("toy_block_engine");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("has no block term"), std::string::npos) << r.err;
}

// A new engine is a line of a program registry and one source file: the
// toy's registry names its source, the build made a program of every line,
// the source defines each program by its name, and no build file names the
// programs themselves.
TEST(EngineFrame, AnEngineIsOneRegistryLineAndOneSourceFile) {
  std::istringstream registry(test::readFile(TOY_REGISTRY));
  int programs = 0;
  for (std::string line; std::getline(registry, line);) {
    if (line.rfind("MARL_PROGRAM(", 0) != 0) continue;
    ++programs;
    // The prefix "MARL_PROGRAM(" is 13 characters long, and the name runs from there to the first
    // comma.
    const std::string name = line.substr(13, line.find(',') - 13);
    const std::size_t quote = line.find('"');
    // The source is the first quoted string on the line.
    const std::string source = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    EXPECT_EQ(source, "engines/common/tests/toy_engine.cpp") << name;
    EXPECT_TRUE(std::filesystem::exists(std::string(TOY_ENGINE_DIR) + "/" + name)) << name << " was not built";
    EXPECT_NE(test::readFile(std::string(MARL_SOURCE_DIR) + "/" + source).find("const ConsoleProgram& " + name + "()"),
              std::string::npos)
        << name;
    EXPECT_EQ(test::readFile(std::string(MARL_SOURCE_DIR) + "/engines/common/tests/CMakeLists.txt").find(name),
              std::string::npos)
        << "the build names " << name;
  }
  // Guards the loop above, which would pass without checking anything if no registry line matched.
  EXPECT_EQ(programs, 2);
}

TEST(ChainArguments, FormatAndParseAgreeOnEveryPosition) {
  AasChainArguments a;
  a.language = "C";
  a.dataPath = "/data/cotton trial.pfd";
  a.blockEffect = 1;
  a.cellJackknife = 1;
  a.groupSize = 7;
  a.prediction = 1;
  a.seedTraits = 2;
  a.seedMaternalCov = 1;
  a.conditionStep = 3;
  a.analysedPath = "/data/cotton trial.COS";
  a.summaryPath = "/data/latent.marl";
  const std::vector<ChainToken> tokens = formatChainArguments(a);
  ASSERT_EQ(tokens.size(), static_cast<std::size_t>(kAasTokenCount));
  std::vector<std::string> values{"program"};
  for (const ChainToken& t : tokens) values.push_back(t.value);
  EXPECT_EQ(values, (std::vector<std::string>{"program", "C", "/data/cotton trial.pfd", "1", "1", "7", "1", "2", "1", "3",
                                              "/data/cotton trial.COS", "/data/latent.marl"}));
  // Tokens count from 0 and leave out the program: 1, 9 and 10 are the data, analysed and summary
  // paths, 4 is the group size.
  EXPECT_TRUE(tokens[1].isPath && tokens[9].isPath && tokens[10].isPath && !tokens[4].isPath);
  std::vector<char*> argv;
  // The pointers lead into the strings of values, which therefore must stay unchanged and alive
  // while argv is used.
  for (std::string& v : values) argv.push_back(v.data());
  const AasChainArguments parsed = parseAasChainArguments(static_cast<int>(argv.size()), argv.data(), 11, "count");
  EXPECT_EQ(formatChainArguments(parsed).size(), tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) EXPECT_EQ(formatChainArguments(parsed)[i].value, tokens[i].value);
  EXPECT_TRUE(parsed.chinese());
  EXPECT_TRUE(parsed.lup());
  // Too few tokens: the caller's message; a number token that is no whole
  // number reads as 0; missing tokens keep their defaults.
  EXPECT_THROW(parseAasChainArguments(3, argv.data(), 11, "count"), RunError);
  std::string bad = "x4";
  // With the program at index 0, argv[5] is the group size, which was "7".
  argv[5] = bad.data();
  EXPECT_EQ(parseAasChainArguments(static_cast<int>(argv.size()), argv.data(), 11, "count").groupSize, 0);
  // The same three arguments that were refused above pass once the required count is 2.
  const AasChainArguments few = parseAasChainArguments(3, argv.data(), 2, "count");
  EXPECT_EQ(few.dataPath, "/data/cotton trial.pfd");
  EXPECT_EQ(few.analysedPath, "");
}

}  // namespace marl
