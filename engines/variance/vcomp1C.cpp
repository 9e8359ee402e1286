// vcomp1C: variance components of every trait by MINQUE(1), predicted
// genetic effects, standard errors from a jackknife over groups of
// consecutive records (the cell jackknife), and the variance report.
//
// Leaves "MATKVX.var" (the estimates of the full data and of every sample)
// for the covariance engine of the chain.

#include <cstdio>
#include <ctime>

#include "data_file.h"
#include "engine_error.h"
#include "engine_run.h"
#include "estimate_file.h"
#include "gpu_probe.h"
#include "minque.h"
#include "model_file.h"
#include "program_profile.h"
#include "run_paths.h"
#include "sample_design.h"
#include "singular_value_log.h"
#include "trait_file.h"
#include "variance_estimation.h"
#include "variance_report.h"

namespace marl {
namespace {

constexpr const char* kUser = "Public Users.";
const DataFitTexts kDataFitTexts{
    .recordCount = "The data file {data} holds {dataRecords} records and its model file {model} {modelRecords}. Quit Analysis! \n",
    .environments = "The environments of the data file {data} differ from those of its model file {model}. Quit Analysis! \n",
};

struct Arguments {
  int groupSize = 0;
  Prediction prediction = Prediction::AUP;
  std::string dataPath;
  std::string logPath;
};

// Everything read before the estimation starts.
struct Inputs {
  ModelFile model;
  VarianceModel variance;
  PairLevelTables tables;
  DataTable data;
  std::vector<bool> analysed;  // per trait (index t - 1): not all zero
  int groupCount = 0;
};

// The estimates of one trait on one sample, as stored.
struct TraitEstimates {
  FloatVector1 estimates;    // 0..K, element 0 the placeholder
  FloatVector1 predictions;  // 0..J + T, element 0 and the last T zero
};

struct Run {
  Arguments args;
  Inputs in;
  ScratchFile fullRows;    // "MATRIX.UQ3"
  ScratchFile sampleRows;  // "MATRIX.UQ4"
  FloatRecordFile estimates;
  FloatRecordFile predictions;
  MinqueSample minque;
};

Arguments parseArguments(char** argv) {
  Arguments a;
  setChinese(isChineseArgument(argv[1]));
  if (!parseWholeNumber(argv[5], a.groupSize)) a.groupSize = 0;  // refused with the group-count message
  int method = 0;
  a.prediction = parseWholeNumber(argv[6], method) && method == 1 ? Prediction::LUP : Prediction::AUP;
  a.dataPath = argv[10];
  a.logPath = argv[11];
  return a;
}

Inputs readInputs(CheckedFile& dataFile, CheckedFile& modelFile, const Arguments& args) {
  Inputs in;
  in.model = parseModelFile(modelFile.readRest(), modelFile.path());
  const ModelFile& m = in.model;
  if (m.componentCount != m.randomTermCount + 1 || m.designColumnCount < 1)
    throw EngineError(formatText("The model file %s is not usable: %d components for %d random terms and %d design columns. "
                                 "Quit Analysis! \n",
                                 m.path.c_str(), m.componentCount, m.randomTermCount, m.designColumnCount));
  in.variance = deriveVarianceModel(m);
  in.tables = pairLevelTables(m);
  in.groupCount = cellGroupCount(m.recordCount, args.groupSize);
  modelFile.close();

  in.data = readModelData(dataFile, m, kDataFitTexts);
  if (in.data.traitCount < 1) throw EngineError(formatText("The data file %s holds no trait. Quit Analysis! \n", in.data.path.c_str()));
  for (const std::vector<float>& values : in.data.traits) in.analysed.push_back(!isAllZeroTrait(values));
  return in;
}

// Estimates every trait on the sample in run.minque and appends the records;
// a trait left out gets all-zero records in its place.
void estimateTraits(Run& run, const SampleDesign& sample, ScratchFile& rows, bool fullData) {
  const Inputs& in = run.in;
  // Estimates go straight into the records: elements 1..K and 1..J.
  TraitEstimates out{dvector(0, in.variance.K), dvector(0, in.variance.J + in.variance.T)};
  for (int t = 1; t <= in.data.traitCount; ++t) {
    out.estimates.fill(0.0f);
    out.predictions.fill(0.0f);
    const std::vector<float>& values = in.data.traits[static_cast<std::size_t>(t - 1)];
    if (in.analysed[static_cast<std::size_t>(t - 1)]) {
      if (fullData) {
        std::fprintf(stderr, "\nTrait %d is %s. \n", t, in.data.traitTitle(t).c_str());
        std::fprintf(stderr, "Y1 & Y%d = %g, %g\n", in.data.recordCount, values.front(), values.back());
        std::fflush(stderr);
      }
      estimateVarianceComponents(run.minque, rows, sampleValues(values, sample), run.args.prediction, out.estimates,
                                 out.predictions);
    } else if (fullData) {
      std::fprintf(stderr, "\nTrait %d (%s) holds only zeros and is not analysed. \n", t, in.data.traitTitle(t).c_str());
      std::fflush(stderr);
    }
    run.estimates.append(out.estimates);
    run.predictions.append(out.predictions);
  }
}

void prepare(Run& run, SampleDesign& sample, ScratchFile& rows) {
  run.minque.design = std::move(sample.random);
  run.minque.fixed = std::move(sample.fixed);
  run.minque.design.priors.fill(1.0f);
  prepareMinque(run.minque, rows);
}

void estimateAllSamples(Run& run) {
  forEachCellSample(run.in.model, run.args.groupSize, run.in.groupCount, "Jac %d / %d  \n", [&](int a, SampleDesign& sample) {
    ScratchFile& rows = a == 0 ? run.fullRows : run.sampleRows;
    prepare(run, sample, rows);
    estimateTraits(run, sample, rows, a == 0);
  });
}

void readTrait(Run& run, int sample, int trait, TraitEstimates& into) {
  const long long index = cellRecordIndex(sample, trait, run.in.data.traitCount);
  run.estimates.read(index, into.estimates);
  run.predictions.read(index, into.predictions);
}

// The jackknife sums of one trait from its stored records.
JackknifeSums traitJackknife(Run& run, int trait) {
  const VarianceModel& v = run.in.variance;
  const int g = run.in.groupCount;
  TraitEstimates records{dvector(0, v.K), dvector(0, v.J + v.T)};
  readTrait(run, 0, trait, records);
  JackknifeSums sums = beginJackknife(v, g, records.estimates, records.predictions);
  for (int a = 1; a <= g; ++a) {
    readTrait(run, a, trait, records);
    accumulateJackknife(sums, v, records.estimates, records.predictions, g - 1);
  }
  return sums;
}

int runVcomp1C(char** argv) {
  Run run;
  run.args = parseArguments(argv);
  const Arguments& args = run.args;
  openSingularValueLog(args.logPath);
  ChainFiles files = openChainFiles(args.dataPath, "w+b");
  run.in = readInputs(files.data, files.model, args);
  const Inputs& in = run.in;
  writeTraitColumnFile(files.trait, in.data);
  std::fputs("\n\n", stdout);
  std::fflush(stdout);

  // Created empty in this order; a file that cannot be created stops the run
  // with the one message for all four.
  for (const char* name : {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"}) CheckedFile(name, "w+b", kMatrixFileFailure).close();
  run.fullRows = ScratchFile("MATRIX.UQ3", ScratchFile::Mode::Update);
  run.sampleRows = ScratchFile("MATRIX.UQ4", ScratchFile::Mode::Update);
  run.estimates = FloatRecordFile(CheckedFile("MATKVX.var", "r+b", kMatrixFileFailure), in.variance.K + 1);
  run.predictions = FloatRecordFile(CheckedFile("MATRIX.pre", "r+b", kMatrixFileFailure), in.variance.J + in.variance.T + 1);
  // The report replaces an earlier one only once every file of the run is
  // open; a run that fails later removes it.
  const std::string reportPath = replaceExtension(args.dataPath, ".VAR");
  CheckedFile report(reportPath, "w", "Can't Open *.var File. Quit Analysis! \n");
  removeOnFailure(reportPath);

  const int g = in.groupCount;
  const std::time_t start = std::time(nullptr);
  writeMinque1ReportHead(report, {in.data.traitCount, in.variance.K, g - 1, reportPath, args.prediction == Prediction::LUP, start});

  estimateAllSamples(run);

  for (int t = 1; t <= in.data.traitCount; ++t) {
    if (!in.analysed[static_cast<std::size_t>(t - 1)]) continue;
    const JackknifeSums sums = traitJackknife(run, t);
    writeTraitLine(report, in.data.traitTitle(t), kUser);
    writeVarianceReport(report, {in.model, in.variance, in.tables, sums, g, g - 1});
    writeFixedEffectLines(report, environmentMeans(in.data.traits[static_cast<std::size_t>(t - 1)], in.model.envRecordCounts));
  }

  writeTimeUsed(report, start, std::time(nullptr));
  printAnalysisCompleted(reportPath);
  report.close();
  files.trait.close();
  run.fullRows.close();
  run.sampleRows.close();
  run.estimates.close();
  run.predictions.close();
  std::remove("MATRIX.UQ3");
  std::remove("MATRIX.UQ4");
  std::remove("MATRIX.pre");
  finishRun();
  return 0;
}

}  // namespace
}  // namespace marl

int main(int argc, char** argv) {
  marl::selectProgram("vcomp1C");
  marl::gpuStartupProtocol();
  if (argc < 12) {
    std::fputs("Input arguments error.\n", stderr);
    return 1;
  }
  return marl::runEngine([&] { return marl::runVcomp1C(argv); });
}
