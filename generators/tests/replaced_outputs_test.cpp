// Every generator killed or failing while it writes leaves the earlier ".MAT"
// and ".DAT" as they were; the next run removes the temporaries it left.
//
// A run is held at a known point without any help from the program: reading
// a data file that is a FIFO whose writer has not finished (both temporaries
// are open then), asking for priors on standard input (the trait file is
// complete then), or asking for the sizes of a design template. Kills at
// spread times over a whole run on larger data add the points between. A
// write that fails is a file size limit of the child process (what a full
// disk does to a write, without privileges or a special file system).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "generators/tests/generator_test_support.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::ProcessOptions;
using marl::test::ProcessResult;
using marl::test::RunningProcess;
using marl::test::readFile;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPrograms[] = {"cropgen_a", "cropgen_ad", "cropgen_adaa", "cropgen_adm", "cropgen_admp",
                                 "cropgen_amc", "seedgen_adm3n", "seedgen_goge", "seedgen_diploid",
                                 "seedgen_emb3n", "seedgen_gogegm", "seedgen_gogecgm", "seedgen_triploid"};
const std::string kEarlierModel = "5,1,\nearlier model file\n";
const std::string kEarlierTraits = std::string("\0\0\0\0earlier traits", 18);

// A generator on dir/data.pfd, run in `dir`, with the block term asked for.
std::vector<std::string> generatorCommand(const std::string& program, const TempDir& dir) {
  return {modelExecProgram(program), "E", dir.file("data.pfd"), "1", "1", "4", "0"};
}

ProcessOptions inFolder(const TempDir& dir, long fileSizeLimit = 0) {
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.fileSizeLimit = fileSizeLimit;
  return options;
}

void writeEarlierOutputs(const TempDir& dir) {
  writeFile(dir.file("data.MAT"), kEarlierModel);
  writeFile(dir.file("data.DAT"), kEarlierTraits);
}

void expectEarlierOutputs(const TempDir& dir) {
  EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
  EXPECT_EQ(readFile(dir.file("data.DAT")), kEarlierTraits);
}

const char* const kOutputs[] = {"data.MAT", "data.DAT", "data.pfd"};

void expectNoTemporary(const TempDir& dir) {
  for (const char* name : kOutputs) EXPECT_FALSE(marl::test::hasTemporary(dir.path(), name)) << name;
}

// Waits until the run writes the temporaries of these outputs.
bool awaitTemporaries(const TempDir& dir, std::initializer_list<const char*> outputs) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (const char* name : outputs)
    while (!marl::test::hasTemporary(dir.path(), name)) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  return true;
}

// The files a clean run gives for the data, from a folder of its own.
GeneratorRun cleanRun(const std::string& program, const std::string& data) {
  TempDir dir;
  return runGenerator(program, dir, data, {"1", "1", "4", "0"});
}

// Runs the program to its end on the data and checks the new outputs and
// that no temporary is left.
void expectNextRunCleansUp(const std::string& program, const TempDir& dir, const std::string& data) {
  std::remove(dir.file("data.pfd").c_str());
  const GeneratorRun next = runGenerator(program, dir, data, {"1", "1", "4", "0"});
  const GeneratorRun clean = cleanRun(program, data);
  EXPECT_EQ(next.result.exitCode, 0) << next.result.err;
  EXPECT_EQ(next.model, clean.model);
  EXPECT_EQ(next.traits, clean.traits);
  expectNoTemporary(dir);
}

// Priors for any of these models: a fixed effect and enough variances.
const std::string kPriorAnswers = "0 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n";

}  // namespace

TEST(ReplacedOutputs, KilledWhileReadingItsData) {
  const std::string data = fixture("codes_0_1_2.txt");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeEarlierOutputs(dir);
    ASSERT_EQ(mkfifo(dir.file("data.pfd").c_str(), 0600), 0);
    RunningProcess run(generatorCommand(program, dir), inFolder(dir));
    // The generator opens the FIFO for reading; the writer's open succeeds then.
    int writer = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((writer = open(dir.file("data.pfd").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, data.data(), data.size() / 2), ssize_t(data.size() / 2));
    ASSERT_TRUE(awaitTemporaries(dir, {"data.MAT", "data.DAT"}));
    EXPECT_TRUE(run.kill());
    close(writer);
    expectEarlierOutputs(dir);
    expectNextRunCleansUp(program, dir, data);
  }
}

