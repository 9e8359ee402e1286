#include "generators/common/crop_generator.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdio>
#include <span>
#include <string>

#include "generators/common/data_table.h"
#include "generators/common/generator_text.h"
#include "generators/common/incidence.h"
#include "generators/common/level_limit.h"
#include "generators/common/model_text.h"
#include "generators/common/pair_numbering.h"
#include "generators/common/stdin_answers.h"
#include "generators/common/trait_file_writer.h"
#include "run_support/program_profile.h"

namespace marl::gen {
namespace {

// Design columns of the data (1-based); the sex column in animal data only.
enum DesignColumn { kEnvironment = 1, kFemale, kMale, kGeneration, kBlock, kSex };

// Environment, parents and block at least 1; the generation code is checked
// by the model, and any sex other than 1 is the other sex.
DataFileLayout dataLayout(const CropProgram& program) {
  return {
      .designColumnCount = program.sexColumn ? kSex : kBlock,
      .designMinimum = {1, 1, 1, INT_MIN, 1, INT_MIN},
      .environmentColumn = kEnvironment,
      .texts = &kGeneratorDataTexts,
  };
}

// What the record pass learns about the design, and where the numbers that
// set level counts stand.
struct CropDesign {
  int environments = 0;
  int parents = 0;
  int largestBlock = 0;
  int largestCode = 0;
  std::vector<int> blockCounts;  // largest block of environment k at [k - 1]
  CrossRanges crosses;
  DataCell largestParentAt;          // first record holding the largest parent number
  DataCell largestCrossingParentAt;  // the same among the crosses
  DataCell largestBlockAt;
};

CropDesign surveyRecords(const CropProgram& program, const DataTable& data) {
  CropDesign design;
  int largestCrossingParent = 0;
  for (int r = 1; r <= data.recordCount; ++r) {
    const int environment = data.designValue(r, kEnvironment);
    const int female = data.designValue(r, kFemale);
    const int male = data.designValue(r, kMale);
    const int block = data.designValue(r, kBlock);
    design.environments = std::max(design.environments, environment);
    design.blockCounts.resize(static_cast<size_t>(design.environments), 1);
    design.blockCounts[environment - 1] = std::max(design.blockCounts[environment - 1], block);
    for (const auto& [parent, column] : {std::pair(female, kFemale), std::pair(male, kMale)}) {
      if (parent > design.parents) {
        design.parents = parent;
        design.largestParentAt = {r, column};
      }
      if (female != male && parent > largestCrossingParent) {
        largestCrossingParent = parent;
        design.largestCrossingParentAt = {r, column};
      }
    }
    if (block > design.largestBlock) {
      design.largestBlock = block;
      design.largestBlockAt = {r, kBlock};
    }
    design.largestCode = std::max(design.largestCode, data.designValue(r, kGeneration));
    if (female != male) design.crosses.add(female, male);
  }
  if (program.uniformBlockCounts) std::fill(design.blockCounts.begin(), design.blockCounts.end(), design.largestBlock);
  const int n = data.recordCount;
  std::printf("\n Last Reading ");
  for (int c = 1; c <= data.designColumnCount; ++c)
    std::printf(c < data.designColumnCount ? "%d, " : "%d", data.designValue(n, c));
  std::printf("\n Total # is %d\n", n);
  std::fflush(stdout);
  return design;
}

// The term list and where each part of it lies.
struct CropTerms {
  TermList list;
  std::vector<int> mainLevels;  // level count of main term t
  bool environmentTerms = false;
  int blockTerm = -1;           // index in the list, -1: no block term
  std::vector<int> blockOffsets;  // block levels of the environments before k, at [k - 1]
};

// Whether the model takes a block term: only when a block number is above 1,
// then by argument 3 or, in the animal models, by the answer to the block
// question (argument 3 at end of input, so that a run without input neither
// hangs nor ignores the option it was given).
bool takesBlockTerm(const CropProgram& program, const CropDesign& design, int blockSwitch) {
  if (design.largestBlock <= 1) return false;
  if (!program.blockQuestion) return blockSwitch == 1;
  std::fputs(localized("\nDo You Have Block Effects Within Location?  Y/N  ", "\n是否需要包括区组效应?  是Y/否N  ").c_str(),
             stdout);
  return answerYesOrNothing().value_or(blockSwitch == 1);
}

// Level counts follow numbers of the data; each is checked against the size
// of the data before anything is made for its levels.
CropTerms buildTerms(const CropProgram& program, const DataTable& data, const CropDesign& design,
                     const PairNumbering& pairs, bool blockTerm) {
  CropTerms terms;
  const int p = design.parents;
  const long long pairLevels = pairs.levelCount();
  // Pair levels come from the crossing ranges in a factorial, from the
  // largest parent in a diallel.
  const DataCell pairSource = pairs.factorial() && p <= levelLimit(data.recordCount)
                                  ? design.largestCrossingParentAt
                                  : design.largestParentAt;
  std::vector<DataCell> sources;
  for (const MainTerm& main : program.terms) {
    const bool paired =
        main.levels == LevelSet::PairLevels || (main.levels == LevelSet::Maternal && design.largestCode >= 2);
    const long long levels = paired ? pairLevels : main.levels == LevelSet::SexParents ? 2LL * p : p;
    sources.push_back(paired ? pairSource : design.largestParentAt);
    checkLevelCount(data, sources.back(), main.name, levels);
    terms.mainLevels.push_back(static_cast<int>(levels));
    terms.list.terms.emplace_back(std::string(main.name), static_cast<int>(levels));
  }
  const int environments = design.environments;
  terms.environmentTerms = environments >= 2;
  if (terms.environmentTerms)
    for (size_t t = 0; t < program.terms.size(); ++t) {
      const long long levels = 1LL * terms.mainLevels[t] * environments;
      checkLevelCount(data, sources[t], program.terms[t].environmentName, levels);
      terms.list.terms.emplace_back(std::string(program.terms[t].environmentName), static_cast<int>(levels));
    }
  long long columns = 0;
  for (const Term& term : terms.list.terms) columns += term.levels;
  if (blockTerm) {
    long long totalBlocks = 0;
    for (int count : design.blockCounts) totalBlocks += count;
    checkLevelCount(data, design.largestBlockAt, "Blk", totalBlocks);
    int offset = 0;
    for (int count : design.blockCounts) {
      terms.blockOffsets.push_back(offset);
      offset += count;
    }
    columns += totalBlocks;
    terms.blockTerm = terms.list.count();
    terms.list.terms.emplace_back("Blk", static_cast<int>(totalBlocks));
    terms.list.trailingTermCount = 1;
  }
  if (columns > INT_MAX) failTooManyLevels(columns);
  return terms;
}

// Fixed-effect values and priors asked on standard input when the data have
// no traits; else the term lines.
std::vector<int> askPriors(const CropProgram& program, const DataTable& data, int environments, TermList& terms) {
  std::vector<int> fixedEffects(static_cast<size_t>(environments), 0);
  if (data.traitCount == 0) {
    for (int k = 1; k <= environments; ++k) {
      std::printf("Fix Effect Value (Env.): %d   ", k);
      fixedEffects[k - 1] = answerWhole();
    }
    if (program.varianceCountLine) {
      std::printf("Input Value for %d  Variances. \n", terms.count() + 1);
      std::fflush(stdout);
    }
    for (int k = 1; k <= terms.count(); ++k) {
      std::printf(" Var <%d> =  ", k);
      terms.terms[k - 1].prior = answerWhole();
    }
    std::fputs(std::string(program.errorPriorPrompt).c_str(), stdout);
    terms.errorPrior = answerWhole();
  } else if (program.randomTermLines) {
    for (int k = 1; k <= terms.count(); ++k) {
      std::printf("Random Term = %d\n", k);
      std::fflush(stdout);
    }
  }
  return fixedEffects;
}

const CodeRow* findCodeRow(const std::vector<CodeRow>& table, int code);

const CodeRow& codeRow(const CropProgram& program, int code) {
  if (const CodeRow* row = findCodeRow(program.codeTable, code)) return *row;
  std::printf("%s", localized("NO SUCH case!", "没有这种世代代码!").c_str());
  fail("No such case. exit program.", "没有这种世代代码. 退出程序.");
}

Incidence fillIncidence(const CropProgram& program, const DataTable& data, const PairNumbering& pairs,
                        const CropTerms& terms) {
  Incidence incidence(terms.list);
  const int mainCount = static_cast<int>(program.terms.size());
  for (long r = 1; r <= data.recordCount; ++r) {
    const int k = data.designValue(r, kEnvironment);
    const int i = data.designValue(r, kFemale);
    const int j = data.designValue(r, kMale);
    const int code = data.designValue(r, kGeneration);
    const bool firstSex = !program.sexColumn || data.designValue(r, kSex) == 1;
    if (terms.blockTerm >= 0)
      incidence.set(r, terms.blockTerm, terms.blockOffsets[k - 1] + data.designValue(r, kBlock), 1);
    for (const Load& load : codeRow(program, code).loads) {
      if ((load.sex == Sex::First && !firstSex) || (load.sex == Sex::Other && firstSex)) continue;
      int level = load.slot == Slot::I ? i : load.slot == Slot::J ? j : 0;
      if (load.slot == Slot::IJ) {
        const int pair = pairs.pairNumber(i, j);
        if (pair == 0)
          fail("Record %ld: generation code %d needs the pair level of two different parents, but Female %d and "
               "Male %d have none.",
               "第 %ld 条记录: 世代代码 %d 需要两个不同亲本的杂交组合, 但母本 %d 和父本 %d 没有杂交组合.", r, code, i, j);
        level = pairs.parents() + pair;
      }
      if (program.terms[load.term].levels == LevelSet::SexParents && !firstSex) level += pairs.parents();
      assert(level >= 1 && level <= terms.mainLevels[load.term]);
      incidence.set(r, load.term, level, load.coefficient);
      if (terms.environmentTerms)
        incidence.set(r, mainCount + load.term, (k - 1) * terms.mainLevels[load.term] + level, load.coefficient);
    }
  }
  incidence.groupByColumn();
  return incidence;
}

// The pair table and the environment pair tables, and in the agronomy dialect
// the environment parent tables, with their console lines. In the seed
// dialect a listed pair whose level of the check term is empty is reported
// (" F1(i*j) need to be deleted"); the file stays as it is. Both terms number
// their levels alike and no pair is listed twice, so the check term's level
// of a pair is the level with the same number.
void appendLevelTables(ModelText& out, const CropProgram& program, const CropTerms& terms,
                       const PairNumbering& pairs, int environments) {
  const bool everyParent = program.pairTerm < 0;
  const int mainCount = static_cast<int>(program.terms.size());
  const int pairTerm = everyParent ? 0 : program.pairTerm;
  const int pairLevels = everyParent ? pairs.parents() : terms.mainLevels[pairTerm];
  const int parentLevels = terms.mainLevels[program.additiveTerm];
  const int checkTerm = program.seedDialect ? program.seedDialect->checkTerm : -1;
  const bool echoPairs = checkTerm < 0;
  auto kept = [&](int term, int level) { return everyParent || terms.list.terms[term].isKept(level); };
  auto parentsOf = [&](int level) { return everyParent ? std::pair(level, level) : pairs.levelParents(level); };
  auto warn = [](const std::string& warning) { printFlushed(stderr, warning); };

  for (int level = 1; level <= pairLevels; ++level) {
    if (!kept(pairTerm, level)) continue;
    const auto [a, b] = parentsOf(level);
    out.numbers({a, b});
    if (echoPairs) std::printf("%d,%d; ", a, b);
    if (checkTerm >= 0 && !kept(checkTerm, level)) warn(formatText(" F1(%d*%d) need to be deleted\n", a, b));
  }
  out.endLine();
  std::printf("\n\n");
  std::fflush(stdout);
  if (!terms.environmentTerms) return;

  for (int k = 1; k <= environments; ++k) {
    printFlushed(stdout, formatText("\nLocation or Year < %d >:\n", k));
    for (int level = 1; level <= pairLevels; ++level) {
      const int environmentLevel = (k - 1) * pairLevels + level;
      if (!kept(mainCount + pairTerm, environmentLevel)) continue;
      const auto [a, b] = parentsOf(level);
      out.numbers({a, b, k});
      if (checkTerm >= 0 && !kept(mainCount + checkTerm, environmentLevel))
        warn(formatText(" F1(%d*%d) in %d need to be deleted\n", a, b, k));
    }
    out.endLine();
  }
  if (program.seedDialect || !program.environmentParentTables) return;
  for (int k = 1; k <= environments; ++k) {
    std::printf("\nLocation or Year < %d >:\n", k);
    for (int level = 1; level <= parentLevels; ++level)
      if (kept(mainCount + program.additiveTerm, (k - 1) * parentLevels + level))
        out.append(formatText("%d,%d ", level, k));
    out.endLine();
  }
}

// The labels the seed dialect writes between the term names and "Error".
std::span<const std::string_view> covarianceLabels(const CropProgram& program) {
  if (!program.seedDialect) return {};
  return program.seedDialect->covarianceLabels;
}

void printCompletion(const CropProgram& program, const std::string& traitPath) {
  auto print = [&](const std::string& line) { std::fputs(fillText(line, {{"file", traitPath}}).c_str(), stderr); };
  if (chinese()) {
    for (std::string_view line : program.completionChinese)
      print(program.completionEncoding ? encodeText(line, *program.completionEncoding) : programText(line));
  } else {
    for (std::string_view line : program.completionEnglish) print(std::string(line));
  }
  std::fflush(stderr);
}

const CodeRow* findCodeRow(const std::vector<CodeRow>& table, int code) {
  for (const CodeRow& row : table)
    if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) return &row;
  return nullptr;
}

}  // namespace

