// The fault table: what a careless or hostile user does to the console
// programs, each case run on every program of the families it concerns
// (fault_table.h lists them):
//   chain files of another run, records shifted between lines, a missing
//   value, a token of a megabyte, two runs in one working folder, one data
//   file analysed from two folders at once, a file-size limit, an
//   address-space limit, an output named as an input, hostile counts in a
//   model file or an argument, and values too large for single precision.
// Each program either gives its own sound result or stops with a message
// (exit status 1, no signal) and leaves the earlier files as they were.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "engines/common/chain_files.h"
#include "run_support/folder_lock.h"
#include "run_support/run_paths.h"
#include "tests/faults/fault_table.h"

namespace marl::faults {
namespace {

using test::ProcessOptions;
using test::ProcessResult;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than any limit leaves
#else
constexpr bool kSanitized = false;
#endif

std::string example(const Program& p) {
  return test::readFile(std::string(MARL_SOURCE_DIR) + "/examples/" + p.exampleName());
}

// The lines of a text, line ends dropped.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> tokensOf(const std::string& line) {
  std::vector<std::string> tokens;
  std::istringstream in(line);
  for (std::string token; in >> token;) tokens.push_back(token);
  return tokens;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string joinedTokens(const std::vector<std::string>& tokens) {
  std::string line;
  for (const std::string& token : tokens) line += (line.empty() ? "" : " ") + token;
  return line;
}

// The last value of line `n` (1-based) moved to the start of the next line.
std::string valueMovedToNextLine(const std::string& text, std::size_t n) {
  std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> here = tokensOf(lines[n - 1]);
  const std::string moved = here.back();
  here.pop_back();
  lines[n - 1] = joinedTokens(here);
  lines[n] = moved + " " + lines[n];
  return joined(lines);
}

// Line `n` without its last value.
std::string valueMissing(const std::string& text, std::size_t n) {
  std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> here = tokensOf(lines[n - 1]);
  here.pop_back();
  lines[n - 1] = joinedTokens(here);
  return joined(lines);
}

// Value `column` (1-based) of line `n` replaced.
std::string valueReplaced(const std::string& text, std::size_t n, std::size_t column, const std::string& value) {
  std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> here = tokensOf(lines[n - 1]);
  here[column - 1] = value;
  lines[n - 1] = joinedTokens(here);
  return joined(lines);
}

// Another data set of the same shape: the records of every block in reverse
// order, every value half as large again.
std::string otherDataSet(const std::string& text, const Family& family) {
  const std::vector<std::string> lines = linesOf(text);
  std::vector<std::string> out{lines[0]};
  std::vector<std::string> block;
  std::string blockKey;
  const auto flush = [&] {
    out.insert(out.end(), block.rbegin(), block.rend());
    block.clear();
  };
  for (std::size_t n = 1; n < lines.size(); ++n) {
    std::vector<std::string> tokens = tokensOf(lines[n]);
    if (tokens.empty()) continue;
    std::string key;
    for (const int c : family.blockColumns) key += tokens[static_cast<std::size_t>(c - 1)] + " ";
    if (key != blockKey) flush();
    blockKey = key;
    for (std::size_t c = static_cast<std::size_t>(family.designColumns); c < tokens.size(); ++c)
      if (tokens[c] != "." && tokens[c] != ";") tokens[c] = std::to_string(1.5 * std::stod(tokens[c]));
    block.push_back(joinedTokens(tokens));
  }
  flush();
  return joined(out);
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A program that stops: exit status 1 with a message, no signal, no
// temporary left.
void expectStop(const ProcessResult& r, const std::string& folder) {
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_FALSE((r.out + r.err).empty());
  EXPECT_EQ(test::temporariesIn(folder), std::vector<std::string>{});
}

class FaultTable : public testing::TestWithParam<std::string> {
 protected:
  const Program& p() const { return program(GetParam()); }
};

std::string nameOf(const testing::TestParamInfo<std::string>& info) { return info.param; }

#define FAULT_CASES(Case, selection) \
  INSTANTIATE_TEST_SUITE_P(Programs, Case, testing::ValuesIn(programsWhere(selection)), nameOf)

// ---- chain files of another run ----

// In one working folder, the chain of a data set, then another data set of
// the same shape: a program that takes the scratch files the first chain
// left prepares them anew (and gives the same report as in a folder of its
// own) or stops with a message that names the file and the run it belongs to.
class ChainFilesOfAnotherRun : public FaultTable {};

TEST_P(ChainFilesOfAnotherRun, GiveTheirOwnNumbersOrStop) {
  const Program& program = p();
  const std::string first = example(program);
  const std::string second = otherDataSet(first, *program.family);
  ASSERT_NE(first, second);
  Bench bench(program);
  bench.writeData(first);
  ASSERT_TRUE(bench.prepare());
  ASSERT_EQ(bench.run(program.writer).exitCode, 0);
  const std::vector<std::pair<std::string, std::string>> earlier = folderFiles(bench.folder(), false);

  bench.writeData(second);
  ASSERT_EQ(bench.run(program.family->generator).exitCode, 0);
  const ProcessResult r = bench.runProgram();
  if (program.preparesAnew) {
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Bench own(program);
    own.writeData(second);
    ASSERT_EQ(own.run(program.family->generator).exitCode, 0);
    ASSERT_EQ(own.runProgram().exitCode, 0);
    EXPECT_EQ(comparable(test::readFile(bench.report()), bench.folder()),
              comparable(test::readFile(own.report()), own.folder()))
        << "the report on the second data set differs from the one of a folder of its own";
  } else {
    expectStop(r, bench.folder());
    EXPECT_TRUE(holds(r.err, " was written for another ")) << r.err;
    EXPECT_TRUE(holds(r.err, std::string("(by ") + program.writer + " on " + bench.data() + ")")) << r.err;
    EXPECT_TRUE(holds(r.err, std::string("run ") + program.writer + " on this data first")) << r.err;
    EXPECT_FALSE(test::fileExists(bench.report()));
  }
}

FAULT_CASES(ChainFilesOfAnotherRun, [](const Program& p) { return !p.writer.empty(); });

// ---- records, values and tokens of the data ----

// A value moved from one line to the next, a value missing, a token of a
// megabyte: the program stops with a message that names the file it read
// and the line (with both counts), and shows no more than a piece of the
// token; its earlier files stay as they were.
class DataLines : public FaultTable {
 public:
  struct Fault {
    const char* what;
    std::string (*apply)(const std::string& text, std::size_t designColumns);
    std::vector<std::string> (*expected)(const std::string& text, std::size_t designColumns);
    bool namesTheFile = true;  // the generators' record messages name the record and column alone
  };

 protected:
  void expectRefused(const Fault& fault) {
    const Program& program = p();
    SCOPED_TRACE(fault.what);
    Bench bench(program);
    bench.writeData(example(program));
    ASSERT_TRUE(bench.prepare());
    const std::string read = bench.beside(program.reads);
    const std::string text = test::readFile(read);
    const std::size_t design = static_cast<std::size_t>(program.family->designColumns);
    test::writeFile(read, fault.apply(text, design));
    const auto earlier = folderFiles(bench.folder(), false);
    const ProcessResult r = bench.runProgram();
    expectStop(r, bench.folder());
    if (fault.namesTheFile) {
      EXPECT_TRUE(holds(r.err + r.out, read)) << "the message names " << read << ": " << r.err;
    }
    for (const std::string& part : fault.expected(text, design)) EXPECT_TRUE(holds(r.err + r.out, part)) << part << ": " << r.err;
    EXPECT_LT((r.err + r.out).size(), 2000u);
    EXPECT_EQ(folderFiles(bench.folder(), false), earlier) << "a file changed";
  }
};

// The columns of a file: the titles of its first line.
std::size_t columns(const std::string& text) { return tokensOf(linesOf(text)[0]).size(); }

// The line's counts as a message gives them: one value fewer than columns.
std::vector<std::string> oneValueShort(const std::string& text, const char* line) {
  return {line, std::to_string(columns(text) - 1) + " values", std::to_string(columns(text)) + " columns"};
}

const DataLines::Fault kDataFaults[] = {
    {"a value of line 6 moved to line 7", [](const std::string& text, std::size_t) { return valueMovedToNextLine(text, 6); },
     [](const std::string& text, std::size_t) { return oneValueShort(text, "ine 6 "); }},
    {"the last value of record 3 missing", [](const std::string& text, std::size_t) { return valueMissing(text, 4); },
     [](const std::string& text, std::size_t) { return oneValueShort(text, "ine 4 "); }},
    {"a trait value of a megabyte",
     [](const std::string& text, std::size_t design) {
       return valueReplaced(text, 3, design + 1, std::string(1 << 20, '7') + "x");
     },
     [](const std::string&, std::size_t) { return std::vector<std::string>{"777777777..."}; }, false},
};

TEST_P(DataLines, AreRefusedNamingTheLine) {
  for (const Fault& fault : kDataFaults) expectRefused(fault);
}

FAULT_CASES(DataLines, [](const Program& p) { return p.reads != nullptr; });

// ---- two runs in one working folder ----

// While another analysis holds the working folder, an engine stops at once
// with the folder's message and touches no file.
class FolderLock : public FaultTable {};

TEST_P(FolderLock, ASecondRunStopsAtOnce) {
  Bench bench(p());
  bench.writeData(example(p()));
  ASSERT_TRUE(bench.prepare());
  const int lock = ::open(bench.file(kFolderLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  const auto earlier = folderFiles(bench.folder());
  const ProcessResult r = bench.runProgram();
  ::close(lock);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  const std::size_t message = r.err.find("Another");
  ASSERT_NE(message, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(message),
            "Another analysis is running in this folder (" + bench.folder() + "); wait for it to end.\n");
  EXPECT_EQ(folderFiles(bench.folder()), earlier);
}

FAULT_CASES(FolderLock, [](const Program& p) { return !p.isGenerator(); });

// Two runs of vcomp1R on two data sets started together in one working
// folder, again and again: each ends with the report of its own data or
// stops with the folder's message.
TEST(TwoRunsAtOnce, EachGivesItsOwnReportOrWaits) {
  const Program& program = faults::program("vcomp1R");
  test::TempDir work;
  Bench a(program), b(program);
  a.writeData(example(program));
  b.writeData(otherDataSet(example(program), *program.family));
  std::map<const Bench*, std::string> own;
  for (const Bench* bench : {&a, &b}) {
    ASSERT_EQ(bench->run(program.family->generator).exitCode, 0);
    ASSERT_EQ(bench->runProgram().exitCode, 0);
    own[bench] = comparable(test::readFile(bench->report()), bench->folder());
  }
  int waited = 0;
  for (int trial = 0; trial < 12; ++trial) {
    test::RunningProcess first(command(program, a.data()), {.workingDirectory = work.path()});
    if (trial % 3) std::this_thread::sleep_for(std::chrono::milliseconds(trial % 3 * 2));
    test::RunningProcess second(command(program, b.data()), {.workingDirectory = work.path()});
    for (auto [run, bench] : {std::pair{&first, &a}, std::pair{&second, &b}}) {
      const ProcessResult r = run->finish();
      ASSERT_EQ(r.signal, 0);
      if (r.exitCode == 0) {
        EXPECT_EQ(comparable(test::readFile(bench->report()), bench->folder()), own[bench]) << "trial " << trial;
      } else {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(holds(r.err, "Another analysis is running in this folder")) << r.err;
        ++waited;
      }
    }
  }
  EXPECT_LT(waited, 24) << "no run ever ended";
}

// ---- one data file analysed from two working folders ----

// Two runs of an engine on one data file from two working folders, each held
// as soon as its report's temporary appears; whichever ends, the report is
// a complete one, never the other run's half-written file.
class TwoFoldersOneData : public FaultTable {};

// Starts the program and holds it (SIGSTOP) as soon as a new temporary of
// `reportName` appears in `folder`.
std::unique_ptr<test::RunningProcess> startAndHold(const Program& program, const Bench& bench,
                                                    const std::string& workFolder, const std::string& reportName) {
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  inotify_add_watch(watch, bench.folder().c_str(), IN_CREATE | IN_MOVED_TO);
  auto run = std::make_unique<test::RunningProcess>(command(program, bench.data()),
                                                    ProcessOptions{.workingDirectory = workFolder});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool held = false;
  alignas(inotify_event) char buffer[4096];
  while (!held && std::chrono::steady_clock::now() < deadline) {
    const ssize_t got = read(watch, buffer, sizeof buffer);
    if (got <= 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      continue;
    }
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len ? event->name : "";
      if (name.starts_with("." + reportName + ".") && name.ends_with(".part")) held = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  if (held) run->signal(SIGSTOP);
  close(watch);
  return run;
}

TEST_P(TwoFoldersOneData, TheLastCompleteRunWins) {
  const Program& program = p();
  Bench bench(program);
  bench.writeData(example(program));
  // Working folders for a complete run and for the two runs at once.
  test::TempDir folders[3];
  ASSERT_EQ(bench.run(program.family->generator).exitCode, 0);
  for (const test::TempDir& folder : folders)
    for (const std::string& before : program.before)
      ASSERT_EQ(bench.run(before, {.workingDirectory = folder.path()}).exitCode, 0);
  ASSERT_EQ(bench.runProgram({.workingDirectory = folders[2].path()}).exitCode, 0);
  const std::string complete = comparable(test::readFile(bench.report()), bench.folder());
  const std::string reportName = std::filesystem::path(bench.report()).filename().string();
  auto first = startAndHold(program, bench, folders[0].path(), reportName);
  auto second = startAndHold(program, bench, folders[1].path(), reportName);
  for (auto* run : {first.get(), second.get()}) {
    run->signal(SIGCONT);
    if (!program.input.empty()) run->send(program.input);
    const ProcessResult r = run->finish();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(comparable(test::readFile(bench.report()), bench.folder()), complete)
        << "the report after a run that said it stored its results";
  }
  EXPECT_EQ(test::temporariesIn(bench.folder()), std::vector<std::string>{});
}

FAULT_CASES(TwoFoldersOneData, [](const Program& p) { return !p.isGenerator(); });

// ---- process limits ----

// A file-size limit (a full disk) from a shell that leaves SIGXFSZ at its
// default: a program stops with a message and leaves the earlier files.
class FileSizeLimit : public FaultTable {};

TEST_P(FileSizeLimit, AWriteThatFailsEndsWithAMessage) {
  const Program& program = p();
  Bench bench(program);
  bench.writeData(example(program));
  ASSERT_TRUE(bench.prepare());
  const std::vector<std::string> kept =
      program.isGenerator() ? std::vector<std::string>{bench.beside(".MAT"), bench.beside(".DAT")}
                            : std::vector<std::string>{bench.report()};
  for (const std::string& file : kept) test::writeFile(file, "an earlier file\n");
  const ProcessResult r = bench.runProgram({.fileSizeLimit = 100, .fileSizeSignalIgnored = false});
  expectStop(r, bench.folder());
  for (const std::string& file : kept) EXPECT_EQ(test::readFile(file), "an earlier file\n") << file;
}

FAULT_CASES(FileSizeLimit, [](const Program&) { return true; });

// An address-space limit with every core asked for: an engine runs with the
// threads and memory the limit leaves and gives the report of an unlimited
// run, or stops with a message; never a crash. The machine's BLAS library
// starts a thread pool of its own when it is loaded, before any of the
// program's code: it is kept to one thread.
class AddressSpaceLimit : public FaultTable {};

TEST_P(AddressSpaceLimit, FewerThreadsOrAMessage) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
  const Program& program = p();
  Bench bench(program);
  bench.writeData(example(program));
  ASSERT_TRUE(bench.prepare());
  const ProcessResult unlimited = bench.runProgram();
  ASSERT_EQ(unlimited.exitCode, 0) << unlimited.err;
  const std::string complete = comparable(test::readFile(bench.report()), bench.folder());
  // Below about 40 MB the loader cannot even map the libraries.
  for (const long megabytes : {60L, 90L, 120L, 240L}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    ASSERT_TRUE(bench.prepare());  // the chain files the program takes
    const ProcessResult r = bench.runProgram({.environment = {"MARL_THREADS=16", "OPENBLAS_NUM_THREADS=1"},
                                              .addressSpaceLimit = megabytes << 20});
    EXPECT_EQ(r.signal, 0) << r.err;
    if (r.exitCode == 0) {
      EXPECT_EQ(comparable(test::readFile(bench.report()), bench.folder()), complete);
    } else {
      expectStop(r, bench.folder());
      EXPECT_EQ(comparable(test::readFile(bench.report()), bench.folder()), complete) << "the earlier report";
    }
  }
}

FAULT_CASES(AddressSpaceLimit, [](const Program& p) { return !p.isGenerator(); });

// ---- an output named as an input ----

// A data file named as the program's output (a generator's model file, an
// engine's report; the log where no report can be): the program stops
// before it writes, naming both, and the data stay.
class OutputOverInput : public FaultTable {};

TEST_P(OutputOverInput, StopsNamingBoth) {
  const Program& program = p();
  const std::string report = program.report;
  const bool byLog = program.logIsAnOutput;
  Bench bench(program, byLog ? "d.pfd" : "d" + report.substr(report.size() - 4));
  bench.writeData(example(program));
  ASSERT_TRUE(bench.prepare());
  const std::string input = byLog ? bench.beside(program.analysed) : bench.data();
  const std::string text = test::readFile(input);
  const ProcessResult r = byLog ? bench.run(program.name, {}, 1, input) : bench.runProgram();
  expectStop(r, bench.folder());
  EXPECT_TRUE(holds(r.err + r.out, "over its input " + input)) << r.err;
  EXPECT_EQ(test::readFile(input), text) << "the data file is overwritten";
}

FAULT_CASES(OutputOverInput, [](const Program&) { return true; });

// ---- hostile numbers ----

// A condition step of 2147483647: the conditional engines end in moments,
// small, with a result or a message.
class ConditionStep : public FaultTable {};

TEST_P(ConditionStep, TheLargestStepEndsInMoments) {
  Bench bench(p());
  bench.writeData(example(p()));
  ASSERT_TRUE(bench.prepare());
  // Kept small: a run that grows without bound fails at 2 GB.
  ProcessOptions options{.timeoutSeconds = 60, .environment = {"OPENBLAS_NUM_THREADS=1"}};
  if (!kSanitized) options.addressSpaceLimit = 2L << 30;
  const ProcessResult r = bench.runProgram(options, 2147483647);
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1) << r.err;
  EXPECT_LT(r.peakResidentKb, 1L << 20);
  EXPECT_EQ(test::temporariesIn(bench.folder()), std::vector<std::string>{});
}

FAULT_CASES(ConditionStep, [](const Program& p) {
  return std::string(p.name) == "condit0" || std::string(p.name) == "condit1" || std::string(p.name) == "locuscond1";
});

// Counts of a model file whose sums pass the range of int: the engine stops
// with a message that names the model file.
class HostileModelCounts : public FaultTable {};

// The trial model with two random level counts of 2147483647 and a third
// that makes the sum wrap to the random level count in 32 bits.
std::string wrappedTrialLevels(const std::string& model) {
  // The numbers of the file in order (a names line kept as it is).
  std::vector<std::string> lines = linesOf(model);
  std::vector<std::vector<std::string>> numbers(lines.size());
  std::vector<std::pair<std::size_t, std::size_t>> where;  // line and position of every number
  for (std::size_t l = 0; l < lines.size(); ++l) {
    std::string line = lines[l];
    for (char& c : line)
      if (c == ',') c = ' ';
    const std::vector<std::string> tokens = tokensOf(line);
    if (tokens.empty() || tokens[0].find_first_not_of("-0123456789") != std::string::npos) continue;
    numbers[l] = tokens;
    for (std::size_t t = 0; t < tokens.size(); ++t) where.emplace_back(l, t);
  }
  const auto at = [&](std::size_t i) -> std::string& { return numbers[where[i].first][where[i].second]; };
  // traitCount, fixed factors, years, locations, records, fixed levels,
  // random terms, random levels, largest level, components, code, trailing;
  // the fixed values, the block counts of the years, the factors' levels;
  // then a level count and a prior per random term.
  const std::size_t first = 12 + static_cast<std::size_t>(std::stoll(at(5)) + std::stoll(at(2)) + std::stoll(at(1)));
  if (std::stoll(at(6)) < 3) return model;
  long long sum = 0;
  for (std::size_t k = 0; k < 3; ++k) sum += std::stoll(at(first + 2 * k));
  at(first) = at(first + 2) = "2147483647";
  at(first + 4) = std::to_string(sum + 2);
  for (std::size_t l = 0; l < lines.size(); ++l)
    if (!numbers[l].empty()) {
      lines[l].clear();
      for (const std::string& number : numbers[l]) lines[l] += number + ",";
    }
  return joined(lines);
}

TEST_P(HostileModelCounts, StopWithAMessage) {
  const Program& program = p();
  Bench bench(program);
  bench.writeData(example(program));
  ASSERT_TRUE(bench.prepare());
  const std::string model = test::readFile(bench.beside(".MAT"));
  std::string hostile;
  if (program.form == ChainForm::Trial) {
    hostile = wrappedTrialLevels(model);
  } else {
    // Line 2: the random term count of two thousand million.
    std::vector<std::string> lines = linesOf(model);
    std::string& counts = lines[1];
    const std::size_t second = counts.find(',', counts.find(',') + 1);
    const std::size_t third = counts.find(',', second + 1);
    counts = counts.substr(0, second + 1) + "2000000000" + counts.substr(third);
    hostile = joined(lines);
  }
  ASSERT_NE(hostile, model);
  test::writeFile(bench.beside(".MAT"), hostile);
  const ProcessResult r = bench.runProgram({.timeoutSeconds = 60});
  expectStop(r, bench.folder());
  EXPECT_TRUE(holds(r.err + r.out, bench.beside(".MAT")) || holds(r.err + r.out, "*.mat")) << r.err;
}

FAULT_CASES(HostileModelCounts, [](const Program& p) { return !p.isGenerator(); });

// ---- values too large for single precision ----

// A plant height of 3e38 in the QTL data: every program of the QTL chain
// gives finite numbers or stops naming the trait and the file; no file of
// the folder holds "inf" or "nan".
class HugeValues : public FaultTable {};

TEST_P(HugeValues, NoInfinityReachesAFile) {
  const Program& program = p();
  Bench bench(program);
  bench.writeData(valueReplaced(example(program), 5, 4, "3e38"));
  if (!program.isGenerator()) {
    ASSERT_TRUE(bench.prepare());
  }
  const ProcessResult r = bench.runProgram();
  EXPECT_EQ(r.signal, 0);
  if (r.exitCode != 0) {
    expectStop(r, bench.folder());
    EXPECT_TRUE(holds(r.err, "Height")) << r.err;
  }
  for (const auto& [name, bytes] : folderFiles(bench.folder())) {
    if (name.starts_with("MATRIX.")) continue;  // binary scratch files
    for (const char* word : {"inf", "nan", "INF", "NAN"}) EXPECT_FALSE(holds(bytes, word)) << name << " holds " << word;
  }
}

FAULT_CASES(HugeValues, [](const Program& p) { return p.form == ChainForm::Qtl; });

}  // namespace
}  // namespace marl::faults
