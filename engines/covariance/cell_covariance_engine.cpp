/*
 * Estimates covariance components between pairs of traits over cell means and writes them as a
 * jackknifed report. A run reads the model, data and trait values, then checks the variance
 * estimates an earlier program left behind. The estimation pass prepares the full data and the
 * jackknife samples and appends one cross record per pair and sample. The report pass reads those
 * records back, together with the variance records, pair by pair. Both passes locate a cross
 * record by pair number and sample number, so the pair list must keep its order between them.
 */
#include "cell_covariance_engine.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "checked_file.h"
#include "covariance_components.h"
#include "covariance_estimation.h"
#include "covariance_report.h"
#include "data_file.h"
#include "engine_error.h"
#include "engine_run.h"
#include "estimate_file.h"
#include "gpu_probe.h"
#include "jackknife_helpers.h"
#include "minque.h"
#include "model_file.h"
#include "program_profile.h"
#include "run_paths.h"
#include "sample_design.h"
#include "scratch_file.h"
#include "trait_file.h"
#include "variance_model.h"

namespace marl {

// Takes trait values from the data file and makes no product test, so no pair is left out here.
// The cross file is deleted at the end of the run.
const CellCovarianceProgram kCovcomp0C{
    .name = "covcomp0C",
    .seedModel = true,
    .fullRows = "MATRIX.UQ2",
    .sampleRows = "MATRIX.UQ3",
    .emptyScratch = nullptr,
    .crossFile = "MATRIX.cov",
    .deleteCrossFile = true,
    .jackLine = "Jac %d / %d\n",
    .announceFiles = true,
    .announceJackknifeEnd = true,
    .pairLineBefore = nullptr,
    .pairLineAfter = "Cor %d & %d, ",
    .productTest = false,
};

const CellCovarianceProgram kCovcomp1C{
    .name = "covcomp1C",
    .seedModel = false,
    .fullRows = "MATRIX.UQ3",
    .sampleRows = "MATRIX.UQ4",
    .emptyScratch = "MATRIX.DAT",
    .crossFile = "MATRIX.COV",
    .deleteCrossFile = false,
    .jackLine = "Jac %d / %d  \n",
    .announceFiles = false,
    .announceJackknifeEnd = false,
    .pairLineBefore = "Cor %d & %d \n",
    .pairLineAfter = nullptr,
    .productTest = true,
};

namespace {

constexpr const char* kReportOpenFailure = "Can't Open Cor File. Quit Analysis! \n";
constexpr const char* kEstimateOpenFailure = "Can't Open Var File. Quit Analysis! \n";
constexpr const char* kCrossOpenFailure = "Can't Open Cov File. Quit Analysis! \n";
constexpr const char* kEstimateFile = "MATKVX.var";
constexpr const char* kDataMismatch =
    "The data file {data} does not match its model file {model} ({dataRecords} and {modelRecords} records, or other "
    "environments). Quit Analysis! \n";
const DataFitTexts kDataFitTexts{.recordCount = kDataMismatch, .environments = kDataMismatch};
// Pairs whose cross products sum to no more than this are left out.
constexpr double kProductFloor = 5e-4;

struct Arguments {
  int groupSize = 0;
  bool covariances = true;  // argument 8 (seed models)
  std::string dataPath;
};

// Trait numbers count from 1 and a is less than b. A left-out pair stays in the list, because its
// position is the pair number that locates cross records.
struct TraitPair {
  int a = 0;
  int b = 0;
  bool leftOut = false;
};

// Everything read before the estimation starts.
struct Inputs {
  ModelFile model;
  DataTable data;
  int traitCount = 0;
  std::vector<std::vector<float>> traits;  // trait t (index t - 1): values of records 1..n at 0..n - 1
  CovarianceComponents components;
  std::vector<std::string> componentNames;  // 1..nc
  std::vector<TraitPair> pairs;             // pair number r at index r
  // Number of jackknife groups. Samples are numbered 0 to g with 0 the full data, so g + 1 samples
  // are estimated.
  int g = 0;
};

struct Run {
  const CellCovarianceProgram& program;
  Arguments args;
  Inputs in;
  ScratchFile fullRows;
  ScratchFile sampleRows;
  std::optional<FloatRecordFile> estimates;  // "MATKVX.var"
  std::optional<FloatRecordFile> crosses;
  MinqueSample minque;
};

Arguments parseArguments(const CellCovarianceProgram& program, char** argv) {
  Arguments a;
  setChinese(isChineseArgument(argv[1]));
  if (!parseWholeNumber(argv[5], a.groupSize)) a.groupSize = 0;  // refused with the group-count message
  int covariances = 1;
  // Argument 8 is read for seed models. 0 turns the covariances off; another number, or text that
  // is no whole number, leaves them on.
  if (program.seedModel && parseWholeNumber(argv[8], covariances)) a.covariances = covariances != 0;
  a.dataPath = argv[10];
  return a;
}

// Trait count when the model file declares none: asked on standard input.
int askTraitCount() {
  std::fputs("\n\n Number of Iterations for Simulation =", stdout);
  std::fflush(stdout);
  int count = 0;
  if (std::scanf("%d", &count) != 1 || count < 1)
    throw EngineError("\nNo trait count was given on standard input. Quit Analysis! \n");
  return count;
}

CovarianceComponents seedComponents(const ModelFile& m, const Arguments& args) {
  SeedModelShape shape;
  shape.environments = m.environmentCount;
  shape.randomTerms = m.randomTermCount;
  shape.trailingTerms = m.trailingTermCount;
  shape.modelCode = m.modelCode == 2 ? 0 : m.modelCode;
  shape.termLevels = ivector(1, m.randomTermCount);
  for (int t = 1; t <= m.randomTermCount; ++t) shape.termLevels[t] = m.levels(t);
  shape.triploidCase = triploidCase(fullDataSample(m).random);
  return covcomp0Components(shape, args.covariances);
}

// The MINQUE(1) components: the random terms and the error, multiplied by the
// component coefficients of the variance engines.
CovarianceComponents minque1Components(const ModelFile& m) {
  // One component per random term plus one for the error: 3 random terms need 4 components. Other
  // counts are refused before the coefficients are copied.
  if (m.componentCount != m.randomTermCount + 1)
    throw EngineError(formatText("The model file %s is not usable: %d components for %d random terms. Quit Analysis! \n",
                                 m.path.c_str(), m.componentCount, m.randomTermCount));
  CovarianceComponents c;
  c.randomTerms = m.randomTermCount;
  c.nc = m.componentCount;
  c.multiplier = dvector(1, c.nc);
  const VarianceModel variance = deriveVarianceModel(m);
  for (int i = 1; i <= c.nc; ++i) c.multiplier[i] = variance.coefficient[i];
  return c;
}

// The model comes first because the group count, the components and the reading of the data table
// depend on it. Traits are loaded before the pairs are built, since the product test needs their
// values.
Inputs readInputs(const CellCovarianceProgram& program, const Arguments& args, CheckedFile& dataFile,
                  CheckedFile& modelFile, CheckedFile& traitFile) {
  Inputs in;
  in.model = parseModelFile(modelFile.readRest(), modelFile.path());
  modelFile.close();
  const ModelFile& m = in.model;
  std::printf("\n\n Total size = %d, Fixed effect = %d, Random factor = %d\n", m.recordCount, m.environmentCount,
              m.randomTermCount);
  std::fflush(stdout);
  in.g = cellGroupCount(m.recordCount, args.groupSize);
  in.components = program.seedModel ? seedComponents(m, args) : minque1Components(m);
  if (program.seedModel) {
    in.componentNames = covcomp0ComponentNames(in.components, m.names);
  } else {
    // Position 0 is a blank filler so that component k has its name at index k.
    in.componentNames.assign(1, std::string());
    for (int k = 1; k <= in.components.nc; ++k) in.componentNames.push_back(m.componentName(k));
  }

  in.data = readModelData(dataFile, m, kDataFitTexts);
  // A count typed by the user may be smaller than what the data file holds, in which case the
  // first traits are used; the test below refuses a larger one.
  in.traitCount = m.traitCount == 0 ? askTraitCount() : in.data.traitCount;
  if (in.traitCount > in.data.traitCount)
    throw EngineError(formatText("The data file %s holds %d traits, not %d. Quit Analysis! \n", in.data.path.c_str(),
                                 in.data.traitCount, in.traitCount));
  std::fputs("\n\n", stdout);
  std::fflush(stdout);

  for (int t = 1; t <= in.traitCount; ++t) {
    if (program.seedModel) {
      in.traits.push_back(in.data.traits[static_cast<std::size_t>(t - 1)]);
    } else {
      const std::vector<float> column = readTraitColumn(traitFile, m.recordCount, t);
      // The column counts records from position 1, so position 0 is dropped. Record r then sits at
      // r - 1, as in the data table.
      in.traits.emplace_back(column.begin() + 1, column.end());
    }
  }
  traitFile.close();

  // Pairs are numbered from 0 with a running slowest: three traits give 1-2, 1-3, 2-3 as pairs 0,
  // 1, 2. A single trait gives no pairs.
  for (int a = 1; a < in.traitCount; ++a)
    for (int b = a + 1; b <= in.traitCount; ++b) {
      TraitPair pair{a, b, false};
      if (program.productTest) {
        double products = 0.0;
        const std::vector<float>& ya = in.traits[static_cast<std::size_t>(a - 1)];
        const std::vector<float>& yb = in.traits[static_cast<std::size_t>(b - 1)];
        // Summed in double with signs kept. Two records with values 0.01 and 0.02 in the two
        // traits give 2 x 0.0002 = 0.0004, under the floor of 0.0005, so the pair is left out.
        for (std::size_t r = 0; r < ya.size(); ++r) products += static_cast<double>(ya[r]) * yb[r];
        pair.leftOut = std::fabs(products) <= kProductFloor;
      }
      in.pairs.push_back(pair);
    }
  return in;
}

// "MATKVX.var" as the variance engine of this chain leaves it: one record of
// nc + 1 floats per trait and sample. Another size means another model,
// another grouping or no variance run at all.
FloatRecordFile openEstimateFile(const Inputs& in) {
  CheckedFile file(kEstimateFile, "rb", kEstimateOpenFailure);
  const int length = in.components.nc + 1;
  // Samples times traits times record bytes. With 10 groups, 3 traits and 4 components that is 11
  // x 3 x 5 x 4 = 660 bytes. The cast comes first so that the product is formed in 64 bits.
  const long long expected = static_cast<long long>(in.g + 1) * in.traitCount * length * 4;
  const long long size = file.size();
  if (size != expected)
    throw EngineError(formatText(
        "%s holds %lld bytes, but %d traits on %d samples with %d components need %lld: it was not written by the "
        "variance engine of this run. Quit Analysis! \n",
        kEstimateFile, size, in.traitCount, in.g + 1, in.components.nc, expected));
  return FloatRecordFile(std::move(file), length);
}

// The fixed levels by their record lists, as well as by their counts: the
// records of each environment follow one another.
void listFixedRecords(FixedIncidence& fixed) {
  fixed.records = imatrix(fixed.a, 0, fixed.recordCount);
  // The record counter is not reset between levels: counts of 3 and 2 give level 1 the records 1
  // to 3 and level 2 the records 4 and 5.
  for (int e = 1, record = 0; e <= fixed.a; ++e)
    for (int k = 1; k <= fixed.recordCount[e]; ++k) fixed.records[e][k] = ++record;
}

// Must run before appendCrossEstimates on the same sample: it fills run.minque and hands the rows
// file to prepareMinque, and the quadratic forms then work on both.
void prepare(Run& run, SampleDesign& sample, ScratchFile& rows) {
  MinqueSample& s = run.minque;
  s.design = std::move(sample.random);
  s.fixed = std::move(sample.fixed);
  listFixedRecords(s.fixed);
  s.covariances = run.in.components.pairs;
  s.design.priors.fill(1.0f);
  prepareMinque(s, rows);
}

// Appends the raw cross estimates of every pair on the prepared sample; a
// left-out pair keeps its place with a zero record.
void appendCrossEstimates(Run& run, const SampleDesign& sample, ScratchFile& rows) {
  const Inputs& in = run.in;
  const int nc = in.components.nc;
  CovarianceJackknife pair(nc);
  FloatVector1 record = dvector(0, nc);
  for (const TraitPair& p : in.pairs) {
    // Cleared for each pair, else a left-out pair would repeat the estimates of the pair before
    // it.
    record.fill(0.0f);
    if (!p.leftOut) {
      const FloatVector1 ya = sampleValues(in.traits[static_cast<std::size_t>(p.a - 1)], sample);
      const FloatVector1 yb = sampleValues(in.traits[static_cast<std::size_t>(p.b - 1)], sample);
      if (run.program.seedModel)
        getCovQuadForms0(run.minque, rows, in.components, ya, yb, pair);
      else
        getCovQuadForms1(run.minque, rows, kCovariance, ya, yb, pair);
      for (int i = 1; i <= nc; ++i) record[i] = pair.estimates[kCovariance][i];
    }
    run.crosses->append(record);
  }
}

void estimateAllSamples(Run& run) {
  const ModelFile& m = run.in.model;
  for (const TraitPair& p : run.in.pairs)
    if (p.leftOut)
      std::fprintf(stderr, "\nThe values of traits %d and %d have no cross products; the pair is left out.\n", p.a, p.b);
  // Sample 0 is the full data and has its own rows file. Records are appended pair by pair within
  // a sample, and the index in readPairSample depends on the samples arriving as 0, 1, 2 and so
  // on.
  forEachCellSample(m, run.args.groupSize, run.in.g, run.program.jackLine, [&](int j, SampleDesign& sample) {
    ScratchFile& rows = j == 0 ? run.fullRows : run.sampleRows;
    prepare(run, sample, rows);
    appendCrossEstimates(run, sample, rows);
  });
  if (run.program.announceJackknifeEnd) std::fputs("\n\nJackknifing Is Finished.\n\n", stderr);
}

// Rows 1 to 3 of pair.estimates for pair r on sample s.
void readPairSample(Run& run, int r, int s, const TraitPair& p, CovarianceJackknife& pair, FloatVector1& record) {
  // The cross record index is r + s times the number of pairs: with 3 pairs, pair 2 of sample 4 is
  // record 2 + 4 x 3 = 14. The count is widened to 64 bits for that product.
  const int nc = run.in.components.nc;
  const long long pairs = static_cast<long long>(run.in.pairs.size());
  const struct {
    int row;
    FloatRecordFile& file;
    long long index;
  } reads[] = {
      {kVarianceA, *run.estimates, cellRecordIndex(s, p.a, run.in.traitCount)},
      {kCovariance, *run.crosses, r + s * pairs},
      {kVarianceB, *run.estimates, cellRecordIndex(s, p.b, run.in.traitCount)},
  };
  for (const auto& read : reads) {
    read.file.read(read.index, record);
    for (int i = 1; i <= nc; ++i) pair.estimates[read.row][i] = record[i];
  }
}

void reportPair(Run& run, CheckedFile& report, int r) {
  const Inputs& in = run.in;
  const TraitPair& p = in.pairs[static_cast<std::size_t>(r)];
  const CovarianceComponents& c = in.components;
  const int g = in.g;
  CovarianceJackknife pair(c.nc);
  FloatVector1 record = dvector(0, c.nc);
  // The full data must open the jackknife. Later reads overwrite the same estimate rows, so a
  // sample has to be processed before the next one is read.
  readPairSample(run, r, 0, p, pair, record);
  if (run.program.seedModel)
    estimateCov0C(pair, c, g);
  else
    estimateCov1(pair, g, c.multiplier);
  for (int s = 1; s <= g; ++s) {
    readPairSample(run, r, s, p, pair, record);
    if (run.program.seedModel)
      accumulateJackCov0(pair, c, g - 1);
    else
      accumulateJackCov1(pair, g - 1, c.multiplier);
  }
  const CovarianceSectionContext context{g, &c, &in.componentNames, in.data.traitTitle(p.a), in.data.traitTitle(p.b)};
  writeCovarianceSection(report, covarianceReportForm(run.program.name), context, pair);
}

void reportAllPairs(Run& run, CheckedFile& report) {
  for (std::size_t r = 0; r < run.in.pairs.size(); ++r) {
    const TraitPair& p = run.in.pairs[r];
    if (run.program.pairLineBefore) std::fprintf(stderr, run.program.pairLineBefore, p.a, p.b);
    // A left-out pair gets no section, but its progress line is still printed.
    if (!p.leftOut) reportPair(run, report, static_cast<int>(r));
    if (run.program.pairLineAfter) std::fprintf(stderr, run.program.pairLineAfter, p.a, p.b);
    std::fflush(stderr);
  }
}

int run(const CellCovarianceProgram& program, char** argv) {
  Run run{program, parseArguments(program, argv), {}, {}, {}, {}, {}, {}};
  const Arguments& args = run.args;
  ChainFiles files = openChainFiles(args.dataPath, "rb");
  run.in = readInputs(program, args, files.data, files.model, files.trait);
  const Inputs& in = run.in;

  run.fullRows = ScratchFile(program.fullRows, ScratchFile::Mode::Create, kMatrixFileFailure);
  run.sampleRows = ScratchFile(program.sampleRows, ScratchFile::Mode::Create, kMatrixFileFailure);
  if (program.emptyScratch) CheckedFile(program.emptyScratch, "w+b", kMatrixFileFailure).close();
  // Every input is checked before the report replaces an earlier one; a run
  // that fails later removes it.
  run.estimates = openEstimateFile(in);
  if (program.announceFiles) std::fputs("\n Var File has been oppened ! \n", stderr);
  // Opened for writing and reading: estimateAllSamples appends the records and reportAllPairs
  // reads them back through the same file.
  run.crosses = FloatRecordFile(CheckedFile(program.crossFile, "w+b", kCrossOpenFailure), in.components.nc + 1);
  if (program.announceFiles) std::fputs("\n Cov File has been oppened ! \n", stderr);
  const std::string reportPath = replaceExtension(args.dataPath, ".COV");
  CheckedFile report(reportPath, "w", kReportOpenFailure);
  // Registered after the open succeeds, so a failed open leaves no removal pending for that path.
  removeOnFailure(reportPath);
  const std::time_t start = std::time(nullptr);
  writeCovarianceHeader(report, covarianceReportForm(program.name), in.traitCount, in.components.nc, in.g - 1,
                        reportPath, start);

  estimateAllSamples(run);
  reportAllPairs(run, report);

  const std::string timeLine = timeUsedLine(std::difftime(std::time(nullptr), start) / 3600.0);
  report.write(timeLine);
  std::fputs(timeLine.c_str(), stderr);
  printAnalysisCompleted(reportPath);
  report.close();
  // Closed before the removals below, because deleting a file that is still open depends on the
  // platform.
  run.fullRows.close();
  run.sampleRows.close();
  run.estimates->close();
  run.crosses->close();
  std::remove(program.fullRows);
  std::remove(program.sampleRows);
  if (program.deleteCrossFile) std::remove(program.crossFile);
  finishRun();
  return 0;
}

}  // namespace

int runCellCovarianceEngine(const CellCovarianceProgram& program, int argc, char** argv) {
  selectProgram(program.name);
  gpuStartupProtocol();
  std::fflush(stdout);
  // Counts the program name, so 11 arguments are required; too few end with status 1 before an
  // input file is opened.
  if (argc < 12) {
    std::fputs("Input argument error.\n", stderr);
    return 1;
  }
  return runEngine([&] { return run(program, argv); });
}

}  // namespace marl
