#include "trial_fixed_engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>

#include "chain_arguments.h"
#include "console_answers.h"
#include "engine_frame.h"
#include "folder_lock.h"
#include "gpu_probe.h"
#include "minque.h"
#include "ordered_work.h"
#include "quad_forms.h"
#include "replaced_file.h"
#include "run_error.h"
#include "run_paths.h"
#include "sum_width.h"
#include "text_format.h"
#include "trait_file.h"
#include "variance_estimation.h"

namespace marl {

namespace {

constexpr const char* kReferences =
    " 1. Rao, C. R. (1971). Estimation of variance and covariance components:\n"
    "    MINQUE theory. Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Eberhart, S. A. and Russell, W. A. (1966). Stability parameters for\n"
    "    comparing varieties. Crop Science 6: 36-40.\n"
    " 3. Miller, R. G. (1974). The jackknife: a review.\n"
    "    Biometrika 61: 1-15.\n";

RandomDesign randomDesign(const TrialFixedModel& model) {
  RandomDesign design;
  const int K = model.randomTermCount;
  const int M = model.randomLevelCount;
  design.n = model.recordCount;
  design.F = K;
  design.L = M;
  design.termLevels = ivector(1, K);
  design.termOffset = ivector(1, K);
  for (int k = 1, offset = 0; k <= K; ++k) {
    design.termLevels[k] = model.termLevels[static_cast<std::size_t>(k - 1)];
    design.termOffset[k] = offset;
    offset += design.termLevels[k];
  }
  design.recordCount = ivector(1, M);
  for (int l = 1; l <= M; ++l)
    design.recordCount[l] = static_cast<int>(model.randomRecords[static_cast<std::size_t>(l - 1)].size());
  design.records = imatrix(M, 0, design.recordCount);
  design.coefs = FloatMatrix1(M, 0, design.recordCount, "allocation failure 1 in dmatrix()",
                              "allocation failure 2 in dmatrix()");
  for (int l = 1; l <= M; ++l) {
    const std::vector<int>& records = model.randomRecords[static_cast<std::size_t>(l - 1)];
    for (std::size_t k = 0; k < records.size(); ++k) {
      design.records[l][static_cast<long>(k + 1)] = records[k];
      design.coefs[l][static_cast<long>(k + 1)] = 1.0f;
    }
  }
  design.priors = dvector(1, K + 1);
  design.priors.fill(1.0f);
  return design;
}

FixedIncidence fixedIncidence(const TrialFixedModel& model) {
  FixedIncidence fixed;
  const int F = model.fixedLevelCount;
  fixed.a = F;
  fixed.recordCount = ivector(1, F);
  for (int f = 1; f <= F; ++f)
    fixed.recordCount[f] = static_cast<int>(model.fixedRecords[static_cast<std::size_t>(f - 1)].size());
  fixed.records = imatrix(F, 0, fixed.recordCount);
  for (int f = 1; f <= F; ++f) {
    const std::vector<int>& records = model.fixedRecords[static_cast<std::size_t>(f - 1)];
    for (std::size_t k = 0; k < records.size(); ++k) fixed.records[f][static_cast<long>(k + 1)] = records[k];
  }
  return fixed;
}

// The trait titles: the tokens of the data file's first non-empty line after
// the design columns (4 Test, 5 Treat).
std::vector<std::string> readTraitTitles(CheckedFile& data, const TrialFixedModel& model) {
  const std::string text = data.readRest();
  data.close();
  const std::size_t designColumns = model.fixedFactorCount == 1 ? 4 : 5;
  std::vector<std::string> tokens;
  std::size_t start = 0;
  while (tokens.empty() && start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    tokens = splitModelTokens(line);
    start = end == std::string::npos ? text.size() : end + 1;
  }
  if (tokens.size() < designColumns + static_cast<std::size_t>(model.traitCount))
    throw RunError(formatText("The title line of the data file %s names %d traits; the model file %s has %d. Quit "
                              "Analysis! \n",
                              data.path().c_str(),
                              static_cast<int>(tokens.size() > designColumns ? tokens.size() - designColumns : 0),
                              model.path.c_str(), model.traitCount));
  return {tokens.begin() + static_cast<long>(designColumns),
          tokens.begin() + static_cast<long>(designColumns) + model.traitCount};
}

std::vector<std::vector<float>> readTraits(CheckedFile& traitFile, const TrialFixedModel& model) {
  std::vector<std::vector<float>> traits;
  for (int t = 1; t <= model.traitCount; ++t) {
    std::vector<float> column = readTraitColumn(traitFile, model.recordCount, t);
    column.erase(column.begin());  // element 0 holds no record
    requireFiniteTrait(column, t, traitFile.path());
    traits.push_back(std::move(column));
  }
  traitFile.close();
  return traits;
}

std::optional<std::uintmax_t> fileSize(const char* name) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(name, error);
  if (error) return std::nullopt;
  return size;
}

// Opens the row and block files; returns whether they must be prepared
// (always, unless the row reuses rows left for this run, of this model's sizes).
bool openScratch(TrialFixedRun& run) {
  const TrialFixedModel& model = run.model;
  const std::uintmax_t rowBytes = static_cast<std::uintmax_t>(model.randomLevelCount) * uqRowBytes(model.recordCount);
  const std::uintmax_t blockBytes = sampleBlockBytes(model.recordCount, model.componentCount);
  const ChainFile& rows = chain::kTrialRows;
  const ChainFile& blocks = chain::kTrialBlocks;
  const bool reuse = run.row.reusesScratch && run.chain.difference(rows).empty() && run.chain.difference(blocks).empty() &&
                     fileSize(rows.name) == rowBytes && fileSize(blocks.name) == blockBytes;
  const ScratchFile::Mode mode = reuse ? ScratchFile::Mode::Update : ScratchFile::Mode::Create;
  run.rows = ScratchFile(run.chain.claim(rows), mode, kMatrixFileFailure);
  run.blocks = ScratchFile(run.chain.claim(blocks), mode, kMatrixFileFailure);
  if (run.row.transformedTraits)
    run.transformed = ScratchFile(run.chain.claim(*run.row.transformedTraits), ScratchFile::Mode::Create, kMatrixFileFailure);
  return !reuse;
}

// The full data's MINQUE: into the scratch files (dense path, unless an
// earlier run's fit), or kept in memory in the level space, which writes the
// same files where they outlive the run.
void prepareMinque(TrialFixedRun& run, bool writeFiles) {
  auto sample = std::make_unique<MinqueSample>(run.row.policy);
  sample->design = randomDesign(run.model);
  sample->fixed = fixedIncidence(run.model);
  const bool device = tslGPUnum() >= 1;
  sample->threads = device ? 1 : configuredThreads();
  const bool level = chooseMinquePath(sample->design, run.row.policy, device, 0, 0) == MinquePath::Level;
  if (!level && !writeFiles) return;
  NumericReport report;
  sample->report = &report;
  if (level) {
    sample->threads = levelThreads(sample->threads);
    checkNumeric(prepareLevelMinque(*sample, nullptr, {}));
    if (writeFiles && !run.row.removesScratch) {
      writeLevelUQRows(*sample, run.rows, {});
      writeLevelSampleBlock(*sample, run.blocks, {});
    }
    sample->report = nullptr;
    run.level = std::move(sample);
  } else {
    checkNumeric(prepareMinqueSample(*sample, run.rows, run.blocks, {}));
  }
  report.flush();
  run.rows.flush();
  run.blocks.flush();
}

void readContrasts(TrialFixedRun& run) {
  const int V = run.model.varietyCount();
  if (run.row.promptsContrasts && run.contrastCount > 0)
    std::fputs(localized("\n Input Coefficients for Each Variety:\n 1 for the First Group, -1 for the Second Group, 0 "
                         "for Others.\n",
                         "\n 输入每个品种的系数:\n 第一组为1, 第二组为-1, 其它为0.\n")
                   .c_str(),
               stderr);
  for (int k = 1; k <= run.contrastCount; ++k) {
    if (run.row.promptsContrasts) std::fprintf(stderr, "\n Contrast %d\n", k);
    std::vector<float> coefficients;
    for (int v = 1; v <= V; ++v) {
      if (run.row.promptsContrasts)
        std::fputs((localized("", "品种") + formatText(" Variety %d: ", v)).c_str(), stderr);
      coefficients.push_back(
          readInputNumber(formatText("the coefficient of variety %d in contrast %d", v, k).c_str()));
    }
    run.contrasts.push_back(std::move(coefficients));
  }
}

// The varieties below the largest that no record carries: they keep their
// level in the model, but have no mean, rank or stability, and a contrast
// coefficient on one is ignored. Said once, in the report and on the console.
void leaveOutVarietiesWithoutRecords(TrialFixedRun& run, CheckedFile& report) {
  std::string numbers;
  for (int v = 1; v <= run.model.varietyCount(); ++v) {
    if (!run.model.fixedRecords[static_cast<std::size_t>(v - 1)].empty()) continue;
    numbers += (numbers.empty() ? "" : ", ") + std::to_string(v);
    for (std::vector<float>& contrast : run.contrasts) contrast[static_cast<std::size_t>(v - 1)] = 0.0f;
  }
  if (numbers.empty()) return;
  const std::string notice =
      formatText(localized("\nVarieties without records, left out: %s\n", "\n无记录的品种, 不予分析: %s\n").c_str(),
                 numbers.c_str());
  report.write(notice);
  std::fputs(notice.c_str(), stderr);
  std::fflush(stderr);
}

void writeHead(const TrialFixedRun& run, CheckedFile& report, std::time_t start) {
  report.print(localized(" \n Traits =, %d\n Variance components =, %d\n File name is %s \n ",
                         " \n 性状数 =, %d\n 方差分量数 =, %d\n 文件名为 %s \n ")
                   .c_str(),
               run.model.traitCount, run.model.componentCount, reportName(run.reportPath).c_str());
  if (!chinese() || run.row.chineseHeadDate)
    report.print(localized("Date and Time for Analysis: %s\n", "分析日期和时间: %s\n").c_str(), std::ctime(&start));
  report.print(localized("\n Variance Components Estimated by MINQUE(1) with %s. \n\n",
                         "\n 方差分量由 %s 按 MINQUE(1) 法估算. \n\n")
                   .c_str(),
               reportProgramName(run.row.profile.name).c_str());
  report.write(localized("\n For Statistical Methods, Seeing the Following References:\n",
                         "\n 统计方法请参阅以下文献:\n"));
  report.write(kReferences);
}

// No file the run reads is one it writes, scratch files of the working
// folder included; checked before anything is written.
void requireTrialFilesApart(const TrialFixedRow& row, const std::string& dataPath) {
  if (!hasStemAndExtension(dataPath)) return;  // refused as it is opened
  std::vector<std::string> outputs{replaceExtension(dataPath, row.reportExtension)};
  for (const std::string& name : chainFileNames()) outputs.push_back(name);
  requireOutputsApart({dataPath, replaceExtension(dataPath, ".MAT"), replaceExtension(dataPath, ".DAT")}, outputs);
}

int run(const TrialFixedRow& row, int argc, char** argv) {
  const TrialChainArguments args = parseTrialChainArguments(argc, argv, kTrialTokenCount, row.argumentCountError);
  setChinese(args.chinese());
  TrialFixedRun run{.row = row, .dataPath = args.dataPath};
  run.checkTransformation = args.ckTransformation != 0;
  run.contrastCount = args.contrastCount;
  if (run.contrastCount < 0)
    throw RunError(formatText("The number of contrasts is %d. Quit Analysis! \n", run.contrastCount));
  lockWorkingFolder();
  requireTrialFilesApart(row, run.dataPath);
  ChainFiles files = openChainFiles(run.dataPath, true, row.openFailures);
  const std::string modelText = files.model.readRest();
  run.model = parseTrialFixedModel(modelText, files.model.path());
  files.model.close();
  if (row.modelSizeLine) {
    const TrialFixedModel& m = run.model;
    std::fprintf(stderr, row.modelSizeLine, m.recordCount, m.fixedLevelCount, m.randomTermCount, m.randomLevelCount,
                 m.maxLevelCount, m.componentCount);
  }
  run.traitTitles = readTraitTitles(files.data, run.model);
  run.traits = readTraits(files.trait, run.model);
  run.chain = ChainFolder({.family = std::string(row.profile.chainFamily),
                           .model = contentDigest(modelText),
                           .data = fileDigest(files.data.path()),
                           .traits = fileDigest(files.trait.path()),
                           .jackknife = "none",
                           .traitCount = run.model.traitCount,
                           .components = run.model.componentCount},
                          std::string(row.profile.name), run.dataPath);

  const bool prepare = openScratch(run);
  run.reportPath = replaceExtension(run.dataPath, row.reportExtension);
  ReplacedFile output(run.reportPath);
  CheckedFile report(output.temporaryPath(), "w", formatText("Can't Open %s. Quit Analysis! \n", run.reportPath.c_str()));
  const std::time_t start = std::time(nullptr);
  writeHead(run, report, start);
  row.readInputs(run, report);
  std::fprintf(stderr, "\n\nSeting Contrast Test of %d Varieties.\n", run.model.varietyCount());
  std::fflush(stderr);
  prepareMinque(run, prepare);
  readContrasts(run);
  leaveOutVarietiesWithoutRecords(run, report);
  writeContrastDefinitions(report, run.contrasts);
  for (std::vector<float>& contrast : run.contrasts) applyContrastGroupRule(contrast);

  row.analyse(run, report);

  const double hours = std::difftime(std::time(nullptr), start) / 3600.0;
  report.print(localized("\n Time Used (Hour) = %f \n", "\n 电脑运行时间为%f小时\n").c_str(), hours);
  report.close();
  run.rows.close();
  run.blocks.close();
  if (row.transformedTraits) run.transformed.close();
  if (!output.commit())
    throw RunError(formatText("Can't write %s (%s). Quit Analysis! \n", run.reportPath.c_str(), std::strerror(errno)));
  printAnalysisCompleted(run.reportPath, true);
  if (row.removesScratch) {
    run.chain.remove(chain::kTrialRows);
    run.chain.remove(chain::kTrialBlocks);
    if (row.transformedTraits) run.chain.remove(*row.transformedTraits);
  }
  run.chain.recordClaimed();
  return 0;
}

}  // namespace

