/*
 * Builds the designs of the full data and of jackknife samples from a parsed model file. Each
 * builder marks the records to keep; buildSample then renumbers them, copies the remaining
 * incidence under the new numbers and regroups the environments. The block jackknife starts with
 * planBlockSamples, which lists the blocks and uses sameDesignRows to find samples that can share
 * a preparation; placeBlockSamples turns that plan into file slots. Records, columns, terms and
 * samples are numbered from 1, so reads of the model's vectors subtract 1, while the keep flags
 * leave element 0 unused.
 */
#include "engines/common/sample_design.h"

#include <utility>

#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Builds the sample that keeps the records with keep[r] set (r = 1..n),
// leaving out column `droppedColumn` (0: none) of term `droppedTerm`.
SampleDesign buildSample(const ModelFile& model, const std::vector<bool>& keep, int droppedTerm = 0,
                         int droppedColumn = 0) {
  const int n = model.recordCount;
  const int T = model.randomTermCount;
  const int J = model.columnCount - (droppedColumn > 0 ? 1 : 0);
  const int E = model.environmentCount;
  SampleDesign sample;

  // Maps old record numbers to new ones, with 0 for a left-out record: keeping records 1, 3 and 4
  // of 4 gives 1, 0, 2, 3.
  std::vector<int> newNumber(static_cast<std::size_t>(n) + 1, 0);
  for (int r = 1; r <= n; ++r)
    if (keep[static_cast<std::size_t>(r)]) {
      sample.keptRecords.push_back(r);
      newNumber[static_cast<std::size_t>(r)] = static_cast<int>(sample.keptRecords.size());
    }

  RandomDesign& random = sample.random;
  random.n = static_cast<int>(sample.keptRecords.size());
  random.randomTermCount = T;
  random.L = J;
  random.termLevels = ivector(1, T);
  random.termOffset = ivector(1, T);
  // The offset is the number of columns before the term, taken after the dropped level is gone:
  // terms with 3 and 2 levels get offsets 0 and 3.
  for (int k = 1, offset = 0; k <= T; ++k) {
    random.termLevels[k] = model.levels(k) - (k == droppedTerm ? 1 : 0);
    random.termOffset[k] = offset;
    offset += random.termLevels[k];
  }
  // Column c of the sample is column source(c) of the model.
  auto source = [&](int c) { return droppedColumn > 0 && c >= droppedColumn ? c + 1 : c; };
  // The entries are counted in a pass of their own because the row lengths must be known before
  // the two ragged matrices are allocated.
  random.recordCount = ivector(1, J);
  for (int c = 1; c <= J; ++c)
    for (const int r : model.columns[static_cast<std::size_t>(source(c) - 1)].records)
      if (keep[static_cast<std::size_t>(r)]) ++random.recordCount[c];
  random.records = imatrix(J, 0, random.recordCount);
  random.coefs = FloatMatrix1(J, 0, random.recordCount, "allocation failure 1 in dmatrix()", "allocation failure 2 in dmatrix()");
  for (int c = 1; c <= J; ++c) {
    const ColumnIncidence& column = model.columns[static_cast<std::size_t>(source(c) - 1)];
    // k counts the kept entries and i all of them, so the row fills from 1 without gaps.
    // Renumbering preserves order, so ascending records stay ascending, and canonicalRows can take
    // the first entry as the column's first record.
    int k = 0;
    for (std::size_t i = 0; i < column.records.size(); ++i) {
      const int r = column.records[i];
      if (!keep[static_cast<std::size_t>(r)]) continue;
      ++k;
      random.records[c][k] = newNumber[static_cast<std::size_t>(r)];
      random.coefs[c][k] = column.coefficients[i];
    }
  }
  random.priors = floatVector(1, T + 1);
  random.priors.fill(1.0f);

  // Each fixed level keeps its listed records that the sample keeps, under
  // their new numbers (records grouped by environment keep their runs).
  FixedIncidence& fixed = sample.fixed;
  const std::vector<std::vector<int>> levels = model.fixedLevelRecords();
  fixed.a = E;
  fixed.recordCount = ivector(1, E);
  for (int e = 1; e <= E; ++e)
    for (const int r : levels[static_cast<std::size_t>(e - 1)])
      if (keep[static_cast<std::size_t>(r)]) ++fixed.recordCount[e];
  fixed.records = imatrix(E, 0, fixed.recordCount);
  for (int e = 1; e <= E; ++e) {
    int k = 0;
    for (const int r : levels[static_cast<std::size_t>(e - 1)])
      if (keep[static_cast<std::size_t>(r)]) fixed.records[e][++k] = newNumber[static_cast<std::size_t>(r)];
  }
  return sample;
}

