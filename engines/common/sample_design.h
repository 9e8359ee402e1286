#pragma once
// The design of one data sample (the full data or a jackknife sample) built
// from the model file: the random design, the grouped fixed incidence of the
// environments and the records the sample keeps.

#include <cstdint>
#include <vector>

#include "engine_core/random_design.h"
#include "engine_core/scratch_file.h"
#include "engines/common/model_file.h"

namespace marl {

struct SampleDesign {
  RandomDesign random;
  FixedIncidence fixed;          // counts and record lists of the environments
  std::vector<int> keptRecords;  // old record numbers of records 1..n' of the sample
};

// Every record; priors 1..T + 1 set to 1.0.
SampleDesign fullDataSample(const ModelFile& model);

// Cell jackknife: group `group` (1..g) leaves out records
// (group - 1) * groupSize + 1 .. group * groupSize; the kept records are
// renumbered 1..n' in their order, each environment loses its left-out
// records, and every column keeps its place (a column left without entries
// stays as an empty column). Priors set to 1.0.
SampleDesign cellJackknifeSample(const ModelFile& model, int groupSize, int group);

// Block jackknife: one sample per block of the last random term (the block
// term), whose columns run environment by environment, blocks 1..b(e).
struct BlockPlan {
  struct Block {
    int environment = 0;
    int block = 0;       // within the environment
    int column = 0;      // the block's column (1-based, of all J columns)
    int preparedBy = 0;  // the sample (1..g) whose preparation this one uses
    int keptRecords = 0; // n', the records of the sample
  };
  std::vector<Block> blocks;  // sample s at index s - 1
};

// The blocks of the model. A model without a block term, with fewer than two
// blocks, or whose block counts do not add up to the block term's levels,
// throws RunError. A block
// uses the preparation of the first block of its environment when the two
// samples have the same design rows in record order (sameDesignRows).
BlockPlan planBlockSamples(const ModelFile& model);

// Where the block samples lie in the sample files of the block engines
// (the sample rows and the sample blocks), the one rule for the
// engines that write them and those that read them: the prepared samples
// follow one another, each with J - 1 UQRows of its own record count n' and a
// QSampleBlock of n' rows of Q and the d rows of M^-; a sample that shares a
// preparation has that sample's slot. The full data lies at slot {0, 0} of
// its own two files.
struct BlockScratchPlacement {
  std::vector<ScratchSlot> slots;  // sample s (1..g) at index s - 1
  ScratchSlot fileBytes;           // the bytes of the two sample files
};
BlockScratchPlacement placeBlockSamples(const BlockPlan& plan, int columnCount, int components);

// Sample s (1..g) of the plan: every record but those of the block, renumbered
// in their order; only the block's column is removed (other columns left
// without entries stay as empty columns), so the block term has L - 1 levels
// and the sample J - 1 columns.
SampleDesign blockJackknifeSample(const ModelFile& model, const BlockPlan& plan, int s);

// Whether two samples have the same design rows in record order: the same
// record count, and record by record the same environment, the same entries
// (column, coefficient) outside the block term, and block-term entries that
// group the records alike. Only then do they share V, Q and M.
bool sameDesignRows(const ModelFile& model, const SampleDesign& a, const SampleDesign& b);

// Number of jackknife groups, n / groupSize; throws RunError unless
// groupSize >= 1 and the records make at least two groups.
int cellGroupCount(int recordCount, int groupSize);

// The values of a trait (elements 0..n - 1 for records 1..n) at the sample's
// records, as elements 1..n'.
FloatVector1 sampleValues(const std::vector<float>& trait, const std::vector<int>& keptRecords);

}  // namespace marl
