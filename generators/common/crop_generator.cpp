#include "crop_generator.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "data_table.h"
#include "generator_text.h"
#include "incidence.h"
#include "model_file.h"
#include "pair_numbering.h"
#include "program_profile.h"
#include "stdin_answers.h"
#include "trait_file.h"

namespace marl::gen {
namespace {

enum CropColumn { kEnvironment, kFemale, kMale, kGeneration, kBlock };

const DataLayout kCropLayout{
    .design = {{DesignRule::Positive}, {DesignRule::Positive}, {DesignRule::Positive}, {DesignRule::Whole},
               {DesignRule::Positive}},
    .environmentColumn = kEnvironment,
};

// What the record pass learns about the design.
struct CropDesign {
  int environments = 0;
  int parents = 1;
  int largestBlock = 1;
  int largestCode = 0;
  std::vector<int> blockCounts;  // largest block of environment k at [k - 1]
  CrossRanges crosses;
};

CropDesign surveyRecords(const DataTable& data) {
  CropDesign design;
  for (long r = 1; r <= data.recordCount; ++r) {
    const int environment = data.designValue(r, kEnvironment);
    const int female = data.designValue(r, kFemale);
    const int male = data.designValue(r, kMale);
    const int block = data.designValue(r, kBlock);
    design.environments = std::max(design.environments, environment);
    design.blockCounts.resize(static_cast<size_t>(design.environments), 1);
    design.blockCounts[environment - 1] = std::max(design.blockCounts[environment - 1], block);
    design.parents = std::max({design.parents, female, male});
    design.largestBlock = std::max(design.largestBlock, block);
    design.largestCode = std::max(design.largestCode, data.designValue(r, kGeneration));
    if (female != male) design.crosses.add(female, male);
  }
  const long n = data.recordCount;
  std::printf("\n Last Reading %d, %d, %d, %d, %d\n Total # is %ld\n", data.designValue(n, kEnvironment),
              data.designValue(n, kFemale), data.designValue(n, kMale), data.designValue(n, kGeneration),
              data.designValue(n, kBlock), n);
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

CropTerms buildTerms(const CropProgram& program, const CropDesign& design, const PairNumbering& pairs,
                     int blockSwitch) {
  CropTerms terms;
  const int p = design.parents;
  const int pairLevels = pairs.levelCount();
  for (const MainTerm& main : program.terms) {
    int levels = p;
    if (main.levels == LevelSet::PairLevels) levels = pairLevels;
    if (main.levels == LevelSet::Maternal) levels = design.largestCode < 2 ? p : pairLevels;
    terms.mainLevels.push_back(levels);
    terms.list.terms.emplace_back(std::string(main.name), levels);
  }
  const int environments = design.environments;
  terms.environmentTerms = environments >= 2;
  if (terms.environmentTerms)
    for (size_t t = 0; t < program.terms.size(); ++t)
      terms.list.terms.emplace_back(std::string(program.terms[t].environmentName), terms.mainLevels[t] * environments);
  int totalBlocks = 0;
  for (int count : design.blockCounts) {
    terms.blockOffsets.push_back(totalBlocks);
    totalBlocks += count;
  }
  if (blockSwitch == 1 && design.largestBlock > 1) {
    terms.blockTerm = terms.list.count();
    terms.list.terms.emplace_back("Blk", totalBlocks);
    terms.list.trailingTermCount = 1;
  }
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
    for (int k = 1; k <= terms.count(); ++k) {
      std::printf(" Var <%d> =  ", k);
      terms.terms[k - 1].prior = answerWhole();
    }
    std::fputs(std::string(program.errorPriorPrompt).c_str(), stdout);
    terms.errorPrior = answerWhole();
  } else if (program.randomTermLines) {
    for (int k = 1; k <= terms.count(); ++k) std::printf("Random Term = %d\n", k);
  }
  return fixedEffects;
}

const CodeRow& codeRow(const CropProgram& program, int code) {
  for (const CodeRow& row : program.codeTable)
    if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) return row;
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
    if (terms.blockTerm >= 0)
      incidence.set(r, terms.blockTerm, terms.blockOffsets[k - 1] + data.designValue(r, kBlock), 1);
    for (const Load& load : codeRow(program, code).loads) {
      int level = load.slot == Slot::I ? i : load.slot == Slot::J ? j : 0;
      if (load.slot == Slot::IJ) {
        const int pair = pairs.pairNumber(i, j);
        if (pair == 0)
          fail("Record %ld: generation code %d needs the pair level of two different parents, but Female %d and "
               "Male %d have none.",
               "第 %ld 条记录: 世代代码 %d 需要两个不同亲本的杂交组合, 但母本 %d 和父本 %d 没有杂交组合.", r, code, i, j);
        level = pairs.parents() + pair;
      }
      assert(level >= 1 && level <= terms.mainLevels[load.term]);
      incidence.set(r, load.term, level, load.coefficient);
      if (terms.environmentTerms)
        incidence.set(r, mainCount + load.term, (k - 1) * terms.mainLevels[load.term] + level, load.coefficient);
    }
  }
  return incidence;
}

