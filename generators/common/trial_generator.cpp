/*
 * Turns the data table of a regional trial into a trait file and a model text. TrialRun::work
 * drives it: a survey of the records gives the factor counts and the blocks of each year-location
 * cell, buildModel picks fixed columns and random terms from a design table, and fillIncidence
 * notes which records load which term level. Empty columns are then dropped, and one of two
 * writers lays out the text. The survey and the model are passed along to all later steps, which
 * rely on their counts, so the order of the steps in work matters.
 */
#include "generators/common/trial_generator.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "generators/common/data_table.h"
#include "generators/common/generator_text.h"
#include "generators/common/incidence.h"
#include "generators/common/level_limit.h"
#include "generators/common/model_text.h"
#include "generators/common/stdin_answers.h"
#include "generators/common/trait_file_writer.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl::gen {
namespace {

// The factors of a record, as indices into its factor levels.
enum Factor { kVar, kTreat, kYear, kLoc, kFactorCount };
using FactorLevels = std::array<long long, kFactorCount>;

// A random term (or an interaction map) of the trial models.
struct Interaction {
  // Encoded by buildModel with the profile's text encoding before it enters the term list.
  const char* name;                // UTF-8; written in the program's encoding
  std::vector<Factor> levelOrder;  // slowest first; empty: the block term
  std::vector<Factor> mapOrder;    // the factor levels of a map entry
  const char* mapLabel = nullptr;  // console label of the map
  bool filled = true;              // false: listed, but no record loads it
};

const Interaction kVarTerm{"Var", {kVar}};
const Interaction kTreatTerm{"Treat", {kTreat}};
const Interaction kYearTerm{"Year", {kYear}};
const Interaction kLocTerm{"Loc", {kLoc}};
const Interaction kVarTreat{"Var×Treat", {kVar, kTreat}, {kVar, kTreat}, "GT"};
const Interaction kYearLoc{"Year×Loc", {kYear, kLoc}, {kYear, kLoc}, "YL"};
const Interaction kVarYear{"Var×Year", {kVar, kYear}, {kVar, kYear}, "GY"};
const Interaction kVarLoc{"Var×Loc", {kVar, kLoc}, {kVar, kLoc}, "GL"};
const Interaction kTreatYear{"Treat×Year", {kTreat, kYear}, {kTreat, kYear}, "TY"};
const Interaction kTreatLoc{"Treat×Loc", {kTreat, kLoc}, {kTreat, kLoc}, "TL"};
// The Test designs count its levels year slowest, the Treat designs variety slowest.
const Interaction kVarYearLocByYear{"Var×Year×Loc", {kYear, kVar, kLoc}, {kVar, kYear, kLoc}, "GYL"};
const Interaction kVarYearLocByVariety{"Var×Year×Loc", {kVar, kYear, kLoc}, {kVar, kYear, kLoc}, "GYL"};
const Interaction kTreatYearLoc{"Treat×Year×Loc", {kTreat, kYear, kLoc}, {kTreat, kYear, kLoc}, "TYL"};
const Interaction kVarTreatYear{"Var×Treat×Year", {kVar, kTreat, kYear}, {kVar, kTreat, kYear}, "GTY"};
const Interaction kVarTreatLoc{"Var×Treat×Loc", {kVar, kTreat, kLoc}, {kVar, kTreat, kLoc}, "GTL"};
// Its levels are counted and checked like those of other terms, but fillIncidence passes over it,
// so it has no entries when dropEmptyColumns runs. Without a map order and label it must not be
// put into a map list.
const Interaction kVarTreatYearLoc{"Var×Treat×Year×Loc", {kVar, kTreat, kYear, kLoc}, {}, nullptr, false};
// The empty level order marks the term whose levels come from the survey's block count instead of
// factor counts. buildModel also recognises it by address, so term lists must point to this object
// and not to a copy.
const Interaction kBlockTerm{"Block", {}};

// When a listed term or a map is part of the model.
struct Condition {
  bool years = false;      // Y > 1
  bool locations = false;  // L > 1
  bool blocks = false;     // a cell holds more than one block
  bool randomGenotype = false;
  bool fourWayTerm = false;  // the program lists the four-way interaction
};

// The flags default to false, so an entry such as {&kLocTerm} is unconditional; the first extra
// value in a list is onlyWithBlocks, the second onlyWithFourWayTerm.
struct ListedTerm {
  const Interaction* term;
  bool onlyWithBlocks = false;
  bool onlyWithFourWayTerm = false;
};

struct ConditionalMap {
  const Interaction* map;
  Condition when;
};

// What the Test and the Treat designs differ in.
struct DesignTable {
  int designColumnCount;
  // Either 1, variety alone, or 3, variety, treatment and their combination. Code that tests for 3
  // is asking whether the design has treatments.
  int fixedFactorCount;
  std::vector<ListedTerm> termLists[2][2];  // [years vary][locations vary], genotype fixed
  std::vector<const Interaction*> randomGenotypeTerms;  // put in front with the genotype random
  bool randomGenotypeInOneCell;  // the genotype terms also with one year and one location
  std::vector<ConditionalMap> maps;
  bool fixedAndRandomCountsOnOneLine;
};

// The lists for one and for several locations are the same, so Loc and Var×Loc are listed even
// when the data have a single location. The block term stands last in each list, which buildModel
// needs to set the trailing term count.
const DesignTable kTestDesign{
    .designColumnCount = 4,
    .fixedFactorCount = 1,
    .termLists = {{{{&kLocTerm}, {&kVarLoc}, {&kBlockTerm, true}},  // one year, one location
                   {{&kLocTerm}, {&kVarLoc}, {&kBlockTerm, true}}},  // one year, several locations
                  {{{&kYearTerm}, {&kLocTerm}, {&kYearLoc}, {&kVarYear}, {&kVarLoc}, {&kVarYearLocByYear, true},
                    {&kBlockTerm, true}},
                   {{&kYearTerm}, {&kLocTerm}, {&kYearLoc}, {&kVarYear}, {&kVarLoc}, {&kVarYearLocByYear, true},
                    {&kBlockTerm, true}}}},
    .randomGenotypeTerms = {&kVarTerm},
    .randomGenotypeInOneCell = true,
    .maps = {{&kYearLoc, {.years = true, .locations = true}},
             {&kVarYear, {.years = true}},
             {&kVarLoc, {.locations = true}},
             {&kVarYearLocByYear, {.years = true, .locations = true, .blocks = true}}},
    .fixedAndRandomCountsOnOneLine = true,
};

// With one year and one location the list is empty and randomGenotypeInOneCell is false, so the
// model then has no random terms, whichever way the genotype is treated. With several years but
// one location Var×Treat×Year can be a term while its map is left out, because the map asks for
// locations too.
const DesignTable kTreatDesign{
    .designColumnCount = 5,
    .fixedFactorCount = 3,
    .termLists = {{{},  // one year, one location: no random term
                   {{&kLocTerm}, {&kVarLoc}, {&kTreatLoc}, {&kVarTreatLoc, true}, {&kBlockTerm, true}}},
                  {{{&kYearTerm}, {&kVarYear}, {&kTreatYear}, {&kVarTreatYear, true}, {&kBlockTerm, true}},
                   {{&kYearTerm},
                    {&kLocTerm},
                    {&kYearLoc},
                    {&kVarYear},
                    {&kVarLoc},
                    {&kTreatYear},
                    {&kTreatLoc},
                    {&kVarYearLocByVariety},
                    {&kTreatYearLoc},
                    {&kVarTreatYear},
                    {&kVarTreatLoc},
                    {&kVarTreatYearLoc, true, true},
                    {&kBlockTerm, true}}}},
    .randomGenotypeTerms = {&kVarTerm, &kTreatTerm, &kVarTreat},
    .randomGenotypeInOneCell = false,
    .maps = {{&kVarTreat, {.randomGenotype = true}},
             {&kYearLoc, {.years = true, .locations = true}},
             {&kVarYear, {.years = true}},
             {&kTreatYear, {.years = true}},
             {&kVarLoc, {.locations = true}},
             {&kTreatLoc, {.locations = true}},
             {&kVarYearLocByVariety, {.years = true, .locations = true}},
             {&kTreatYearLoc, {.years = true, .locations = true}},
             {&kVarTreatYear, {.years = true, .locations = true}},
             {&kVarTreatLoc, {.years = true, .locations = true}}},
    .fixedAndRandomCountsOnOneLine = false,
};

const DesignTable& designTable(TrialDesign design) {
  return design == TrialDesign::Test ? kTestDesign : kTreatDesign;
}

// A false flag in `when` asks for nothing; a true one needs the same flag in `model`. {.years =
// true} therefore holds with one location or several, as long as there are several years.
bool holds(const Condition& when, const Condition& model) {
  return (!when.years || model.years) && (!when.locations || model.locations) && (!when.blocks || model.blocks) &&
         (!when.randomGenotype || model.randomGenotype) && (!when.fourWayTerm || model.fourWayTerm);
}

// Where a record holds each factor and its block: design columns (1-based)
// variety, year, location, then the treatment (Treat designs) and the block.
struct TrialColumns {
  // Indexed by Factor, that is variety, treatment, year, location, which is not the order of the
  // columns in the data file.
  int factor[kFactorCount];  // 0: the design has no such factor (one level)
  int block;
};
// Variety in column 1, no treatment, year in 2, location in 3 and the block in 4.
constexpr TrialColumns kTestColumns{{1, 0, 2, 3}, 4};
constexpr TrialColumns kTreatColumns{{1, 4, 2, 3}, 5};

// Product that stops at LLONG_MAX, beyond every level limit.
long long product(long long a, long long b) {
  // The builtin returns true on overflow. Once the result is LLONG_MAX it stays there through
  // further factors of 1 or more, so a chain of products can be checked once at its end.
  long long result;
  return __builtin_mul_overflow(a, b, &result) ? LLONG_MAX : result;
}

// One year-location cell of the data and its block columns.
struct Cell {
  // Numbers the cells from 1 with the year slowest: with L = 3, year 2 and location 1 give 1 * 3 +
  // 1 = 4.
  long long key;         // (y - 1) * L + l
  int blocks = 0;        // largest block number of the cell
  long long offset = 0;  // block columns of the multi-block cells before it
};

// What the record pass learns about the design.
struct TrialSurvey {
  const TrialColumns* columns;
  // A factor the design lacks keeps the count 1, which matches the level 1 that level() returns
  // for it, so products and level numbers need no special case.
  FactorLevels counts{1, 1, 1, 1};             // V, T, Y, L
  std::array<DataCell, kFactorCount> countAt;  // first record holding each count
  std::vector<Cell> cells;                     // ascending keys
  long long blockLevels = 0;                   // B
  DataCell largestBlockAt;