void requireFiniteComponents(const std::vector<float>& estimates, const std::string& what, const std::string& path) {
  for (const float value : estimates)
    if (!std::isfinite(value)) failNonFiniteEstimates(what, path);
}

float readInputNumber(const char* what) {
  const std::optional<float> value = answerNumber();
  if (!value)
    throw RunError(formatText("\nStandard input ended before %s. Quit Analysis! \n", what));
  return *value;
}

void writeTransformedTrait(TrialFixedRun& run, int trait, const std::vector<float>& values) {
  const int n = run.model.recordCount;
  FloatVector1 row = dvector(0, n);
  for (int r = 1; r <= n; ++r) row[r] = values[static_cast<std::size_t>(r - 1)];
  run.transformed.seek(static_cast<std::uint64_t>(trait - 1) * uqRowBytes(n));
  run.transformed.writeRow(row, n);
}

std::vector<float> readTransformedTrait(TrialFixedRun& run, int trait) {
  const int n = run.model.recordCount;
  FloatVector1 row = dvector(0, n);
  run.transformed.seek(static_cast<std::uint64_t>(trait - 1) * uqRowBytes(n));
  run.transformed.readRow(row, n);
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int r = 1; r <= n; ++r) values[static_cast<std::size_t>(r - 1)] = row[r];
  return values;
}

