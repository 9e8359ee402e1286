#pragma once
// The design of one data sample (the full data or a jackknife sample) built
// from the model file: the random design, the grouped fixed incidence of the
// environments and the records the sample keeps.

#include <functional>
#include <vector>

#include "model_file.h"
#include "random_design.h"

namespace marl {

struct SampleDesign {
  RandomDesign random;
  FixedIncidence fixed;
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

// Runs `body` on the full data (sample 0), then on the cell-jackknife samples
// 1..groupCount, each announced on standard error by `jackLine` (a printf
// format of the sample and the count, "Jac %d / %d\n") before it is used.
void forEachCellSample(const ModelFile& model, int groupSize, int groupCount, const char* jackLine,
                       const std::function<void(int sample, SampleDesign& design)>& body);

// Number of jackknife groups, n / groupSize; throws EngineError unless
// groupSize >= 1 and the records make at least two groups.
int cellGroupCount(int recordCount, int groupSize);

// The values of a trait (elements 0..n - 1 for records 1..n) at the sample's
// records, as elements 1..n'.
FloatVector1 sampleValues(const std::vector<float>& trait, const SampleDesign& sample);

}  // namespace marl