  int level(const DataTable& data, long r, Factor f) const {
    return columns->factor[f] ? data.designValue(static_cast<int>(r), columns->factor[f]) : 1;
  }
  FactorLevels levels(const DataTable& data, long r) const {
    FactorLevels f;
    for (int k = 0; k < kFactorCount; ++k) f[k] = level(data, r, static_cast<Factor>(k));
    return f;
  }
  int block(const DataTable& data, long r) const { return data.designValue(static_cast<int>(r), columns->block); }
  // Uses the location count, so it must not be called before surveyRecords has set the counts.
  long long cellKey(const FactorLevels& f) const { return (f[kYear] - 1) * counts[kLoc] + f[kLoc]; }
  // Binary search over the cells, which must be sorted and merged by then. The result is
  // dereferenced without a test for a missing key, so the levels must be those of a record of the
  // surveyed data.
  const Cell& cellOf(const FactorLevels& f) const {
    const long long key = cellKey(f);
    return *std::lower_bound(cells.begin(), cells.end(), key, [](const Cell& c, long long k) { return c.key < k; });
  }
  bool blocksPresent() const { return blockLevels > 1; }
};

// Makes two passes over the records, because a cell key needs the largest location number, which
// is known only after the first pass. The counts are the largest numbers found, not the number of
// different values: varieties 1, 2 and 5 give V = 5.
TrialSurvey surveyRecords(const DataTable& data, const TrialColumns& columns, TrialDesign design) {
  TrialSurvey survey;
  survey.columns = &columns;
  std::array<int, kFactorCount> largest{};
  int largestBlock = 0;
  for (long r = 1; r <= data.recordCount; ++r) {
    for (int k = 0; k < kFactorCount; ++k) {
      const int value = survey.level(data, r, static_cast<Factor>(k));
      // The strict comparison keeps the first record that reaches the maximum; checkLevels points
      // to that place in its message.
      if (columns.factor[k] && value > largest[k]) {
        largest[k] = value;
        survey.countAt[k] = {static_cast<int>(r), columns.factor[k]};
      }
    }
    const int block = survey.block(data, r);
    if (block > largestBlock) {
      largestBlock = block;
      survey.largestBlockAt = {static_cast<int>(r), columns.block};
    }
  }
  for (int k = 0; k < kFactorCount; ++k)
    if (columns.factor[k]) survey.counts[k] = largest[k];
  // The largest block of every year-location cell, cells in year, location order.
  for (long r = 1; r <= data.recordCount; ++r)
    survey.cells.push_back({survey.cellKey(survey.levels(data, r)), survey.block(data, r)});
  // The list starts with one entry per record. Sorting brings equal keys together, so the merge
  // below only has to compare each entry with the last one kept; the order among equal keys does
  // not matter, as the maximum is taken.
  std::sort(survey.cells.begin(), survey.cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
  std::vector<Cell> merged;
  for (const Cell& cell : survey.cells) {
    if (merged.empty() || merged.back().key != cell.key)
      merged.push_back(cell);
    else
      merged.back().blocks = std::max(merged.back().blocks, cell.blocks);
  }
  survey.cells = std::move(merged);
  // Gives consecutive column ranges to the cells with several blocks: cells of 3, 1 and 2 blocks
  // put the first at offset 0 and the third at offset 3, and B becomes 5. A cell with one block
  // adds no columns.
  for (Cell& cell : survey.cells)
    if (cell.blocks > 1) {
      cell.offset = survey.blockLevels;
      survey.blockLevels += cell.blocks;
    }

  const long n = data.recordCount;
  const int last = static_cast<int>(n);
  // Test prints the design values of the last record itself; Treat prints the counts of the whole
  // data set and only the block from the last record.
  if (design == TrialDesign::Test)
    std::fprintf(stderr, "\n Last Reading %d, %d, %d, %d\n Total # is %ld\n", data.designValue(last, 1),
                 data.designValue(last, 2), data.designValue(last, 3), data.designValue(last, 4), n);
  else
    std::fprintf(stderr, "\n Last Reading V=%lld, Y=%lld, L=%lld, T=%lld, B=%d\n Total # is %ld\n",
                 survey.counts[kVar], survey.counts[kYear], survey.counts[kLoc], survey.counts[kTreat],
                 survey.block(data, n), n);
  return survey;
}

// The levels of an interaction and the level of a record in it.
long long levelCount(const Interaction& term, const FactorLevels& counts) {
  // An empty level order would give 1, so callers take the level count of the block term from the
  // survey instead.
  long long levels = 1;
  for (Factor f : term.levelOrder) levels = product(levels, counts[f]);
  return levels;
}

// Reads the factor levels as digits of a number, the first factor slowest, and counts from 1. For
// Var×Loc with 4 locations, variety 2 and location 3 go from 0 to 1, then to 1 * 4 + 2 = 6, and
// the level is 7. Different combinations get different levels as long as each factor lies between
// 1 and its count.
long long levelOf(const Interaction& term, const FactorLevels& counts, const FactorLevels& f) {
  long long level = 0;
  for (Factor k : term.levelOrder) level = level * counts[k] + f[k] - 1;
  return level + 1;
}

// The model of one run: fixed columns, random terms and where they stand.
struct TrialModel {
  bool randomGenotype = false;
  Condition condition;
  long long fixedColumnCount = 0;
  std::vector<long long> fixedFactorLevels;  // V; or V, T, V*T
  // Runs parallel to list.terms: the same index means the same term in both, and fillIncidence
  // uses it as the term number.
  std::vector<const Interaction*> terms;     // in list order
  TermList list;
};

// Checks a level count that follows numbers of the data before anything is
// made for its levels; the message names the largest of its factors.
void checkLevels(const DataTable& data, const TrialSurvey& survey, const Interaction& term, long long levels,
                 const std::string& name) {
  if (term.levelOrder.empty()) return checkLevelCount(data, survey.largestBlockAt, name, levels);
  // Ties go to the factor that comes first in the level order. The block term has no factors and
  // was handled above with the place of the largest block.
  Factor largest = term.levelOrder.front();
  for (Factor f : term.levelOrder)
    if (survey.counts[f] > survey.counts[largest]) largest = f;
  checkLevelCount(data, survey.countAt[largest], name, levels);
}

// Settles everything that depends on the counts before any storage of that size is made: first the
// fixed columns, then the random terms chosen from the design table, each with its level check.
// The genotype terms, if random, come before the listed ones.
TrialModel buildModel(const TrialProgram& program, const DesignTable& design, const DataTable& data,
                      const TrialSurvey& survey, bool randomGenotype) {
  TrialModel model;
  model.randomGenotype = randomGenotype;
  const FactorLevels& counts = survey.counts;
  model.condition = {.years = counts[kYear] > 1,
                     .locations = counts[kLoc] > 1,
                     .blocks = survey.blocksPresent(),
                     .randomGenotype = randomGenotype,
                     .fourWayTerm = program.listsFourWayTerm};

  model.fixedFactorLevels = {counts[kVar]};
  if (design.fixedFactorCount == 3)
    model.fixedFactorLevels.insert(model.fixedFactorLevels.end(),
                                   {counts[kTreat], product(counts[kVar], counts[kTreat])});
  long long fixedColumns = 0;
  // Adds without overflow: the running sum is first cut to LLONG_MAX - levels, so the result is at
  // most LLONG_MAX even when V * T has already been capped there.
  for (long long levels : model.fixedFactorLevels) fixedColumns = std::min(LLONG_MAX - levels, fixedColumns) + levels;
  const Interaction& fixedFactors = design.fixedFactorCount == 3 ? kVarTreat : kVarTerm;
  // fixedColumnRecords and askPriors make one element per fixed column, so the count is checked
  // here. With the genotype random there is a single column and nothing to check.
  if (!randomGenotype)
    checkLevels(data, survey, fixedFactors, fixedColumns, encodeText(fixedFactors.name, program.profile->textEncoding));
  model.fixedColumnCount = randomGenotype ? 1 : fixedColumns;

  // The two conditions serve as indices 0 and 1, years first.
  const std::vector<ListedTerm>& listed = design.termLists[model.condition.years][model.condition.locations];
  if (randomGenotype && (design.randomGenotypeInOneCell || !listed.empty()))
    model.terms = design.randomGenotypeTerms;
  for (const ListedTerm& entry : listed)
    if ((!entry.onlyWithBlocks || model.condition.blocks) &&
        (!entry.onlyWithFourWayTerm || model.condition.fourWayTerm))
      model.terms.push_back(entry.term);

  long long columns = 0;
  for (const Interaction* term : model.terms) {
    const std::string name = encodeText(term->name, program.profile->textEncoding);
    const long long levels = term->levelOrder.empty() ? survey.blockLevels : levelCount(*term, counts);
    // Comes before the cast to int and the sum of the columns, both of which would go wrong with a
    // capped count such as LLONG_MAX.
    checkLevels(data, survey, *term, levels, name);
    columns += levels;
    model.list.terms.emplace_back(name, static_cast<int>(levels));
  }
  // Each term can pass its own check while the columns of all terms together still exceed the int
  // range.
  if (columns > INT_MAX) failTooManyLevels(columns);
  model.list.trailingTermCount = !model.terms.empty() && model.terms.back() == &kBlockTerm;
  return model;
}

// The fixed columns of a record: its variety; in Treat also its treatment and
// its variety-by-treatment cell; with the genotype random, the mean.
std::vector<long long> fixedColumnsOf(const TrialModel& model, const FactorLevels& counts, const FactorLevels& f) {
  if (model.randomGenotype) return {1};
  if (model.fixedFactorLevels.size() == 1) return {f[kVar]};
  const long long v = counts[kVar], t = counts[kTreat];
  // The columns stand in three groups, V, then T, then V * T with the variety slowest. With V = 3
  // and T = 2, variety 2 under treatment 1 loads columns 2, 3 + 1 = 4 and 3 + 2 + 2 + 1 = 8 of 11.
  return {f[kVar], v + f[kTreat], v + t + (f[kVar] - 1) * t + f[kTreat]};
}

// The records of each fixed column, ascending.
std::vector<std::vector<long>> fixedColumnRecords(const TrialModel& model, const DataTable& data,
                                                  const TrialSurvey& survey) {
  // Has an element for every fixed column, so a variety number that does not occur keeps an empty
  // list and is still written with the count 0. Going through the records in order makes the lists
  // ascending without a sort.
  std::vector<std::vector<long>> records(static_cast<size_t>(model.fixedColumnCount));
  for (long r = 1; r <= data.recordCount; ++r)
    for (long long column : fixedColumnsOf(model, survey.counts, survey.levels(data, r)))
      records[static_cast<size_t>(column - 1)].push_back(r);
  return records;
}

// Fixed-effect values and priors asked on standard error when the data have
// no traits.
std::vector<int> askPriors(const TrialProgram& program, const DataTable& data, TrialModel& model) {
  // Returned full of zeros when nothing is asked, because the writers go through one value per
  // fixed column in either case.
  std::vector<int> fixedEffects(static_cast<size_t>(model.fixedColumnCount), 0);
  if (data.traitCount != 0) return fixedEffects;
  if (program.askFixedEffectValues)
    for (long long k = 1; k <= model.fixedColumnCount; ++k) {
      std::fprintf(stderr, "Fix Effect Value (Genotype): %lld   ", k);
      fixedEffects[static_cast<size_t>(k - 1)] = answerWhole();
    }
  // The answers are taken in a fixed order: fixed effects if the program asks for them, then one
  // prior per term in list order, and the error last. Input prepared in a file must follow it.
  for (int k = 1; k <= model.list.count(); ++k) {
    std::fprintf(stderr, " Var <%d> =  ", k);
    model.list.terms[static_cast<size_t>(k - 1)].prior = answerWhole();
  }
  std::fputs(program.errorPriorPrompt, stderr);
  model.list.errorPrior = answerWhole();
  return fixedEffects;
}

// Gives each record a load of 1 in one level of each filled term. The level numbers are those of
// the full list, before empty columns are dropped.
Incidence fillIncidence(const TrialModel& model, const DataTable& data, const TrialSurvey& survey) {
  Incidence incidence(model.list);
  for (long r = 1; r <= data.recordCount; ++r) {
    const FactorLevels f = survey.levels(data, r);
    for (size_t t = 0; t < model.terms.size(); ++t) {
      const Interaction& term = *model.terms[t];
      if (!term.filled) continue;
      // The block number counts within its cell, so the offset of the cell makes it a column of
      // the whole trial: block 2 of a cell with offset 3 is level 5.
      const long long level = term.levelOrder.empty() ? survey.cellOf(f).offset + survey.block(data, r)
                                                      : levelOf(term, survey.counts, f);
      incidence.set(r, static_cast<int>(t), static_cast<int>(level), 1);
    }
  }
  // Must follow the last set, as the writers take the entries column by column.
  incidence.groupByColumn();
  return incidence;
}

// Line 2 of both dialects.
void appendCounts(ModelText& out, const DataTable& data, const TrialModel& model, int modelCode) {
  // The column and level counts of the random terms are the kept ones, so dropEmptyColumns must
  // have run on the list; the fixed columns are counted in full, empty ones included.
  const TermList& list = model.list;
  out.numbers({data.recordCount, static_cast<long>(model.fixedColumnCount), list.count(), keptColumnCount(list),
               largestKeptLevelCount(list), list.count() + 1, modelCode, list.trailingTermCount});
  out.endLine();
}

void appendTermLevels(ModelText& out, const TermList& list) {
  // Writes a pair of kept levels and prior for each term, then the error's prior alone, as the
  // error has no level count.
  for (const Term& term : list.terms) out.numbers({term.keptLevels, term.prior});
  out.number(list.errorPrior);
  out.endLine();
}

void appendColumnRecordCounts(ModelText& out, const Incidence& incidence) {
  // The entries of a column lie next to each other, so the pointer difference is the number of
  // records that load it.
  incidence.forEachColumn(
      [&](int, int, const IncidenceEntry* first, const IncidenceEntry* last) { out.number(last - first); });
}

void appendFixedRecordList(ModelText& out, const std::vector<std::vector<long>>& fixedRecords) {
  // Nothing marks where one column ends and the next begins; a reader has to split the list with
  // the record counts written before it.
  for (const std::vector<long>& records : fixedRecords)
    for (long r : records) out.number(r);
  out.endLine();
}

// Writes the layout in which loads are implied: records are listed without the value 1. The counts
// go out before the lists they divide, so the order of the blocks below is part of the format.
void writeFixedDialect(ModelText& out, const DesignTable& design, const DataTable& data, const TrialSurvey& survey,
                       const TrialModel& model, const std::vector<int>& fixedEffects, const Incidence& incidence,
                       int modelCode) {
  const FactorLevels& counts = survey.counts;
  out.numbers({data.traitCount, design.fixedFactorCount, static_cast<long>(counts[kYear]),
               static_cast<long>(counts[kLoc])});
  out.endLine();
  appendCounts(out, data, model, modelCode);

  for (int value : fixedEffects) out.number(value);
  // Holds the largest block number in any cell of each year; a year number without records stays
  // 0.
  std::vector<int> yearBlocks(static_cast<size_t>(counts[kYear]), 0);
  for (const Cell& cell : survey.cells) {
    // Takes the year back out of the cell key: with L = 3, key 4 gives (4 - 1) / 3 = 1, the second
    // year.
    int& blocks = yearBlocks[static_cast<size_t>((cell.key - 1) / counts[kLoc])];
    blocks = std::max(blocks, cell.blocks);
  }
  for (int blocks : yearBlocks) out.number(blocks);
  out.endLine();

  for (long long levels : model.fixedFactorLevels) out.number(static_cast<long>(levels));
  appendTermLevels(out, model.list);

  const std::vector<std::vector<long>> fixedRecords = fixedColumnRecords(model, data, survey);
  for (const std::vector<long>& records : fixedRecords) out.number(static_cast<long>(records.size()));
  // Test keeps the counts of the fixed and the random columns on one line; Treat starts a new line
  // between them.
  if (!design.fixedAndRandomCountsOnOneLine) out.endLine();
  appendColumnRecordCounts(out, incidence);
  out.endLine();
  appendFixedRecordList(out, fixedRecords);

  // One line per term, its kept columns in turn.
  int term = 0;
  incidence.forEachColumn([&](int t, int, const IncidenceEntry* first, const IncidenceEntry* last) {
    // Lines are closed when a later term begins, so a term without kept columns still gets its
    // empty line. If terms 0 and 2 have columns, two line ends are written before term 2.
    for (; term < t; ++term) out.endLine();
    for (const IncidenceEntry* entry = first; entry != last; ++entry) out.number(entry->record);
  });
  // Closes the line of the last term with columns and adds the empty lines of those after it.
  for (; term < model.list.count(); ++term) out.endLine();

  for (long r = 1; r <= data.recordCount; ++r) out.number(survey.level(data, r, kVar));
  out.endLine();
  appendTermNames(out, model.list);
}

// The combinations of the map's factors that occur, in its term's level
// order; the count goes to standard error with the map's label. A map of
// three factors is written only with its term, whose level count is checked.
void appendInteractionMap(ModelText& out, const Interaction& map, const DataTable& data, const TrialSurvey& survey) {
  std::vector<std::pair<long long, long>> levels;  // level, first record holding it
  levels.reserve(static_cast<size_t>(data.recordCount));
  for (long r = 1; r <= data.recordCount; ++r)
    levels.emplace_back(levelOf(map, survey.counts, survey.levels(data, r)), r);
  // Records were added in ascending order and the sort is stable, so unique leaves the first
  // record of each level. Any record of a level would do for the factor levels, since all of them
  // share the same combination.
  std::stable_sort(levels.begin(), levels.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const auto sameLevel = [](const auto& a, const auto& b) { return a.first == b.first; };
  levels.erase(std::unique(levels.begin(), levels.end(), sameLevel), levels.end());
  out.number(static_cast<long>(levels.size()));
  for (const auto& [level, record] : levels) {
    const FactorLevels f = survey.levels(data, record);
    // The entries are sorted by the term's level order but written in the map's order: in Test the
    // Var×Year×Loc map runs year slowest, while each entry reads variety, year, location.
    for (Factor k : map.mapOrder) out.number(static_cast<long>(f[k]));
  }
  out.endLine();
  std::fprintf(stderr, "%s = %zu\n", map.mapLabel, levels.size());
}

// Writes the layout with explicit loads and, at the end, the maps that tell which factor levels
// belong together. It has the term names near the top, where the fixed layout has them last.
void writeRandomDialect(ModelText& out, const DesignTable& design, const DataTable& data,
                        const TrialSurvey& survey, const TrialModel& model, const std::vector<int>& fixedEffects,
                        const Incidence& incidence, int modelCode) {
  out.numbers({design.designColumnCount, data.traitCount});
  out.endLine();
  appendCounts(out, data, model, modelCode);
  appendTermNames(out, model.list);

  const std::vector<std::vector<long>> fixedRecords = fixedColumnRecords(model, data, survey);
  for (size_t k = 0; k < fixedRecords.size(); ++k) {
    // The fixed-effect value is the one answered in askPriors, or 0 if it was not asked for.
    out.numbers({fixedEffects[k], static_cast<long>(fixedRecords[k].size())});
    out.endLine();
  }
  appendTermLevels(out, model.list);
  for (const std::vector<long>& records : fixedRecords) {
    const long count = static_cast<long>(records.size());
    out.numbers({count, count});
  }
  out.endLine();
  appendColumnRecordCounts(out, incidence);
  out.endLine();
  appendFixedRecordList(out, fixedRecords);

  incidence.forEachColumn([&](int, int, const IncidenceEntry* first, const IncidenceEntry* last) {
    // Each record is followed by its load, the 1 set in fillIncidence, and each column has a line
    // of its own.
    for (const IncidenceEntry* entry = first; entry != last; ++entry) out.numbers({entry->record, 1});
    out.endLine();
  });

  const FactorLevels& counts = survey.counts;
  out.number(static_cast<long>(counts[kVar]));
  if (design.fixedFactorCount == 3) out.number(static_cast<long>(counts[kTreat]));
  out.numbers({static_cast<long>(counts[kYear]), static_cast<long>(counts[kLoc])});
  out.endLine();
  // The table order is the order in the file. The conditions are those of the model, so a map can
  // be written although its interaction is a fixed effect or not a term.
  for (const ConditionalMap& map : design.maps)
    if (holds(map.when, model.condition)) appendInteractionMap(out, *map.map, data, survey);
}

void printCompletion(const TrialProgram& program, const std::string& traitPath) {
  // Both messages go to standard error; the first one names the trait file, the second only says
  // that the run is done.
  if (program.completionNamesTraitFile)
    std::fputs(fillText(localized(kResultsStoredEnglish, kResultsStoredChinese), {{"file", traitPath}}).c_str(), stderr);
  else
    std::fputs(localized("\n Analysis Is Completed.\n ", "\n 电脑运算已完毕. \n ").c_str(), stderr);
  std::fputs(localized(kCloseScreenEnglish, kCloseScreenChinese).c_str(), stderr);
  std::fflush(stderr);
}

// One run of a regional-trial generator.
class TrialRun : public GeneratorRun {
 public:
  // Keeps a reference to the program, which must outlive the run.
  explicit TrialRun(const TrialProgram& program) : program_(program) {
    texts = program.files;
    writeTemplate = program.writeTemplate;
  }

  void readArguments(int argc, char** argv) override {
    // Guards the reads of argv below: requiredArguments has to be at least 2, and at least 3 for a
    // program with the genotype switch.
    if (argc - 1 < program_.requiredArguments) throw RunError(program_.argumentError);
    setChinese(isChineseArgument(argv[1]));
    dataPath = argv[2];
    modelCode_ = program_.modelCode;
    if (program_.genotypeSwitch) {
      int genotype = 0;
      if (!parseWholeNumber(argv[3], genotype) || (genotype != 0 && genotype != 1))
        throw RunError(program_.argumentError);
      // The switch is 0 for a random genotype and 1 for a fixed one; anything else ends the run
      // with the argument message.
      randomGenotype_ = genotype == 0;
      // Replaces the program's own model code by the 0 or 1 just read.
      if (program_.modelCodeIsGenotypeSwitch) modelCode_ = genotype;
    }
  }

  // Runs the steps in the order their data need: the levels are checked before the trait file is
  // written and before the user is asked anything, and empty columns are dropped before the text
  // is made.
  void work() override {
    const TrialProgram& program = program_;
    const DesignTable& design = designTable(program.design);
    const TrialColumns& columns = program.design == TrialDesign::Test ? kTestColumns : kTreatColumns;
    const DataFileLayout layout{
        .designColumnCount = design.designColumnCount,
        .designMinimum = std::vector<int>(static_cast<size_t>(design.designColumnCount), 1),
        .texts = &kGeneratorDataTexts,
    };
    const std::string dataText = readWholeFile(dataFile, dataPath);
    std::fclose(dataFile);
    // The table is parsed from the text in memory, so the file is closed early and the member no
    // longer points to it.
    dataFile = nullptr;
    const DataTable data = parseDataTable(dataText, dataPath, layout);
    const TrialSurvey survey = surveyRecords(data, columns, program.design);
    TrialModel model = buildModel(program, design, data, survey, randomGenotype_);
    writeTraitFile(valuesFile, data);
    // Also stores the answered priors in model.list, from which the writers take them.
    const std::vector<int> fixedEffects = askPriors(program, data, model);

    const Incidence incidence = fillIncidence(model, data, survey);
    dropEmptyColumns(model.list, incidence);
    std::fflush(stdout);

    // The whole model text is built in memory and handed to the model file in one piece at the
    // end.
    ModelText text;
    if (program.dialect == TrialDialect::Fixed)
      writeFixedDialect(text, design, data, survey, model, fixedEffects, incidence, modelCode_);
    else
      writeRandomDialect(text, design, data, survey, model, fixedEffects, incidence, modelCode_);
    writeText(modelFile, text.text());
  }

  void complete() override { printCompletion(program_, valuesFile.path()); }

 private:
  const TrialProgram& program_;
  bool randomGenotype_ = false;
  int modelCode_ = 1;
};

}  // namespace

// Each call makes a fresh TrialRun, so no state passes from one run to the next; the lifecycle
// calls back into its argument, work and completion methods.
int TrialGenerator::run(const RegisteredProgram& entry, int argc, char** argv) const {
  TrialRun run(program_);
  return runLifecycle(entry, profile(), run, argc, argv);
}

}  // namespace marl::gen
