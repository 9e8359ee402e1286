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
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "generator_test_support.h"

using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::readFile;
using marl::test::TempDir;
using marl::test::writeFile;

using namespace marl::gen::test;

namespace {

using Clock = std::chrono::steady_clock;

const char* const kPrograms[] = {"cropgen_a", "cropgen_ad", "cropgen_adaa", "cropgen_adm", "cropgen_admp",
                                 "cropgen_amc"};
const std::string kEarlierModel = "5,1,\nearlier model file\n";
const std::string kEarlierTraits = std::string("\0\0\0\0earlier traits", 18);

// A generator started in `dir` on dir/data.pfd with the block term asked for;
// its standard input stays open until finish().
class HeldRun {
 public:
  HeldRun(const std::string& program, const TempDir& dir, rlim_t fileSizeLimit = RLIM_INFINITY) {
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> argv{modelExecProgram(program), "E", dir.file("data.pfd"), "1", "1", "4", "0"};
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      if (chdir(dir.path().c_str()) != 0) _exit(126);
      // A write past the limit then fails with EFBIG instead of ending the process.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
  }
  ~HeldRun() {
    if (pid_ > 0) kill();
    for (int fd : {in_, out_, err_})
      if (fd >= 0) close(fd);
  }

  void send(const std::string& text) { ASSERT_EQ(write(in_, text.data(), text.size()), ssize_t(text.size())); }

  // Reads the child's output until `text` is in standard output or standard
  // error; false when the child ends first or after ten seconds.
  bool awaitOutput(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (out.find(text) == std::string::npos && err.find(text) == std::string::npos) {
      if (Clock::now() > deadline || !readSome(100)) return false;
    }
    return true;
  }

  // SIGKILL; true when the child was still running.
  bool kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // Closes standard input, reads everything and returns the exit status.
  int finish() {
    close(in_);
    in_ = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (readSome(100) && Clock::now() < deadline) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string out, err;

 private:
  // Waits up to `ms` for output; false once both streams are closed.
  bool readSome(int ms) {
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    if (out_ < 0 && err_ < 0) return false;
    if (poll(fds, 2, ms) <= 0) return true;
    char buffer[4096];
    for (int k = 0; k < 2; ++k) {
      if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int& fd = k == 0 ? out_ : err_;
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0) {
        (k == 0 ? out : err).append(buffer, static_cast<size_t>(got));
      } else {
        close(fd);
        fd = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1, err_ = -1;
};

void writeEarlierOutputs(const TempDir& dir) {
  writeFile(dir.file("data.MAT"), kEarlierModel);
  writeFile(dir.file("data.DAT"), kEarlierTraits);
}

void expectEarlierOutputs(const TempDir& dir) {
  EXPECT_EQ(readFile(dir.file("data.MAT")), kEarlierModel);
  EXPECT_EQ(readFile(dir.file("data.DAT")), kEarlierTraits);
}

const char* const kTemporaries[] = {".data.MAT.part", ".data.DAT.part", ".data.pfd.part"};

void expectNoTemporary(const TempDir& dir) {
  for (const char* name : kTemporaries) EXPECT_FALSE(fileExists(dir.file(name))) << name;
}

bool awaitFiles(const TempDir& dir, std::initializer_list<const char*> names) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  for (const char* name : names)
    while (!fileExists(dir.file(name))) {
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
    HeldRun run(program, dir);
    // The generator opens the FIFO for reading; the writer's open succeeds then.
    int writer = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while ((writer = open(dir.file("data.pfd").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && Clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, data.data(), data.size() / 2), ssize_t(data.size() / 2));
    ASSERT_TRUE(awaitFiles(dir, {".data.MAT.part", ".data.DAT.part"}));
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
    HeldRun run(program, dir);
    run.send("0\n");
    ASSERT_TRUE(run.awaitOutput("Fix Effect Value (Env.): 2   ")) << run.err;
    EXPECT_TRUE(fileExists(dir.file(".data.DAT.part")));
    EXPECT_TRUE(fileExists(dir.file(".data.MAT.part")));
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
    HeldRun run(program, dir);
    run.send("y\n1\n1,3\n");
    ASSERT_TRUE(run.awaitOutput("\n Input First, Last Numbers for Male Parent.")) << run.out;
    EXPECT_TRUE(run.kill());
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    EXPECT_TRUE(fileExists(dir.file(".data.pfd.part"))) << "the killed run's temporary";
    expectEarlierOutputs(dir);

    // The next run that creates the file removes it.
    const bool commaTemplate = std::string(program) == "cropgen_admp";
    HeldRun next(program, dir);
    next.send(commaTemplate ? "y\n1\n1,3\n4,5\n1\n" : "y\n1\n1,3\n4,5\n1\n1\n" + kPriorAnswers);
    EXPECT_EQ(next.finish(), commaTemplate ? 1 : 0) << next.err;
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
      HeldRun run(program, dir);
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
    rlim_t fileSizeLimit;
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
      HeldRun run(program, dir, c.fileSizeLimit);
      EXPECT_EQ(run.finish(), 1);
      EXPECT_TRUE(endsWith(run.err, "Can't write " + dir.file(c.failedFile) + ". Quit Analysis! \n")) << run.err;
      expectEarlierOutputs(dir);
      expectNoTemporary(dir);
    }
}

TEST(ReplacedOutputs, ATemplateThatCannotBeWrittenLeavesNoDataFile) {
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    TempDir dir;
    HeldRun run(program, dir, 16);
    run.send("y\n1\n1,3\n4,5\n1\n1\n");
    EXPECT_EQ(run.finish(), 1);
    EXPECT_TRUE(endsWith(run.err, "Can't write the data file " + dir.file("data.pfd") + ".\n")) << run.err;
    EXPECT_FALSE(fileExists(dir.file("data.pfd")));
    expectNoTemporary(dir);
  }
}
