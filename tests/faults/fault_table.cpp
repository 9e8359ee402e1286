/*
 * Turns the program registry into a table of runnable test cases and supplies the steps the cases
 * share. Each registry entry becomes one record, built from its family, role and jackknife kind,
 * and the table is built once and then handed out by reference. A bench takes such a record,
 * expects its data file to be written first, then runs the family's generator and earlier chain
 * programs in one folder before the program under test. Folder listings and normalized reports let
 * the results of separate runs be compared.
 */
#include "tests/faults/fault_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "engines/common/chain_files.h"
#include "run_support/chain_arguments.h"
#include "run_support/folder_lock.h"
#include "run_support/run_paths.h"
#include "tests/support/chain_command.h"

namespace marl::faults {
namespace {

// Programs keep the address of these constants, so they must live as long as the table. A null
// generator is what marks a family as generators, and prepare() then runs no generator first.
const Family kCropGenerators{"agronomy generators", "diallel.txt", 5, {1, 5}, nullptr, false};
const Family kAnimalGenerators{"animal generators", "animal.txt", 6, {1, 5}, nullptr, false};
const Family kSeedGenerators{"seed generators", "seed_diploid.txt", 5, {1, 5}, nullptr, false};
const Family kTrialGenerators{"regional-trial generators", "trial_test.txt", 4, {2, 3, 4}, nullptr, false};
const Family kQtlGenerator{"QTL generator", "qtl_lines.txt", 3, {1, 2}, nullptr, false};
const Family kMinque1{"MINQUE(1) engines", "diallel.txt", 5, {1, 5}, "cropgen_ad", false};
const Family kMinque01{"MINQUE(0/1) engines", "seed_diploid.txt", 5, {1, 5}, "seedgen_diploid", true};
const Family kQtlEngines{"QTL engines", "qtl_lines.txt", 3, {1, 2}, "qtl", false};
const Family kTrialRandom{
    "regional-trial random-model engines", "trial_test.txt", 4, {2, 3, 4}, "trialgen_rtest", false};
const Family kTrialFixed{"regional-trial engines", "trial_test.txt", 4, {2, 3, 4}, "trialgen_test", false};

// Returns a reference to a namespace-scope constant, never a temporary, because programOf() stores
// its address.
const Family& familyOf(ProgramFamily family) {
  switch (family) {
    case ProgramFamily::CropGenerators: return kCropGenerators;
    case ProgramFamily::AnimalGenerators: return kAnimalGenerators;
    case ProgramFamily::SeedGenerators: return kSeedGenerators;
    case ProgramFamily::TrialGenerators: return kTrialGenerators;
    case ProgramFamily::QtlGenerator: return kQtlGenerator;
    case ProgramFamily::Minque1: return kMinque1;
    case ProgramFamily::Minque01: return kMinque01;
    case ProgramFamily::Qtl: return kQtlEngines;
    case ProgramFamily::TrialRandom: return kTrialRandom;
    case ProgramFamily::TrialFixed: return kTrialFixed;
  }
  throw std::invalid_argument("no family");
}

// The program of the same family in `role` (with `jackknife`), by the registry.
std::string peer(const RegisteredProgram& r, ChainRole role, JackknifeKind jackknife) {
  // The first match in registry order wins. Family, role and jackknife kind must all agree.
  for (const RegisteredProgram& other : registeredPrograms())
    if (other.family == r.family && other.role == role && other.jackknife == jackknife) return std::string(other.name);
  throw std::invalid_argument("no program of " + std::string(r.name) + "'s family in that role");
}

// What a program writes beside the data, by its family and role.
std::string reportOf(const RegisteredProgram& r) {
  // Generators must be picked out before the role switch, whose default would give them ".VAR".
  // The two family tests below come early for the same reason: they override what the role alone
  // would give.
  if (r.role == ChainRole::Generator) return ".MAT";
  if (r.family == ProgramFamily::Qtl && r.role == ChainRole::Variance) return ".Pre";
  if (r.family == ProgramFamily::TrialRandom) return r.role == ChainRole::Variance ? ".VRR" : ".CRR";
  switch (r.role) {
    case ChainRole::Covariance:
    case ChainRole::SeedAgronomy:
    case ChainRole::MultipleTraits: return ".COV";
    case ChainRole::Heterosis: return ".PRE";
    // This one has no leading dot, so the C joins the stem: d.pfd leads to dC.VAR.
    case ChainRole::Contribution: return "C.VAR";
    case ChainRole::ConditionStep: return ".COS";
    case ChainRole::ConditionFinal: return ".COF";
    default: return ".VAR";
  }
}

// Every program of the registry, with what its chain runs before it and
// which scratch files it takes (programs of its family in other roles).
Program programOf(const RegisteredProgram& r) {
  Program p{.name = std::string(r.name), .family = &familyOf(r.family), .form = r.form, .report = reportOf(r),
            .block = r.jackknife == JackknifeKind::Block};
  switch (r.role) {
    case ChainRole::Contribution:
      // The program analyses the .COF report of the ConditionFinal program, so that one must have
      // run in the folder first.
      p.before = {peer(r, ChainRole::ConditionFinal, JackknifeKind::None)};
      p.analysed = p.reads = ".COF";
      p.logIsAnOutput = true;
      break;
    case ChainRole::Covariance:
      // The Variance peer has the same jackknife kind and is both the writer of the scratch files
      // and a step of the chain.
      p.writer = peer(r, ChainRole::Variance, r.jackknife);
      p.before = {p.writer};
      break;
    case ChainRole::Heterosis:
      // Only the block form names a writer. It is not added to the earlier programs, so prepare()
      // does not run it.
      if (p.block) {
        p.writer = peer(r, ChainRole::Variance, r.jackknife);
        p.preparesAnew = true;
      }
      break;
    case ChainRole::SeedAgronomy: p.seedTraits = 2; break;
    case ChainRole::MultipleTraits:
      p.input = "0.5\n0.5\n";
      p.writer = peer(r, ChainRole::SingleTrait, JackknifeKind::None);
      p.preparesAnew = true;
      break;
    default: break;
  }
  // These family and name rules follow the switch so that they win over what the role has set; the
  // analysed file is left as it was.
  if (r.family == ProgramFamily::Qtl) p.reads = ".QTL";
  // The fixed-model trial engines take their values from the trait file.
  if (r.family == ProgramFamily::TrialFixed) p.reads = nullptr;
  // The generators of a triploid endosperm and of the Treat designs read
  // their own examples.
  for (const char* name : {"seedgen_adm3n", "seedgen_emb3n", "seedgen_triploid"})
    if (r.name == name) p.example = "seed_triploid.txt";
  for (const char* name : {"trialgen_treat", "trialgen_rtreat"})
    if (r.name == name) p.example = "trial_treat.txt";
  return p;
}

std::vector<Program> makePrograms() {
  std::vector<Program> table;
  for (const RegisteredProgram& r : registeredPrograms()) table.push_back(programOf(r));
  return table;
}

}  // namespace

// The table is built on the first call and never changed afterwards, so references to its records
// stay valid for the rest of the run.
const std::vector<Program>& programs() {
  static const std::vector<Program> table = makePrograms();
  return table;
}

const Program& program(const std::string& name) {
  for (const Program& p : programs())
    if (name == p.name) return p;
  throw std::invalid_argument("no program " + name);
}

std::vector<std::string> command(const Program& p, const std::string& data, int conditionStep, const std::string& log) {
  const std::string path = test::modelExecProgram(p.name);
  // Three forms return from inside the switch; only the Aas form goes on to the code below. The
  // log is used by that form alone, and the condition step by it and the Qtl form.
  switch (p.form) {
    case ChainForm::Trial: return test::chainCommand(path, TrialChainArguments{.language = "E", .dataPath = data});
    case ChainForm::TrialR:
      return test::chainCommand(path, TrialRChainArguments{.language = "E", .dataPath = data, .jackknifeNumber = 4});
    case ChainForm::Qtl:
      return test::chainCommand(path, QtlChainArguments{.language = "E", .dataPath = data, .environmentEffect = 1,
                                                        .blockEffect = 1, .conditionStep = conditionStep});
    case ChainForm::Aas: break;
  }
  AasChainArguments a = test::agronomyArguments(data, 4);
  a.cellJackknife = p.block ? 0 : 1;
  a.seedMaternalCov = p.family->pairedCovariances ? 1 : 0;
  a.seedTraits = p.seedTraits;
  a.conditionStep = conditionStep;
  // Wrapping in a string compares characters instead of pointers. With ".pfd" the data path is
  // passed unchanged, whatever its extension; with ".COF", d.pfd becomes d.COF.
  a.analysedPath = std::string(p.analysed) == ".pfd" ? data : replaceExtension(data, p.analysed);
  // An empty log keeps the summary path that agronomyArguments() has set.
  if (!log.empty()) a.summaryPath = log;
  return test::chainCommand(path, a);
}

std::string Bench::beside(const std::string& extension) const { return replaceExtension(data(), extension.c_str()); }

test::ProcessResult Bench::run(const std::string& name, test::ProcessOptions options, int conditionStep,
                               const std::string& log) const {
  // The bench's own record is used for its own name, so a record that differs from the table's is
  // honoured; other names are looked up and throw when unknown.
  const Program& other = name == p_.name ? p_ : program(name);
  if (options.workingDirectory.empty()) options.workingDirectory = folder();
  // Empty means unset here: the input comes from the program being run, which in a chain need not
  // be the bench's own.
  if (options.input.empty()) options.input = other.input;
  return test::runProcess(command(other, data(), conditionStep, log), options);
}

// Runs the generator, then the earlier programs in order, but not the bench's own program. For a
// Covariance engine that is the generator followed by its Variance peer.
bool Bench::prepare() const {
  std::vector<std::string> chain;
  if (!p_.isGenerator()) chain.push_back(p_.family->generator);
  chain.insert(chain.end(), p_.before.begin(), p_.before.end());
  for (const std::string& name : chain) {
    const test::ProcessResult r = run(name);
    EXPECT_EQ(r.exitCode, 0) << name << " before " << p_.name << ": " << r.err;
    // EXPECT_EQ records the failure but carries on, so the chain is stopped here before a later
    // program runs on incomplete files.
    if (r.exitCode != 0) return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> folderFiles(const std::string& folder, bool bookkeeping) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file()) continue;
    // The singular value log is written as the run goes, and created first.
    if (name == "latent.marl") continue;
    if (!bookkeeping && (name == chain::kFingerprintsName || name == kFolderLockName)) continue;
    files.emplace_back(name, test::readFile(entry.path().string()));
  }
  // Directory iteration has no defined order; sorting by name makes two listings comparable with a
  // plain equality test.
  std::sort(files.begin(), files.end());
  return files;
}

// The date is cut up to the line end and the hours become T, so "= 0.02" at the end of a line
// turns into "= T". The hours pattern goes by form alone: a decimal number after an equals sign
// that ends its line is replaced whatever it measures.
std::string comparable(const std::string& report, const std::string& folder) {
  static const std::regex date("(Date and Time for Analysis: |分析日期和时间: ).*\n");
  static const std::regex hours("(= ?|为)[0-9]+\\.[0-9]+( ?\n| ?小时)");
  std::string text = std::regex_replace(std::regex_replace(report, date, "$1\n"), hours, "$1T$2");
  // Each search starts again from the beginning, so the loop ends only if the folder is not empty
  // and does not occur within "DIR".
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "DIR");
  return text;
}

}  // namespace marl::faults
