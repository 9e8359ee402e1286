// qtl: the model generator of QTL data. It writes the cleaned table (".QTL",
// the complete records) that the QTL engines read in place of a trait file,
// and the model file of the QTL random model.
//
// A record holds an environment (argument 3 = 1), a block (argument 4 = 1)
// and a line number, the traits ("." missing) and a closing token. Records
// with a missing trait are left out of the table and the model, but their
// environment, block and line numbers still count for the largest ones. The
// terms: the line G, and with a block column the line by environment GE (with
// two or more environments), the environment En (two or more) and the block
// within environment Bk; the level of a record in each follows from its
// numbers (GE (e - 1) * lines + line, Bk the blocks of the environments
// before e + block), so neither the order of the records nor an environment
// whose records were all left out moves another one's levels.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "generators/common/data_table.h"
#include "generators/common/design_templates.h"
#include "generators/common/generator_text.h"
#include "generators/common/incidence.h"
#include "generators/common/level_limit.h"
#include "generators/common/model_text.h"
#include "generators/common/run_files.h"
#include "run_support/chain_arguments.h"
#include "run_support/console_program.h"
#include "run_support/program_profile.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace {

using namespace marl;
using namespace marl::gen;

constexpr ProgramProfile kProfile{};

struct QtlArguments {
  std::string dataPath;
  bool environmentColumn = false;  // argument 3
  bool blockColumn = false;        // argument 4
};

// Language, data path and the two column flags, each 0 or 1 (what the data
// hold: a flag of 2 would write a column to the table that the model does not
// count); argument 5 is not read.
QtlArguments readQtlArguments(int argc, char** argv) {
  const std::string argumentError = "Input arguments error.\n";
  const QtlChainArguments chain = parseQtlChainArguments(argc, argv, kQtlTokenCount - 1, argumentError);
  auto isFlag = [](int value) { return value == 0 || value == 1; };
  if (!isFlag(chain.environmentEffect) || !isFlag(chain.blockEffect)) throw RunError(argumentError);
  setChinese(chain.chinese());
  return {chain.dataPath, chain.environmentEffect == 1, chain.blockEffect == 1};
}

// Design columns (1-based; 0 when the data have none): environment, block,
// line.
struct QtlColumns {
  int environment = 0;
  int block = 0;
  int line = 0;
  int count() const { return line; }
};

QtlColumns columnsOf(const QtlArguments& arguments) {
  QtlColumns columns;
  int next = 1;
  if (arguments.environmentColumn) columns.environment = next++;
  if (arguments.blockColumn) columns.block = next++;
  columns.line = next;
  return columns;
}

DataFileTexts qtlDataTexts() {
  DataFileTexts texts = kGeneratorDataTexts;
  texts.tooFewTitles = {
      "The title line holds {titles} titles; the data need at least {designColumns}: the design columns and the "
      "closing column.",
      "标题行只有 {titles} 个标题; 数据至少需要 {designColumns} 个: 设计列和最后一列."};
  return texts;
}

// What the records tell of the design: the largest numbers over every record,
// the complete records that the model holds.
struct QtlDesign {
  int environments = 1;  // the largest environment number
  int lines = 0;         // the largest line number
  std::vector<int> blockCounts;  // largest block of environment e at [e - 1], at least 1
  DataCell largestEnvironmentAt, largestLineAt, largestBlockAt;
  std::vector<int> kept;  // data records without a missing trait, in file order
};