// The environment of every record (index r - 1).
std::vector<int> recordEnvironments(const ModelFile& model) {
  // Relies on records being numbered environment by environment: counts 2 and 3 give 1, 1, 2, 2,
  // 2.
  std::vector<int> environment;
  for (int e = 1; e <= model.environmentCount; ++e)
    environment.insert(environment.end(), static_cast<std::size_t>(model.envRecordCounts[static_cast<std::size_t>(e - 1)]), e);
  return environment;
}

// Every entry of a record in a sample: (column, coefficient), columns of the
// block term (the last one) given as the first position at which the
// sample's records meet that column, so that two samples compare alike
// whenever their blocks group the records alike.
std::vector<std::vector<std::pair<int, float>>> canonicalRows(const SampleDesign& s) {
  const RandomDesign& d = s.random;
  const int blockFirst = d.termOffset[d.randomTermCount] + 1;
  std::vector<std::vector<std::pair<int, float>>> rows(static_cast<std::size_t>(d.n) + 1);
  for (int c = 1; c <= d.L; ++c) {
    int label = c;
    // Block labels are negative so that they cannot equal an ordinary column number. A block whose
    // first kept record is 3 gets -4 whatever its column, which lets samples with different blocks
    // removed compare equal. An empty column adds no entries, so its label goes unused.
    if (c >= blockFirst) label = -(d.recordCount[c] > 0 ? d.records[c][1] : 0) - 1;
    for (int k = 1; k <= d.recordCount[c]; ++k) rows[static_cast<std::size_t>(d.records[c][k])].push_back({label, d.coefs[c][k]});
  }
  return rows;
}

}  // namespace

BlockPlan planBlockSamples(const ModelFile& model) {
  const int T = model.randomTermCount;
  int blocks = 0;
  for (const int b : model.blockCounts) blocks += b;
  // T is tested first, so a model without random terms is rejected before the level count is
  // compared.
  if (T < 1 || model.trailingTermCount < 1 || blocks != model.levels(T))
    throw RunError(formatText("The model file %s has no block term whose levels are the blocks of its environments "
                              "(%d blocks, %d levels): the jackknife over blocks needs one. Quit Analysis! \n",
                              model.path.c_str(), blocks, T >= 1 ? model.levels(T) : 0));
  if (blocks < 2)
    throw RunError(formatText("The model file %s has %d block: the jackknife over blocks needs at least two. Quit "
                              "Analysis! \n",
                              model.path.c_str(), blocks));
  BlockPlan plan;
  // The block columns are consecutive, so one running counter serves all environments. Each block
  // starts out as its own preparer; the loop below may redirect it.
  int column = model.firstColumn(T);
  for (int e = 1; e <= model.environmentCount; ++e)
    for (int k = 1; k <= model.blockCounts[static_cast<std::size_t>(e - 1)]; ++k)
      plan.blocks.push_back({e, k, column++, static_cast<int>(plan.blocks.size()) + 1, 0});
  // A later block of an environment uses the first block's preparation when
  // both samples have the same design rows.
  SampleDesign environmentFirst;  // the sample of the environment's first block
  for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
    BlockPlan::Block& b = plan.blocks[i];
    // The plan is still incomplete here, but building a sample reads just the block's column,
    // which is already set.
    SampleDesign sample = blockJackknifeSample(model, plan, static_cast<int>(i) + 1);
    b.keptRecords = sample.random.n;
    if (b.block == 1) {
      environmentFirst = std::move(sample);
    } else if (sameDesignRows(model, environmentFirst, sample)) {
      // Gives the sample number of the environment's first block. With 2 and 3 blocks, sample 5
      // has i = 4 and block 3, so it points to 4 - 2 + 1 = 3.
      b.preparedBy = static_cast<int>(i) - (b.block - 1) + 1;
    }
  }
  return plan;
}

