#include "sample_design.h"

#include <cstdio>

#include "engine_error.h"

namespace marl {
namespace {

// Builds the sample that keeps the records with keep[r] set (r = 1..n).
SampleDesign buildSample(const ModelFile& model, const std::vector<bool>& keep) {
  const int n = model.recordCount;
  const int T = model.randomTermCount;
  const int J = model.columnCount;
  const int E = model.environmentCount;
  SampleDesign sample;

  std::vector<int> newNumber(static_cast<std::size_t>(n) + 1, 0);
  for (int r = 1; r <= n; ++r)
    if (keep[static_cast<std::size_t>(r)]) {
      sample.keptRecords.push_back(r);
      newNumber[static_cast<std::size_t>(r)] = static_cast<int>(sample.keptRecords.size());
    }

  RandomDesign& random = sample.random;
  random.n = static_cast<int>(sample.keptRecords.size());
  random.F = T;
  random.L = J;
  random.termLevels = ivector(1, T);
  random.termOffset = ivector(1, T);
  for (int k = 1, offset = 0; k <= T; ++k) {
    random.termLevels[k] = model.levels(k);
    random.termOffset[k] = offset;
    offset += model.levels(k);
  }
  random.recordCount = ivector(1, J);
  for (int c = 1; c <= J; ++c)
    for (const int r : model.columns[static_cast<std::size_t>(c - 1)].records)
      if (keep[static_cast<std::size_t>(r)]) ++random.recordCount[c];
  random.records = imatrix(J, 0, random.recordCount);
  random.coefs = FloatMatrix1(J, 0, random.recordCount, "allocation failure 1 in dmatrix()", "allocation failure 2 in dmatrix()");
  for (int c = 1; c <= J; ++c) {
    const ColumnIncidence& column = model.columns[static_cast<std::size_t>(c - 1)];
    int k = 0;
    for (std::size_t i = 0; i < column.records.size(); ++i) {
      const int r = column.records[i];
      if (!keep[static_cast<std::size_t>(r)]) continue;
      ++k;
      random.records[c][k] = newNumber[static_cast<std::size_t>(r)];
      random.coefs[c][k] = column.coefficients[i];
    }
  }
  random.priors = dvector(1, T + 1);
  random.priors.fill(1.0f);

  // Records come grouped by environment: environment e holds the next
  // envRecordCounts[e - 1] records.
  FixedIncidence& fixed = sample.fixed;
  fixed.a = E;
  fixed.recordCount = ivector(1, E);
  for (int e = 1, first = 1; e <= E; ++e) {
    const int last = first + model.envRecordCounts[static_cast<std::size_t>(e - 1)] - 1;
    for (int r = first; r <= last; ++r)
      if (keep[static_cast<std::size_t>(r)]) ++fixed.recordCount[e];
    first = last + 1;
  }
  return sample;
}

}  // namespace

SampleDesign fullDataSample(const ModelFile& model) {
  return buildSample(model, std::vector<bool>(static_cast<std::size_t>(model.recordCount) + 1, true));
}

SampleDesign cellJackknifeSample(const ModelFile& model, int groupSize, int group) {
  std::vector<bool> keep(static_cast<std::size_t>(model.recordCount) + 1, true);
  const long long first = static_cast<long long>(group - 1) * groupSize + 1;
  const long long last = static_cast<long long>(group) * groupSize;
  for (long long r = first; r <= last && r <= model.recordCount; ++r) keep[static_cast<std::size_t>(r)] = false;
  return buildSample(model, keep);
}

void forEachCellSample(const ModelFile& model, int groupSize, int groupCount, const char* jackLine,
                       const std::function<void(int sample, SampleDesign& design)>& body) {
  SampleDesign full = fullDataSample(model);
  body(0, full);
  for (int group = 1; group <= groupCount; ++group) {
    SampleDesign sample = cellJackknifeSample(model, groupSize, group);
    std::fprintf(stderr, jackLine, group, groupCount);
    std::fflush(stderr);
    body(group, sample);
  }
}

int cellGroupCount(int recordCount, int groupSize) {
  if (groupSize < 1 || recordCount / groupSize < 2)
    throw EngineError(formatText("The jackknife group size must be at least 1 and leave at least two groups of records "
                                 "(%d records, group size %d). Quit Analysis! \n",
                                 recordCount, groupSize));
  return recordCount / groupSize;
}

FloatVector1 sampleValues(const std::vector<float>& trait, const SampleDesign& sample) {
  FloatVector1 y = dvector(1, static_cast<long>(sample.keptRecords.size()));
  long i = 0;
  for (const int r : sample.keptRecords) y[++i] = trait[static_cast<std::size_t>(r - 1)];
  return y;
}

}  // namespace marl
