// An engine killed during its run, or stopped by a write that fails as on a
// full disk, leaves the files of the earlier complete run as they were; the
// next run removes the temporaries a killed run left.
//
// A run is killed when its standard error shows a line of a known point
// (the head, a jackknife sample); a failing write is a file size limit of the
// child process. The trial is large enough that a run goes on for a while
// after each point; one that ends before the kill lands is not counted, but
// every engine must be killed at some point with each thread count.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engines/common/chain_files.h"
#include "engines/covariance/tests/covariance_chain.h"
#include "tests/support/chain_command.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

struct EngineCase {
  const char* program;
  std::vector<const char*> preparing;  // the chain's programs before it
  bool cellJackknife;
  const char* report;                  // the report's extension
  std::vector<const char*> killPoints;  // standard error lines, early to late
};

// 4 environments x 3 blocks x 20 lines: 240 records, 20 groups of 12.
constexpr int kGenotypes = 20;
constexpr int kGroupSize = 12;

const EngineCase kEngines[] = {
    {"vcomp1C", {"cropgen_a"}, true, ".VAR", {"Y1 & Y240 =", "Jac 1 / 20", "Jac 10 / 20"}},
    {"covcomp1C", {"cropgen_a", "vcomp1C"}, true, ".COV", {"Jac 1 / 20", "Jac 10 / 20"}},
    {"vcomp1R", {"cropgen_a"}, false, ".VAR", {"File oppened for 4", "Jac for environment 2", "Trait 1 is"}},
    {"vcomp0C", {"cropgen_a"}, true, ".VAR", {"Trait 2 is", "Jac 1 / 20"}},
    {"vcomp0R", {"cropgen_a"}, false, ".VAR", {"Jac for locations 1", "Trait 1 is"}},
    {"condit0", {"cropgen_a"}, true, ".COS", {"Ul = "}},
};

const std::string kEarlierReport = "the report of an earlier complete run\n";

// Files the user keeps: everything in the folder but the run's scratch files.
std::map<std::string, std::string> keptFiles(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("MATRIX.") || name.starts_with("MATKVX.") || name == chain::kFingerprintsName) continue;
    files[name] = test::readFile(entry.path().string());
  }
  return files;
}

// A folder in which the engine's chain has run once completely; the report
// then holds the earlier run's marker text.
struct EngineFolder {
  explicit EngineFolder(const EngineCase& engine) : engine(engine) {
    test::writeFile(data, test::simulatedTrial(kGenotypes));
    args = test::agronomyArguments(data, kGroupSize);
    args.cellJackknife = engine.cellJackknife ? 1 : 0;
    for (const char* program : engine.preparing) EXPECT_EQ(run(program).exitCode, 0) << program;
    const test::ProcessResult complete = run(engine.program);
    EXPECT_EQ(complete.exitCode, 0) << complete.err;
    completeRun = withoutTimes(keptFiles(dir.path()));
    markEarlierRun();
  }

  static std::map<std::string, std::string> withoutTimes(std::map<std::string, std::string> files) {
    for (auto& [name, bytes] : files) bytes = test::withoutTimes(bytes);
    return files;
  }

  // The folder's files as those of the earlier run, its report marked.
  void markEarlierRun() {
    test::writeFile(dir.file(std::string("d") + engine.report), kEarlierReport);
    earlier = keptFiles(dir.path());
  }

  test::ProcessResult run(const std::string& program, test::ProcessOptions options = {}) const {
    options.workingDirectory = dir.path();
    // The level space ends these small runs within milliseconds of their
    // kill points; the dense path leaves the kill time to land. What a
    // killed or failed run leaves does not depend on the path.
    options.environment.push_back("MARL_DENSE=1");
    return test::runProcess(test::chainCommand(test::modelExecProgram(program), args), options);
  }

  void expectEarlierFiles(const std::string& when) const {
    const auto now = keptFiles(dir.path());
    for (const auto& [name, bytes] : earlier) {
      const auto found = now.find(name);
      ASSERT_NE(found, now.end()) << name << " is gone " << when;
      EXPECT_TRUE(found->second == bytes) << name << " changed " << when;
    }
  }

  // A kill may land after the last file was replaced: the folder then holds
  // exactly what a complete run leaves, never a mix.
  bool holdsACompleteRun() const { return withoutTimes(keptFiles(dir.path())) == completeRun; }

  const EngineCase& engine;
  test::TempDir dir;
  std::string data = dir.file("d.pfd");
  AasChainArguments args;
  std::map<std::string, std::string> earlier;
  std::map<std::string, std::string> completeRun;  // time lines blanked
};

TEST(InterruptedRun, AKilledEngineLeavesTheEarlierFiles) {
  for (const EngineCase& engine : kEngines) {
    EngineFolder folder(engine);
    for (const char* threads : {"1", "4"}) {
      int kills = 0;
      for (const char* point : engine.killPoints) {
        SCOPED_TRACE(std::string(engine.program) + " with " + threads + " threads killed at \"" + point + "\"");
        const test::ProcessResult killed = folder.run(
            engine.program, {.killWhenErrorHolds = point, .environment = {std::string("MARL_THREADS=") + threads}});
        if (killed.signal != SIGKILL) {
          ASSERT_EQ(killed.exitCode, 0) << killed.err;  // ended before the kill: a complete run
          folder.markEarlierRun();
          continue;
        }
        if (folder.holdsACompleteRun()) {  // killed after its last file was replaced
          folder.markEarlierRun();
          continue;
        }
        ++kills;
        folder.expectEarlierFiles("by the kill");
      }
      EXPECT_GT(kills, 0) << engine.program << " was never killed with " << threads << " threads";
    }
    // The next complete run replaces the report and removes what the killed runs left.
    const test::ProcessResult next = folder.run(engine.program);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(test::readFile(folder.dir.file(std::string("d") + engine.report)), kEarlierReport);
    EXPECT_EQ(test::temporariesIn(folder.dir.path()), std::vector<std::string>{});
  }
}

TEST(InterruptedRun, AWriteThatFailsLeavesTheEarlierFiles) {
  // Limits below the trait file, the estimate file and the report: the
  // failing write is in turn an early and the last one of the run.
  for (const EngineCase& engine : kEngines) {
    long reportBytes = 0;
    {
      const EngineFolder complete(engine);
      reportBytes = static_cast<long>(complete.completeRun.at(std::string("d") + engine.report).size());
    }
    for (long limit : {300L, 1000L, std::min(4000L, reportBytes - 1)}) {
      SCOPED_TRACE(std::string(engine.program) + " with files up to " + std::to_string(limit) + " bytes");
      EngineFolder folder(engine);
      const test::ProcessResult failed = folder.run(engine.program, {.fileSizeLimit = limit});
      EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
      EXPECT_EQ((failed.out + failed.err).find("Too Big"), std::string::npos) << failed.out << failed.err;
      folder.expectEarlierFiles("by the failed write");
      EXPECT_EQ(test::temporariesIn(folder.dir.path()), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace marl
