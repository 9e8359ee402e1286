// The engines' files and console lines are the same whatever the number of
// threads: each engine runs once with MARL_THREADS=1 and again with several
// threads in the same folder, and everything it leaves is compared.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engines/covariance/tests/covariance_chain.h"
#include "tests/support/chain_command.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

struct Outputs {
  std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  std::string out, err;
};

// Every file of the folders, by folder and name.
void collect(const std::vector<std::string>& folders, Outputs& outputs) {
  for (const std::string& folder : folders)
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.is_regular_file())
        outputs.files.push_back({entry.path().string(), test::withoutTimes(test::readFile(entry.path().string()))});
  std::sort(outputs.files.begin(), outputs.files.end());
}

// Runs the chain's programs in `folder` (the working folder) with the thread
// count, and keeps every file the folder and the data's folder then hold.
Outputs runChain(const std::vector<std::string>& programs, const AasChainArguments& args, const std::string& folder,
                 const std::string& threads) {
  Outputs outputs;
  for (const std::string& program : programs) {
    const test::ProcessResult r = test::runProcess(
        test::chainCommand(test::modelExecProgram(program), args),
        {.workingDirectory = folder, .input = {}, .timeoutSeconds = 900, .environment = {"MARL_THREADS=" + threads}});
    EXPECT_EQ(r.exitCode, 0) << program << " with " << threads << " threads: " << r.err;
    outputs.out += r.out;
    outputs.err += test::withoutTimes(r.err);
  }
  const std::string dataFolder = std::filesystem::path(args.analysedPath).parent_path().string();
  collect(dataFolder == folder ? std::vector<std::string>{folder} : std::vector<std::string>{folder, dataFolder}, outputs);
  return outputs;
}

// The chain's outputs with one thread and with several are the same; the
// files the programs write are compared (the data and the files listed in
// `inputs` are kept between runs, everything else is removed).
void expectSameOutputs(const std::vector<std::string>& programs, const AasChainArguments& args,
                       const std::string& folder, const std::vector<std::string>& inputs = {},
                       const std::vector<std::string>& threadCounts = {"3", "16"}) {
  const std::string dataFolder = std::filesystem::path(args.analysedPath).parent_path().string();
  auto clean = [&] {
    for (const std::string& f : {folder, dataFolder})
      for (const auto& entry : std::filesystem::directory_iterator(f)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path != args.analysedPath && path != args.dataPath &&
            std::find(inputs.begin(), inputs.end(), entry.path().filename().string()) == inputs.end())
          std::filesystem::remove(entry.path());
      }
  };
  clean();
  const Outputs one = runChain(programs, args, folder, "1");
  ASSERT_GE(one.files.size(), programs.size()) << "the chain wrote nothing";
  for (const std::string& threads : threadCounts) {
    clean();
    const Outputs many = runChain(programs, args, folder, threads);
    EXPECT_EQ(many.out, one.out) << threads << " threads";
    EXPECT_EQ(many.err, one.err) << threads << " threads";
    ASSERT_EQ(many.files.size(), one.files.size()) << threads << " threads";
    for (std::size_t i = 0; i < one.files.size(); ++i) {
      EXPECT_EQ(many.files[i].first, one.files[i].first);
      EXPECT_TRUE(many.files[i].second == one.files[i].second) << one.files[i].first << " differs with " << threads << " threads";
    }
  }
}

}  // namespace

TEST(Threads, CellEnginesGiveTheSameFilesOnTheFixtures) {
  test::TempDir dir;
  const std::string data = dir.file("ad.pfd");
  test::writeFile(data, test::readFile(std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/ad_two_env.pfd"));
  const std::string exec = dir.file("exec");
  std::filesystem::create_directory(exec);
  expectSameOutputs({"cropgen_ad", "vcomp1C", "covcomp1C", "contrib1C"}, test::agronomyArguments(data, 4), exec);
}

TEST(Threads, BlockEnginesGiveTheSameFilesOnTheFixture) {
  test::TempDir dir;
  const std::string data = dir.file("ad.pfd");
  test::writeFile(data, test::readFile(std::string(MARL_SOURCE_DIR) + "/engines/variance/tests/data/ad_two_env.pfd"));
  const std::string exec = dir.file("exec");
  std::filesystem::create_directory(exec);
  AasChainArguments args = test::agronomyArguments(data, 4);
  args.cellJackknife = 0;
  expectSameOutputs({"cropgen_ad", "vcomp1R", "covcomp1R"}, args, exec);
}

TEST(Threads, Covcomp0CGivesTheSameFiles) {
  // The seed chain of the covcomp0C tests: its model and estimate files stay.
  const test::CovarianceChain chain(test::oneEnvironment(), 4, test::seedModel(), {{1, 3}, {2, 4}});
  chain.writeEstimateFile(familyName(ProgramFamily::Minque01));
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(chain.dir.path()))
    inputs.push_back(entry.path().filename().string());
  AasChainArguments args = test::agronomyArguments(chain.data, 4);
  args.seedMaternalCov = 1;
  expectSameOutputs({"covcomp0C"}, args, chain.dir.path(), inputs);
}

TEST(Threads, SeedagrocovGivesTheSameFiles) {
  // The seed chain of the covcomp0C tests, two seed and one agronomy trait.
  const test::CovarianceChain chain(test::oneEnvironment(), 4, test::seedModel());
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(chain.dir.path()))
    inputs.push_back(entry.path().filename().string());
  AasChainArguments args = test::agronomyArguments(chain.data, 4);
  args.seedTraits = 2;
  expectSameOutputs({"seedagrocov"}, args, chain.dir.path(), inputs);
}

