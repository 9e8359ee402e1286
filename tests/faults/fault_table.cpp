#include "fault_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "chain_arguments.h"
#include "chain_command.h"
#include "chain_files.h"
#include "folder_lock.h"
#include "run_paths.h"

namespace marl::faults {
namespace {

const Family kCropGenerators{"agronomy generators", "diallel.txt", Chain::Aas, 5, {1, 5}, nullptr, false};
const Family kAnimalGenerators{"animal generators", "animal.txt", Chain::Aas, 6, {1, 5}, nullptr, false};
const Family kSeedGenerators{"seed generators", "seed_diploid.txt", Chain::Aas, 5, {1, 5}, nullptr, false};
const Family kTrialGenerators{"regional-trial generators", "trial_test.txt", Chain::Trial, 4, {2, 3, 4}, nullptr, false};
const Family kQtlGenerator{"QTL generator", "qtl_lines.txt", Chain::Qtl, 3, {1, 2}, nullptr, false};
const Family kMinque1{"MINQUE(1) engines", "diallel.txt", Chain::Aas, 5, {1, 5}, "cropgen_ad", false};
const Family kMinque01{"MINQUE(0/1) engines", "seed_diploid.txt", Chain::Aas, 5, {1, 5}, "seedgen_diploid", true};
const Family kQtlEngines{"QTL engines", "qtl_lines.txt", Chain::Qtl, 3, {1, 2}, "qtl", false};
const Family kTrialRandom{"regional-trial random-model engines", "trial_test.txt", Chain::TrialR, 4, {2, 3, 4},
                          "trialgen_rtest", false};
const Family kTrialFixed{"regional-trial engines", "trial_test.txt", Chain::Trial, 4, {2, 3, 4}, "trialgen_test", false};

std::vector<Program> makePrograms() {
  std::vector<Program> table;
  for (const char* name : {"cropgen_a", "cropgen_ad", "cropgen_adaa", "cropgen_adm", "cropgen_admp", "cropgen_amc"})
    table.push_back({.name = name, .family = &kCropGenerators, .report = ".MAT"});
  for (const char* name : {"herdgen_sex", "herdgen_sexm"}) table.push_back({.name = name, .family = &kAnimalGenerators, .report = ".MAT"});
  for (const char* name : {"seedgen_diploid", "seedgen_goge", "seedgen_gogegm", "seedgen_gogecgm"})
    table.push_back({.name = name, .family = &kSeedGenerators, .report = ".MAT"});
  for (const char* name : {"seedgen_adm3n", "seedgen_emb3n", "seedgen_triploid"})
    table.push_back({.name = name, .family = &kSeedGenerators, .report = ".MAT", .example = "seed_triploid.txt"});
  table.push_back({.name = "trialgen_test", .family = &kTrialGenerators, .report = ".MAT", .chain = Chain::Trial});
  table.push_back({.name = "trialgen_treat", .family = &kTrialGenerators, .report = ".MAT", .example = "trial_treat.txt",
                   .chain = Chain::Trial});
  table.push_back({.name = "trialgen_rtest", .family = &kTrialGenerators, .report = ".MAT", .chain = Chain::TrialR});
  table.push_back({.name = "trialgen_rtreat", .family = &kTrialGenerators, .report = ".MAT",
                   .example = "trial_treat.txt", .chain = Chain::TrialR});
  table.push_back({.name = "qtl", .family = &kQtlGenerator, .report = ".MAT"});

  // The names of the two MINQUE families, kept for the table's life.
  static std::deque<std::string> names;
  for (const auto& [family, digit] : {std::pair{&kMinque1, "1"}, std::pair{&kMinque01, "0"}}) {
    const auto name = [&, digit = std::string(digit)](const char* stem, const char* tail = "") {
      return names.emplace_back(stem + digit + tail).c_str();
    };
    table.push_back({.name = name("vcomp", "C"), .family = family, .report = ".VAR"});
    table.push_back({.name = name("vcomp", "R"), .family = family, .report = ".VAR", .block = true});
    table.push_back({.name = name("contrib", "C"), .family = family, .report = "C.VAR", .before = {name("condit", "F")},
                     .analysed = ".COF", .reads = ".COF", .logIsAnOutput = true});
    table.push_back({.name = name("hetero", "C"), .family = family, .report = ".PRE"});
    table.push_back({.name = name("hetero", "R"), .family = family, .report = ".PRE", .block = true,
                     .writer = name("vcomp", "R"), .preparesAnew = true});
    table.push_back({.name = name("covcomp", "C"), .family = family, .report = ".COV", .before = {name("vcomp", "C")},
                     .writer = name("vcomp", "C")});
    table.push_back({.name = name("covcomp", "R"), .family = family, .report = ".COV", .before = {name("vcomp", "R")},
                     .block = true, .writer = name("vcomp", "R")});
    table.push_back({.name = name("condit"), .family = family, .report = ".COS"});
    table.push_back({.name = name("condit", "F"), .family = family, .report = ".COF"});
  }
  table.push_back({.name = "seedagrocov", .family = &kMinque01, .report = ".COV", .seedTraits = 2});
  for (const auto& [name, report] : {std::pair{"locusgxe", ".Pre"}, std::pair{"locuscond1", ".COS"},
                                     std::pair{"locuscond1F", ".COF"}})
    table.push_back({.name = name, .family = &kQtlEngines, .report = report, .reads = ".QTL"});
  table.push_back({.name = "trialr_varcomp1C", .family = &kTrialRandom, .report = ".VRR"});
  table.push_back({.name = "trialr_covcomp1C", .family = &kTrialRandom, .report = ".CRR", .before = {"trialr_varcomp1C"},
                   .writer = "trialr_varcomp1C"});
  // The fixed-model trial engines take their values from the trait file.
  table.push_back({.name = "trial_multi", .family = &kTrialFixed, .report = ".VAR", .reads = nullptr});
  table.push_back({.name = "trial_weighted", .family = &kTrialFixed, .report = ".COV", .reads = nullptr,
                   .input = "0.5\n0.5\n", .writer = "trial_multi", .preparesAnew = true});
  return table;
}

}  // namespace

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
  switch (p.chainForm()) {
    case Chain::Trial: return test::chainCommand(path, TrialChainArguments{.language = "E", .dataPath = data});
    case Chain::TrialR:
      return test::chainCommand(path, TrialRChainArguments{.language = "E", .dataPath = data, .jackknifeNumber = 4});
    case Chain::Qtl:
      return test::chainCommand(path, QtlChainArguments{.language = "E", .dataPath = data, .environmentEffect = 1,
                                                        .blockEffect = 1, .conditionStep = conditionStep});
    case Chain::Aas: break;
  }
  AasChainArguments a = test::agronomyArguments(data, 4);
  a.cellJackknife = p.block ? 0 : 1;
  a.seedMaternalCov = p.family->pairedCovariances ? 1 : 0;
  a.seedTraits = p.seedTraits;
  a.conditionStep = conditionStep;
  a.analysedPath = std::string(p.analysed) == ".pfd" ? data : replaceExtension(data, p.analysed);
  if (!log.empty()) a.summaryPath = log;
  return test::chainCommand(path, a);
}