QtlDesign surveyRecords(const DataTable& data, const QtlColumns& columns) {
  QtlDesign design;
  auto raise = [&](int& largest, DataCell& at, int record, int column) {
    if (column == 0) return;
    const int value = data.designValue(record, column);
    if (value > largest) largest = value, at = {record, column};
  };
  int largestBlock = 1;
  for (int r = 1; r <= data.recordCount; ++r) {
    raise(design.environments, design.largestEnvironmentAt, r, columns.environment);
    raise(design.lines, design.largestLineAt, r, columns.line);
    raise(largestBlock, design.largestBlockAt, r, columns.block);
    if (!data.missingTrait[static_cast<size_t>(r - 1)]) design.kept.push_back(r);
  }
  if (design.kept.empty())
    fail("Every record of the data file lacks a trait value (\".\"); no record is left for the model.",
         "数据文件的每条记录都有缺失的性状值 (\".\"); 没有可用于模型的记录.");
  // The environments size a table: their number is checked first.
  if (design.environments > 1) checkLevelCount(data, design.largestEnvironmentAt, "En", design.environments);
  design.blockCounts.assign(static_cast<size_t>(design.environments), 1);
  if (columns.block)
    for (int r = 1; r <= data.recordCount; ++r) {
      int& count = design.blockCounts[static_cast<size_t>(
          (columns.environment ? data.designValue(r, columns.environment) : 1) - 1)];
      count = std::max(count, data.designValue(r, columns.block));
    }
  return design;
}

// The terms and where each record's levels lie.
struct QtlTerms {
  TermList list;
  int lineByEnvironment = -1;  // term index, -1: no such term
  int environment = -1;
  int block = -1;
  bool blockColumns = false;        // the block term has columns: some environment holds two blocks
  std::vector<int> blockOffsets;    // blocks of the environments before e at [e - 1]
};

QtlTerms buildTerms(const DataTable& data, const QtlDesign& design, bool blockFlag) {
  QtlTerms terms;
  const int E = design.environments;
  auto add = [&](const char* name, DataCell source, long long levels) {
    checkLevelCount(data, source, name, levels);
    terms.list.terms.emplace_back(name, static_cast<int>(levels));
    return terms.list.count() - 1;
  };
  add("G", design.largestLineAt, design.lines);
  if (blockFlag && E > 1)
    terms.lineByEnvironment = add("GE", E > design.lines ? design.largestEnvironmentAt : design.largestLineAt,
                                  1LL * E * design.lines);
  if (E > 1) terms.environment = add("En", design.largestEnvironmentAt, E);
  if (blockFlag) {
    long long blocks = 0;
    for (int count : design.blockCounts) {
      terms.blockOffsets.push_back(static_cast<int>(std::min<long long>(blocks, INT_MAX)));
      blocks += count;
    }
    terms.block = add("Bk", design.largestBlockAt, blocks);
    terms.blockColumns = blocks > E;
  }
  long long columns = 0;
  for (const Term& term : terms.list.terms) columns += term.levels;
  if (columns > INT_MAX) failTooManyLevels(columns);
  terms.list.trailingTermCount = blockFlag ? 1 : 0;
  return terms;
}

// The numbers of a kept record (1-based model record numbers follow the kept
// records in file order).
struct QtlRecord {
  int environment = 1;
  int block = 1;
  int line = 0;
};

QtlRecord recordOf(const DataTable& data, const QtlColumns& columns, int r) {
  QtlRecord record;
  if (columns.environment) record.environment = data.designValue(r, columns.environment);
  if (columns.block) record.block = data.designValue(r, columns.block);
  record.line = data.designValue(r, columns.line);
  return record;
}

Incidence fillIncidence(const DataTable& data, const QtlColumns& columns, const QtlDesign& design,
                        const QtlTerms& terms) {
  Incidence incidence(terms.list);
  for (size_t k = 0; k < design.kept.size(); ++k) {
    const long record = static_cast<long>(k) + 1;
    const QtlRecord r = recordOf(data, columns, design.kept[k]);
    incidence.set(record, 0, r.line, 1);
    if (terms.lineByEnvironment >= 0)
      incidence.set(record, terms.lineByEnvironment, (r.environment - 1) * design.lines + r.line, 1);
    if (terms.environment >= 0) incidence.set(record, terms.environment, r.environment, 1);
    if (terms.blockColumns)
      incidence.set(record, terms.block, terms.blockOffsets[static_cast<size_t>(r.environment - 1)] + r.block, 1);
  }
  incidence.groupByColumn();
  return incidence;
}

