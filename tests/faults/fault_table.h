#pragma once
// The programs of the fault table: every console program of the registry,
// with what a run of it needs (its family's example and generator, the
// programs its chain runs before it, its arguments) and what it writes
// beside the data. The cases in fault_table_test.cpp run on every program of
// a family.

#include <string>
#include <vector>

#include "run_support/program_registry.h"
#include "tests/support/process_runner.h"

namespace marl::faults {

// What the programs of a family run on.
struct Family {
  const char* name;
  const char* example;     // examples/<example>
  int designColumns;
  std::vector<int> blockColumns;  // design columns (1-based) whose values make a block
  const char* generator;   // engine families: the generator of their chain; nullptr for generators
  bool pairedCovariances;  // argument 8 (covariance components of paired terms)
};

struct Program {
  std::string name;
  const Family* family;
  ChainForm form;                      // the form of its command line
  std::string report;                  // what it writes beside the data in place of the extension
  std::vector<std::string> before;     // engines: the programs of the chain run after the generator
  bool block = false;                  // jackknife over blocks
  const char* analysed = ".pfd";       // the data it analyses (argument 10)
  const char* reads = ".pfd";          // the file whose records it reads; nullptr: none
  int seedTraits = 0;                  // argument 7
  std::string input;                   // standard input
  std::string writer;                  // the program whose scratch files it takes
  bool preparesAnew = false;           // scratch files of another run: prepared anew, else a stop
  bool logIsAnOutput = false;          // its report cannot be named as its data; its log can
  const char* example = nullptr;       // another example than the family's

  bool isGenerator() const { return family->generator == nullptr; }
  const char* exampleName() const { return example ? example : family->example; }
};

const std::vector<Program>& programs();
const Program& program(const std::string& name);
// The names of the programs that `wanted` selects, in table order.
template <class Wanted>
std::vector<std::string> programsWhere(const Wanted& wanted) {
  std::vector<std::string> names;
  for (const Program& p : programs())
    if (wanted(p)) names.push_back(p.name);
  return names;
}

// The command line of a program on `data` (its analysed file and log beside it).
std::vector<std::string> command(const Program& p, const std::string& data, int conditionStep = 1,
                                 const std::string& log = {});

// A folder with a program's data "d.pfd" (or another name), in which its
// chain runs; the folder is both the data's folder and the working folder.
class Bench {
 public:
  explicit Bench(const Program& p, const std::string& dataName = "d.pfd") : p_(p), dataName_(dataName) {}
  const std::string& folder() const { return dir_.path(); }
  std::string file(const std::string& name) const { return dir_.file(name); }
  std::string data() const { return dir_.file(dataName_); }
  // The path of a file beside the data: its extension replaced.
  std::string beside(const std::string& extension) const;
  std::string report() const { return beside(p_.report); }

  void writeData(const std::string& text) const { test::writeFile(data(), text); }
  test::ProcessResult run(const std::string& program, test::ProcessOptions options = {}, int conditionStep = 1,
                          const std::string& log = {}) const;
  test::ProcessResult runProgram(test::ProcessOptions options = {}, int conditionStep = 1) const {
    return run(p_.name, std::move(options), conditionStep);
  }
  // The generator of the program's family and the programs before it; false
  // (with a test failure) when one of them fails.
  bool prepare() const;

 private:
  const Program& p_;
  std::string dataName_;
  test::TempDir dir_;
};

// Whole files of a folder by name, but the singular value log (the folder
// lock and fingerprint sidecar left out too when `bookkeeping` is false).
std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& folder, bool bookkeeping = true);

// A report with its date, time and folder blanked.
std::string comparable(const std::string& report, const std::string& folder);

}  // namespace marl::faults