// The pair table, the environment pair tables and the environment parent
// tables of the agronomy dialect, with their console echo.
void appendLevelTables(ModelText& out, const CropProgram& program, const CropTerms& terms,
                       const PairNumbering& pairs, int environments) {
  const bool everyParent = program.pairTerm < 0;
  const int mainCount = static_cast<int>(program.terms.size());
  const int pairTerm = everyParent ? 0 : program.pairTerm;
  const int pairLevels = everyParent ? pairs.parents() : terms.mainLevels[pairTerm];
  const int parentLevels = terms.mainLevels[program.additiveTerm];
  auto kept = [&](int term, int level) { return everyParent || terms.list.terms[term].isKept(level); };
  auto parentsOf = [&](int level) { return everyParent ? std::pair(level, level) : pairs.levelParents(level); };

  for (int level = 1; level <= pairLevels; ++level) {
    if (!kept(pairTerm, level)) continue;
    const auto [a, b] = parentsOf(level);
    out.numbers({a, b});
    std::printf("%d,%d; ", a, b);
  }
  out.endLine();
  std::printf("\n\n");
  std::fflush(stdout);
  if (!terms.environmentTerms) return;

  for (int k = 1; k <= environments; ++k) {
    std::printf("\nLocation or Year < %d >:\n", k);
    for (int level = 1; level <= pairLevels; ++level) {
      if (!kept(mainCount + pairTerm, (k - 1) * pairLevels + level)) continue;
      const auto [a, b] = parentsOf(level);
      out.numbers({a, b, k});
    }
    out.endLine();
  }
  for (int k = 1; k <= environments; ++k) {
    std::printf("\nLocation or Year < %d >:\n", k);
    for (int level = 1; level <= parentLevels; ++level)
      if (kept(mainCount + program.additiveTerm, (k - 1) * parentLevels + level))
        out.append(formatText("%d,%d ", level, k));
    out.endLine();
  }
}

void printCompletion(const CropProgram& program) {
  const auto& lines = chinese() ? program.completionChinese : program.completionEnglish;
  for (std::string_view line : lines) std::fputs(programText(line).c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int runCropGenerator(const CropProgram& program, int argc, char** argv) {
  selectProgram(program.name);
  const GeneratorArguments arguments = readGeneratorArguments(argc, argv, program.requiredArguments);
  std::FILE* dataFile = openDataFile(arguments.dataPath, program.writeTemplate);
  std::fflush(stderr);
  OutputFile modelFile = openModelFile(arguments.dataPath);
  OutputFile traitFile = openTraitFile(arguments.dataPath);

  const DataTable data = parseDataTable(readWholeFile(dataFile, arguments.dataPath), kCropLayout);
  const CropDesign design = surveyRecords(data);
  writeTraitFile(traitFile, data);

  const PairNumbering pairs =
      program.pairTerm >= 0 ? PairNumbering(design.parents, design.crosses) : PairNumbering(design.parents, {});
  CropTerms terms = buildTerms(program, design, pairs, arguments.blockSwitch);

  ModelSummary summary;
  summary.designColumnCount = data.designCount;
  summary.traitCount = data.traitCount;
  summary.recordCount = data.recordCount;
  summary.environmentCount = design.environments;
  summary.modelCode = program.modelCode;
  summary.blockCounts = design.blockCounts;
  for (long r = 1; r <= data.recordCount; ++r) summary.recordEnvironment.push_back(data.designValue(r, kEnvironment));
  summary.fixedEffectValues = askPriors(program, data, design.environments, terms.list);

  const Incidence incidence = fillIncidence(program, data, pairs, terms);
  dropEmptyColumns(terms.list, incidence);
  if (program.flushAfterDropping) std::fflush(stdout);

  ModelText text;
  appendCountLines(text, summary, terms.list);
  appendTermNames(text, terms.list);
  appendModelBody(text, summary, terms.list, incidence);
  appendLevelTables(text, program, terms, pairs, design.environments);
  std::fputs(text.text().c_str(), modelFile.file);
  closeOutput(modelFile);

  printCompletion(program);
  finishRun();
  return 0;
}

}  // namespace marl::gen