TEST(Threads, Contrib0CGivesTheSameFiles) {
  // The seed chain of the covcomp0C tests: the conditional traits' stand-ins
  // and their model stay; all six kept scratch files are compared.
  const test::CovarianceChain chain(test::oneEnvironment(), 4, test::seedModel());
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(chain.dir.path()))
    inputs.push_back(entry.path().filename().string());
  expectSameOutputs({"contrib0C"}, test::agronomyArguments(chain.data, 4), chain.dir.path(), inputs);
}

#ifdef NDEBUG  // optimised builds only: a real trial size
TEST(Threads, ATrialOf1200RecordsGivesTheSameFiles) {
  test::TempDir dir;
  const std::string data = dir.file("trial.pfd");
  test::writeFile(data, test::simulatedTrial(100));
  const std::string exec = dir.file("exec");
  std::filesystem::create_directory(exec);
  expectSameOutputs({"cropgen_a", "vcomp1C", "covcomp1C"}, test::agronomyArguments(data, 60), exec, {}, {"5", "16"});
  AasChainArguments blocks = test::agronomyArguments(data, 60);
  blocks.cellJackknife = 0;
  expectSameOutputs({"cropgen_a", "vcomp1R"}, blocks, exec, {}, {"16"});
}

// Under a process limit on address space each level-space thread needs
// room for the BLAS library's work buffer: with room for a few the run takes
// fewer threads and leaves the same files; with room for none it stops with
// a message, and the dense path (which needs no such buffer) still runs.
TEST(Threads, UnderAnAddressSpaceLimitTheLevelSpaceTakesFewerThreadsOrStops) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer reserves more address space than the limits leave";
#endif
  test::TempDir dir;
  const std::string data = dir.file("trial.pfd");
  test::writeFile(data, test::simulatedTrial(100));
  const AasChainArguments args = test::agronomyArguments(data, 60);
  const auto run = [&](const char* program, long limit, std::vector<std::string> environment) {
    environment.push_back("OPENBLAS_NUM_THREADS=1");
    return test::runProcess(test::chainCommand(test::modelExecProgram(program), args),
                            {.workingDirectory = dir.path(), .input = {}, .timeoutSeconds = 300,
                             .environment = environment, .addressSpaceLimit = limit});
  };
  ASSERT_EQ(run("cropgen_a", 0, {}).exitCode, 0);
  const std::string report = dir.file("trial.VAR");
  ASSERT_EQ(run("vcomp1C", 0, {"MARL_THREADS=16"}).exitCode, 0);
  const std::string unlimited = test::withoutTimes(test::readFile(report));
  std::filesystem::remove(report);
  const test::ProcessResult limited = run("vcomp1C", 1600L << 20, {"MARL_THREADS=16"});
  ASSERT_EQ(limited.exitCode, 0) << limited.err;
  EXPECT_EQ(test::withoutTimes(test::readFile(report)), unlimited);
  const test::ProcessResult none = run("vcomp1C", 240L << 20, {"MARL_THREADS=16"});
  EXPECT_EQ(none.signal, 0);
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE((none.out + none.err).find("MARL_DENSE=1"), std::string::npos) << none.out << none.err;
  const test::ProcessResult dense = run("vcomp1C", 240L << 20, {"MARL_THREADS=16", "MARL_DENSE=1"});
  EXPECT_EQ(dense.exitCode, 0) << dense.err;
}

TEST(Memory, ARunOfTheBundledExampleStaysSmall) {
  test::TempDir dir;
  const std::string data = dir.file("diallel.pfd");
  test::writeFile(data, test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/diallel.txt"));
  for (const char* program : {"cropgen_ad", "vcomp1C", "covcomp1C"}) {
    const test::ProcessResult r = test::runProcess(test::chainCommand(test::modelExecProgram(program), test::agronomyArguments(data, 4)),
                                                   {.workingDirectory = dir.path(), .input = {}});
    ASSERT_EQ(r.exitCode, 0) << program << ": " << r.err;
    EXPECT_LT(r.peakResidentKb, 50 * 1024) << program;
  }
}
#endif

}  // namespace marl