std::vector<CodeRow> additiveDominanceRows(int a, int d) {
  return {
      {{0}, {{a, Slot::I, 2}, {d, Slot::I, 1}}},
      {{1}, {{a, Slot::I, 1}, {a, Slot::J, 1}, {d, Slot::IJ, 1}}},
      {{2}, {{a, Slot::I, 1}, {a, Slot::J, 1}, {d, Slot::I, 0.25f}, {d, Slot::J, 0.25f}, {d, Slot::IJ, 0.5f}}},
      {{3, 5}, {{a, Slot::I, 1.5f}, {a, Slot::J, 0.5f}, {d, Slot::I, 0.5f}, {d, Slot::IJ, 0.5f}}},
      {{4, 6}, {{a, Slot::I, 0.5f}, {a, Slot::J, 1.5f}, {d, Slot::J, 0.5f}, {d, Slot::IJ, 0.5f}}},
  };
}

std::vector<CodeRow> maternalGenotypeRows(int m) {
  return {
      {{0, 1, 5}, {{m, Slot::I, 1}}},
      {{2, 3, 4}, {{m, Slot::IJ, 1}}},
      {{6}, {{m, Slot::J, 1}}},
  };
}

std::vector<CodeRow> joinCodeTables(const std::vector<std::vector<CodeRow>>& tables) {
  std::vector<CodeRow> joined;
  for (const CodeRow& first : tables.front())
    for (int code : first.codes) {
      CodeRow row{{code}, {}};
      for (const std::vector<CodeRow>& table : tables) {
        const CodeRow* part = findCodeRow(table, code);
        assert(part && "every table of a join has a row for every code");
        row.loads.insert(row.loads.end(), part->loads.begin(), part->loads.end());
      }
      joined.push_back(std::move(row));
    }
  return joined;
}