std::vector<float> trialComponentEstimates(TrialFixedRun& run, const std::vector<float>& y1,
                                           const std::vector<float>& y2) {
  MinqueSample sample(run.row.policy);
  sample.design = randomDesign(run.model);
  const int n = run.model.recordCount;
  const int K = run.model.randomTermCount;
  const int d = K + 1;
  sample.row = dvector(0, n);
  FloatVector1 a = dvector(1, n), b = dvector(1, n);
  for (int r = 1; r <= n; ++r) {
    a[r] = y1[static_cast<std::size_t>(r - 1)];
    b[r] = y2[static_cast<std::size_t>(r - 1)];
  }
  const bool same = &y1 == &y2;
  PreparedSample forms{.minque = run.level ? run.level.get() : &sample, .rows = &run.rows, .blocks = &run.blocks};
  FloatVector1 q = dvector(1, d);
  for (int k = 1; k <= K; ++k)
    q[k] = same ? forms.factorQuadForm(sample.design.termRange(k), a, nullptr)
                : forms.factorCrossQuadForm(sample.design.termRange(k), a, b);
  q[d] = same ? forms.errorQuadForm(a) : forms.errorCrossQuadForm(a, b);
  FloatMatrix1 inverse = dmatrix(1, d, 1, d);
  if (run.level)
    for (int i = 1; i <= d; ++i)
      for (int j = 1; j <= d; ++j) inverse[i][j] = run.level->minque[i][j];
  else
    readMinqueInverse(run.blocks, {}, n, d, inverse);
  FloatVector1 theta = dvector(1, d);
  applyMinqueInverse(inverse, q, d, theta);
  std::vector<float> estimates;
  for (int i = 1; i <= d; ++i) estimates.push_back(theta[i]);
  return estimates;
}