// The cleaned table: every title, then the complete records, each value
// followed by a tab and the record by " ;".
std::string qtlTable(const DataTable& data, const QtlDesign& design) {
  std::string text;
  for (const std::string& title : data.titles) text += title + "\t";
  text += "\n";
  for (int r : design.kept) {
    for (int c = 1; c <= data.designColumnCount; ++c) text += formatText("%d\t", data.designValue(r, c));
    for (const std::vector<float>& trait : data.traits)
      text += formatText("%g\t", static_cast<double>(trait[static_cast<size_t>(r - 1)]));
    text += " ;\n";
  }
  return text;
}

template <class T>
void sortUnique(std::vector<T>& values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
}

// After the incidence: the line number of every G level, the largest line
// number times the largest environment number, and with two or more
// environments the (line, environment) pairs present, by environment, then
// line.
void appendLevelLabels(ModelText& out, const DataTable& data, const QtlColumns& columns, const QtlDesign& design) {
  std::vector<std::pair<int, int>> present;  // (environment, line)
  std::vector<int> lines;
  for (int r : design.kept) {
    const QtlRecord record = recordOf(data, columns, r);
    present.emplace_back(record.environment, record.line);
    lines.push_back(record.line);
  }
  sortUnique(present);
  sortUnique(lines);
  for (int line : lines) out.number(line);
  out.endLine();
  out.append(formatText("%lld\n", 1LL * design.lines * design.environments));
  if (design.environments == 1) return;
  for (const auto& [environment, line] : present) out.numbers({line, environment});
  out.endLine();
}

// One run of the QTL generator: the QTL table in place of the trait file.
class QtlRun : public GeneratorRun {
 public:
  QtlRun() {
    // The opened data file goes unannounced, and the create question unasked.
    texts = {.opened = nullptr, .createQuestion = false};
    writeTemplate = writeDesignTemplate;
    writesQtlTable = true;
  }

  void readArguments(int argc, char** argv) override {
    arguments_ = readQtlArguments(argc, argv);
    dataPath = arguments_.dataPath;
  }

  void work() override {
    const std::string& path = dataPath;
    const QtlColumns columns = columnsOf(arguments_);
    const DataFileTexts dataTexts = qtlDataTexts();
    const DataTable data = parseDataTable(readWholeFile(dataFile, path), path,
                                          {.designColumnCount = columns.count(),
                                           .designMinimum = {1, 1, 1},
                                           .trailingColumnCount = 1,
                                           .texts = &dataTexts,
                                           .missingTrait = "."});
    const QtlDesign design = surveyRecords(data, columns);
    QtlTerms terms = buildTerms(data, design, arguments_.blockColumn);
    writeText(valuesFile, qtlTable(data, design));

    const Incidence incidence = fillIncidence(data, columns, design, terms);
    keepLoadedColumns(terms.list, incidence);

    // One fixed level, the general mean, holds every record.
    ModelSummary summary;
    summary.designColumnCount = columns.count();
    summary.traitCount = data.traitCount;
    summary.recordCount = static_cast<long>(design.kept.size());
    summary.environmentCount = 1;
    summary.modelCode = design.environments;
    summary.recordEnvironment.assign(design.kept.size(), 1);
    summary.fixedEffectValues = {design.blockCounts[0]};
    summary.blockCounts = {design.blockCounts[0]};
    ModelText text;
    appendCountLines(text, summary, terms.list);
    appendModelBody(text, summary, terms.list, incidence);
    appendLevelLabels(text, data, columns, design);
    writeText(modelFile, text.text());
  }

  void complete() override {
    const std::string completion = localized(std::string(kResultsStoredEnglish) + std::string(kCloseScreenEnglish),
                                             std::string(kResultsStoredChinese) + std::string(kCloseScreenChinese));
    printFlushed(stderr, fillText(completion, {{"file", modelFile.path()}}));
  }

 private:
  QtlArguments arguments_;
};

class QtlGenerator : public ConsoleProgram {
 public:
  QtlGenerator() : ConsoleProgram(kProfile) {}
  int run(const RegisteredProgram& entry, int argc, char** argv) const override {
    QtlRun run;
    return runLifecycle(entry, profile(), run, argc, argv);
  }
};

}  // namespace

namespace marl::programs {
const ConsoleProgram& qtl() {
  static const QtlGenerator program;
  return program;
}
}  // namespace marl::programs