namespace {

// One run of a crop, animal or seed generator.
class CropRun : public GeneratorRun {
 public:
  explicit CropRun(const CropProgram& program) : program_(program) { writeTemplate = program.writeTemplate; }

  void start(int argc, char** argv) override {
    if (!program_.printBanner) return;
    setChinese(argc > 1 && isChineseArgument(argv[1]));
    program_.printBanner();
  }

  void readArguments(int argc, char** argv) override {
    arguments_ = readGeneratorArguments(argc, argv, program_.requiredArguments, program_.argumentError);
    dataPath = arguments_.dataPath;
  }

  void work() override {
    const CropProgram& program = program_;
    const DataTable data = parseDataTable(readWholeFile(dataFile, dataPath), dataPath, dataLayout(program));
    const CropDesign design = surveyRecords(program, data);
    const PairNumbering pairs =
        program.pairTerm >= 0 ? PairNumbering(design.parents, design.crosses) : PairNumbering(design.parents, {});
    writeTraitFile(valuesFile, data);
    const bool blockTerm = takesBlockTerm(program, design, arguments_.blockSwitch);
    CropTerms terms = buildTerms(program, data, design, pairs, blockTerm);

    ModelSummary summary;
    summary.designColumnCount = data.designColumnCount;
    summary.traitCount = data.traitCount;
    summary.recordCount = data.recordCount;
    summary.environmentCount = design.environments;
    summary.modelCode = program.modelCode;
    summary.blockCounts = design.blockCounts;
    for (long r = 1; r <= data.recordCount; ++r) summary.recordEnvironment.push_back(data.designValue(r, kEnvironment));
    summary.fixedEffectValues = askPriors(program, data, design.environments, terms.list);

    const Incidence incidence = fillIncidence(program, data, pairs, terms);
    if (program.blankLinesAfterIncidence) printFlushed(stdout, "\n\n");
    dropEmptyColumns(terms.list, incidence);
    if (program.flushAfterDropping) std::fflush(stdout);

    ModelText text;
    appendCountLines(text, summary, terms.list);
    appendTermNames(text, terms.list, covarianceLabels(program));
    appendModelBody(text, summary, terms.list, incidence);
    appendLevelTables(text, program, terms, pairs, design.environments);
    writeText(modelFile, text.text());
  }

  void complete() override { printCompletion(program_, valuesFile.path()); }

 private:
  const CropProgram& program_;
  GeneratorArguments arguments_;
};

}  // namespace

int CropGenerator::run(const RegisteredProgram& entry, int argc, char** argv) const {
  CropRun run(program_);
  return runLifecycle(entry, profile(), run, argc, argv);
}

}  // namespace marl::gen