TEST(ReplacedOutputs, KilledWhileAskingForPriorsWithTheTraitFileWritten) {
  const std::string designOnly = fixture("design_only.txt");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeEarlierOutputs(dir);
    writeFile(dir.file("data.pfd"), designOnly);
    RunningProcess run(generatorCommand(program, dir), inFolder(dir));
    ASSERT_TRUE(run.send("0\n"));
    ASSERT_TRUE(run.awaitOutput("Fix Effect Value (Env.): 2   ")) << run.err();
    EXPECT_TRUE(marl::test::hasTemporary(dir.path(), "data.DAT"));
    EXPECT_TRUE(marl::test::hasTemporary(dir.path(), "data.MAT"));
    EXPECT_TRUE(run.kill());
    expectEarlierOutputs(dir);
    expectNextRunCleansUp(program, dir, fixture("codes_0_1_2.txt"));
  }
}

TEST(ReplacedOutputs, KilledInTheCreateDialogue) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    writeEarlierOutputs(dir);
    RunningProcess run(generatorCommand(program, dir), inFolder(dir));
    ASSERT_TRUE(run.send("y\n1\n1,3\n"));
    ASSERT_TRUE(run.awaitOutput("\n Input First, Last Numbers for Male Parent.")) << run.out();
    EXPECT_TRUE(run.kill());
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    EXPECT_TRUE(marl::test::hasTemporary(dir.path(), "data.pfd")) << "the killed run's temporary";
    expectEarlierOutputs(dir);

    // The next run that creates the file removes it.
    const bool commaTemplate = std::string(program) == "cropgen_admp";
    RunningProcess next(generatorCommand(program, dir), inFolder(dir));
    ASSERT_TRUE(next.send(commaTemplate ? "y\n1\n1,3\n4,5\n1\n" : "y\n1\n1,3\n4,5\n1\n1\n" + kPriorAnswers));
    const ProcessResult created = next.finish();
    EXPECT_EQ(created.exitCode, commaTemplate ? 1 : 0) << created.err;
    EXPECT_TRUE(fileExists(dir.file("data.pfd")));
    expectNoTemporary(dir);
    if (commaTemplate) expectEarlierOutputs(dir);
  }
}

TEST(ReplacedOutputs, KilledAtSpreadTimesOfAWholeRun) {
  // Two environments of 3000 records: 3 parents, the codes every model has.
  std::string data = "Env Female Male Gen Blk Y1 Y2\n";
  for (int e = 1; e <= 2; ++e)
    for (int r = 0; r < 3000; ++r) {
      const int female = 1 + r % 3, male = 1 + (r / 3) % 3;
      const int code = female == male ? 0 : 1 + (r / 9) % 2;
      data += std::to_string(e) + " " + std::to_string(female) + " " + std::to_string(male) + " " +
              std::to_string(code) + " " + std::to_string(1 + r % 2) + " " + std::to_string(r % 17) + ".5 " +
              std::to_string(r % 23) + ".25\n";
    }
  // The last kills fall at the end of a run or after it.
  constexpr int kKills = 10;
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const auto start = Clock::now();
    const GeneratorRun clean = cleanRun(program, data);
    ASSERT_EQ(clean.result.exitCode, 0) << clean.result.err;
    const auto whole = Clock::now() - start;
    TempDir dir;
    writeFile(dir.file("data.pfd"), data);
    writeEarlierOutputs(dir);
    for (int k = 0; k < kKills; ++k) {
      RunningProcess run(generatorCommand(program, dir), inFolder(dir));
      std::this_thread::sleep_for(whole * k / (kKills - 2));
      run.kill();
      // Each output is the earlier file or the complete new one, never a part.
      const std::string model = readFile(dir.file("data.MAT")), traits = readFile(dir.file("data.DAT"));
      EXPECT_TRUE(model == kEarlierModel || model == clean.model) << "kill " << k;
      EXPECT_TRUE(traits == kEarlierTraits || traits == clean.traits) << "kill " << k;
      writeEarlierOutputs(dir);
    }
    expectNextRunCleansUp(program, dir, data);
  }
}

TEST(ReplacedOutputs, AWriteThatFailsLeavesTheEarlierFiles) {
  const std::string data = fixture("worked_example.txt");  // a 16-byte trait file, a longer model file
  struct FailureCase {
    const char* name;
    long fileSizeLimit;
    const char* failedFile;
  };
  const FailureCase cases[] = {
      {"trait file", 8, "data.DAT"},
      {"model file", 32, "data.MAT"},
  };
  for (const char* program : kPrograms)
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.name);
      TempDir dir;
      writeEarlierOutputs(dir);
      writeFile(dir.file("data.pfd"), data);
      RunningProcess run(generatorCommand(program, dir), inFolder(dir, c.fileSizeLimit));
      const ProcessResult r = run.finish();
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_TRUE(endsWith(r.err, "Can't write " + dir.file(c.failedFile) + ". Quit Analysis! \n")) << r.err;
      expectEarlierOutputs(dir);
      expectNoTemporary(dir);
    }
}