BlockScratchPlacement placeBlockSamples(const BlockPlan& plan, int columnCount, int components) {
  BlockScratchPlacement placement;
  ScratchLayout layout(components);
  for (std::size_t i = 0; i < plan.blocks.size(); ++i) {
    const BlockPlan::Block& b = plan.blocks[i];
    // A sharing sample points back to an earlier one, so that slot is already in the list when it
    // is copied and no file space is added.
    const bool prepared = b.preparedBy == static_cast<int>(i) + 1;
    placement.slots.push_back(prepared ? layout.add(b.keptRecords, columnCount - 1)
                                       : placement.slots[static_cast<std::size_t>(b.preparedBy - 1)]);
  }
  placement.fileBytes = layout.end();
  return placement;
}

SampleDesign blockJackknifeSample(const ModelFile& model, const BlockPlan& plan, int s) {
  // at() throws for a sample number outside 1..g instead of reading past the plan.
  const BlockPlan::Block& block = plan.blocks.at(static_cast<std::size_t>(s - 1));
  std::vector<bool> keep(static_cast<std::size_t>(model.recordCount) + 1, true);
  // The block's own column lists exactly the records to leave out.
  for (const int r : model.columns[static_cast<std::size_t>(block.column - 1)].records) keep[static_cast<std::size_t>(r)] = false;
  return buildSample(model, keep, model.randomTermCount, block.column);
}

bool sameDesignRows(const ModelFile& model, const SampleDesign& a, const SampleDesign& b) {
  // Equal record counts are needed before the loop below, which indexes both kept lists with the
  // same i.
  if (a.random.n != b.random.n || a.random.L != b.random.L) return false;
  // Environments are looked up by old record number, since the two samples keep different records
  // under the same new number.
  const std::vector<int> environment = recordEnvironments(model);
  for (int i = 0; i < a.random.n; ++i)
    if (environment[static_cast<std::size_t>(a.keptRecords[static_cast<std::size_t>(i)] - 1)] !=
        environment[static_cast<std::size_t>(b.keptRecords[static_cast<std::size_t>(i)] - 1)])
      return false;
  return canonicalRows(a) == canonicalRows(b);
}

SampleDesign fullDataSample(const ModelFile& model) {
  return buildSample(model, std::vector<bool>(static_cast<std::size_t>(model.recordCount) + 1, true));
}

SampleDesign cellJackknifeSample(const ModelFile& model, int groupSize, int group) {
  std::vector<bool> keep(static_cast<std::size_t>(model.recordCount) + 1, true);
  // The bounds are 64-bit because group * groupSize can exceed int. Group 3 of size 4 covers
  // records 9 to 12, and the loop also stops at the last record.
  const long long first = static_cast<long long>(group - 1) * groupSize + 1;
  const long long last = static_cast<long long>(group) * groupSize;
  for (long long r = first; r <= last && r <= model.recordCount; ++r) keep[static_cast<std::size_t>(r)] = false;
  return buildSample(model, keep);
}

int cellGroupCount(int recordCount, int groupSize) {
  // The size is tested first, which keeps zero out of the division.
  if (groupSize < 1 || recordCount / groupSize < 2)
    throw RunError(formatText("The jackknife group size must be at least 1 and leave at least two groups of records "
                                 "(%d records, group size %d). Quit Analysis! \n",
                                 recordCount, groupSize));
  // The division drops a remainder: 10 records in groups of 4 make 2 groups, and records 9 and 10
  // stay in each of those samples.
  return recordCount / groupSize;
}

FloatVector1 sampleValues(const std::vector<float>& trait, const std::vector<int>& keptRecords) {
  FloatVector1 y = floatVector(1, static_cast<long>(keptRecords.size()));
  long i = 0;
  // Shifts from the 0-based trait values to the 1-based sample vector, in the order of the kept
  // records.
  for (const int r : keptRecords) y[++i] = trait[static_cast<std::size_t>(r - 1)];
  return y;
}

}  // namespace marl