void writeTrialSections(TrialFixedRun& run, CheckedFile& report, const std::vector<float>& z,
                        const TrialComponents& components) {
  const TrialMeansInput input{.model = run.model, .z = z, .components = components, .contrasts = run.contrasts,
                              .style = run.row.means};
  for (int factor = 1; factor <= run.model.fixedFactorCount; ++factor) {
    writeMeansSection(report, input, factor);
    if (factor == 1 && run.model.locationCount > 1) writeStabilitySection(report, run.model, z, run.row.stability);
  }
}

std::vector<float> checkTransformed(const TrialFixedRun& run, int trait) {
  const std::vector<float>& y = run.traits[static_cast<std::size_t>(trait - 1)];
  const std::vector<int>& check = run.model.fixedRecords[static_cast<std::size_t>(run.model.varietyCount() - 1)];
  float sum = 0.0f;
  for (const int r : check) sum += y[static_cast<std::size_t>(r - 1)];
  if (check.empty() || sum == 0.0f)
    throw RunError(formatText("The check variety (variety %d) has no value of trait %d (%s) to compare with: its "
                              "records sum to 0. Quit Analysis! \n",
                              run.model.varietyCount(), trait, run.traitTitles[static_cast<std::size_t>(trait - 1)].c_str()));
  const float scale = 100.0f * static_cast<float>(check.size()) / sum;
  std::vector<float> z(y.size());
  for (std::size_t r = 0; r < y.size(); ++r) z[r] = y[r] * scale;
  return z;
}

int runTrialFixedEngine(const TrialFixedRow& row, int argc, char** argv) {
  selectProgram(row.profile);
  return runProgram([&] {
    gpuStartupProtocol();
    std::fflush(stdout);
    return run(row, argc, argv);
  });
}

}  // namespace marl