std::string Bench::beside(const char* extension) const { return replaceExtension(data(), extension); }

test::ProcessResult Bench::run(const std::string& name, test::ProcessOptions options, int conditionStep,
                               const std::string& log) const {
  const Program& other = name == p_.name ? p_ : program(name);
  if (options.workingDirectory.empty()) options.workingDirectory = folder();
  if (options.input.empty()) options.input = other.input;
  return test::runProcess(command(other, data(), conditionStep, log), options);
}

bool Bench::prepare() const {
  std::vector<const char*> chain;
  if (!p_.isGenerator()) chain.push_back(p_.family->generator);
  chain.insert(chain.end(), p_.before.begin(), p_.before.end());
  for (const char* name : chain) {
    const test::ProcessResult r = run(name);
    EXPECT_EQ(r.exitCode, 0) << name << " before " << p_.name << ": " << r.err;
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
  std::sort(files.begin(), files.end());
  return files;
}

std::string comparable(const std::string& report, const std::string& folder) {
  static const std::regex date("(Date and Time for Analysis: |分析日期和时间: ).*\n");
  static const std::regex hours("(= ?|为)[0-9]+\\.[0-9]+( ?\n| ?小时)");
  std::string text = std::regex_replace(std::regex_replace(report, date, "$1\n"), hours, "$1T$2");
  for (std::size_t at; (at = text.find(folder)) != std::string::npos;) text.replace(at, folder.size(), "DIR");
  return text;
}

}  // namespace marl::faults