TEST(ReplacedOutputs, ATemplateThatCannotBeWrittenLeavesNoDataFile) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    RunningProcess run(generatorCommand(program, dir), inFolder(dir, 16));
    ASSERT_TRUE(run.send("y\n1\n1,3\n4,5\n1\n1\n"));
    const ProcessResult r = run.finish();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(endsWith(r.err, "Can't write the data file " + dir.file("data.pfd") + ".\n")) << r.err;
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    expectNoTemporary(dir);
  }
}

TEST(ReplacedOutputs, QtlKeepsItsEarlierTableAndModel) {
  const std::string data = fixture("qtl_env_block.txt");
  const std::string earlierTable = "Line\tY\tEnd\t\nearlier table\n";
  auto command = [](const TempDir& dir) {
    return std::vector<std::string>{modelExecProgram("qtl"), "E", dir.file("data.pfd"), "1", "1", "1"};
  };
  auto writeEarlier = [&](const TempDir& dir) {
    writeFile(dir.file("data.MAT"), kEarlierModel);
    writeFile(dir.file("data.QTL"), earlierTable);
  };
  auto expectEarlier = [&](const TempDir& dir) {
    EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
    EXPECT_EQ(readFile(dir.file("data.QTL")), earlierTable);
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
    EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.QTL"));
  };
  // The table is written first and is the shorter file: a limit just above
  // its size fails the model file.
  const long tableSize = static_cast<long>(fixture("qtl_env_block.QTL").size());
  for (const auto& [limit, failed] : {std::pair(tableSize / 2, "data.QTL"), std::pair(tableSize + 1, "data.MAT")}) {
    SCOPED_TRACE(failed);
    TempDir dir;
    writeEarlier(dir);
    writeFile(dir.file("data.pfd"), data);
    RunningProcess run(command(dir), inFolder(dir, limit));
    const ProcessResult r = run.finish();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Can't write " + dir.file(failed) + ". Quit Analysis! \n");
    expectEarlier(dir);
  }

  // Killed while both temporaries are open; the next run removes them.
  TempDir dir;
  writeEarlier(dir);
  ASSERT_EQ(mkfifo(dir.file("data.pfd").c_str(), 0600), 0);
  RunningProcess run(command(dir), inFolder(dir));
  int writer = -1;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while ((writer = open(dir.file("data.pfd").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(awaitTemporaries(dir, {"data.QTL", "data.MAT"}));
  EXPECT_TRUE(run.kill());
  close(writer);
  EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
  EXPECT_EQ(readFile(dir.file("data.QTL")), earlierTable);
  std::remove(dir.file("data.pfd").c_str());
  writeFile(dir.file("data.pfd"), data);
  const ProcessResult next = RunningProcess(command(dir), inFolder(dir)).finish();
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(readFile(dir.file("data.MAT")), fixture("qtl_env_block.MAT"));
  EXPECT_EQ(readFile(dir.file("data.QTL")), fixture("qtl_env_block.QTL"));
  EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.MAT"));
  EXPECT_FALSE(marl::test::hasTemporary(dir.path(), "data.QTL"));
}

TEST(ReplacedOutputs, AFailedAllocationEndsWithTheTrailerAndLeavesTheEarlierFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
  // 300000 records: their tokens alone take more than the 48 MB the run may map.
  std::string data = "Env Female Male Gen Blk Y\n";
  for (int r = 0; r < 300000; ++r) data += "1 1 2 1 1 " + std::to_string(r % 97) + ".5\n";
  TempDir dir;
  writeEarlierOutputs(dir);
  writeFile(dir.file("data.pfd"), data);
  ProcessOptions options = inFolder(dir);
  options.addressSpaceLimit = 48L << 20;
  const ProcessResult r = marl::test::runProcess(generatorCommand("cropgen_ad", dir), options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "\n File has been oppened ! \nNot enough memory for this model.\n"
                   "\n You Data Is Too Big for Runing in DOS System.\n"
                   "\n You Should Analyze the Data in Win32 or UNIX System.\n...Now Exiting to System...\n");
  expectEarlierOutputs(dir);
  expectNoTemporary(dir);
}
