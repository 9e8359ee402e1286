/*
 * Carries a fixed-model trial analysis from the parsed model to the finished report, leaving the
 * calculation itself to the callbacks of a TrialAnalysis. A TrialFixedRun made in readModel is the
 * state the later steps share: readData fills in titles and trait values, and writeHead keeps the
 * report for estimate. Estimate then reads the contrasts from standard input, settles their
 * coefficients and calls the program's analyse. The free functions at the end serve such programs
 * with component estimates, scaled traits, scratch storage and the common report sections. Those
 * that use the prepared sample work only while analyse is running.
 */
#include "engines/trial/trial_fixed_engine.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "engine_core/minque.h"
#include "engine_core/quad_forms.h"
#include "engines/common/console_answers.h"
#include "engines/common/trait_file.h"
#include "engines/common/variance_estimation.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {

namespace {

constexpr const char* kReferences =
    " 1. Rao, C. R. (1971). Estimation of variance and covariance components:\n"
    "    MINQUE theory. Journal of Multivariate Analysis 1: 257-275.\n"
    " 2. Eberhart, S. A. and Russell, W. A. (1966). Stability parameters for\n"
    "    comparing varieties. Crop Science 6: 36-40.\n"
    " 3. Miller, R. G. (1974). The jackknife: a review.\n"
    "    Biometrika 61: 1-15.\n";

// Returns one vector for each trait, with record r at element r - 1. The file is closed here
// because all later work uses these copies in memory.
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

// Reads contrastCount times varietyCount numbers, including those for varieties without records.
// Switching the prompts off silences the text but not the reading, so piped input has the same
// layout either way.
void readContrasts(TrialFixedRun& run) {
  const int V = run.model.varietyCount();
  if (run.program.promptsContrasts && run.contrastCount > 0)
    std::fputs(localized("\n Input Coefficients for Each Variety:\n 1 for the First Group, -1 for the Second Group, 0 "
                         "for Others.\n",
                         "\n 输入每个品种的系数:\n 第一组为1, 第二组为-1, 其它为0.\n")
                   .c_str(),
               stderr);
  for (int k = 1; k <= run.contrastCount; ++k) {
    if (run.program.promptsContrasts) std::fprintf(stderr, "\n Contrast %d\n", k);
    std::vector<float> coefficients;
    for (int v = 1; v <= V; ++v) {
      // The Chinese prompt puts its own word before the English one, so variety 3 shows as "品种
      // Variety 3: ".
      if (run.program.promptsContrasts)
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
    // The varieties take the first places in fixedRecords, so v - 1 indexes both the record lists
    // and the contrast coefficients.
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

void writeTrialHead(const TrialFixedRun& run, CheckedFile& report, std::time_t start) {
  report.print(localized(" \n Traits =, %d\n Variance components =, %d\n File name is %s \n ",
                         " \n 性状数 =, %d\n 方差分量数 =, %d\n 文件名为 %s \n ")
                   .c_str(),
               run.model.traitCount, run.model.componentCount, reportName(run.engine.reportPath).c_str());
  // The English head always has the date; the Chinese head has it only if the program asks for it.
  // The text from std::ctime already ends in a line break, so the one in the format adds an empty
  // line.
  if (!chinese() || run.program.chineseHeadDate)
    report.print(localized("Date and Time for Analysis: %s\n", "分析日期和时间: %s\n").c_str(), std::ctime(&start));
  report.print(localized("\n Variance Components Estimated by MINQUE(1) with %s. \n\n",
                         "\n 方差分量由 %s 按 MINQUE(1) 法估算. \n\n")
                   .c_str(),
               reportProgramName(run.engine.entry.name).c_str());
  report.write(localized("\n For Statistical Methods, Seeing the Following References:\n",
                         "\n 统计方法请参阅以下文献:\n"));
  // The references are the same in both languages; only the heading above them is translated.
  report.write(kReferences);
}

class TrialFixedAnalysis : public EngineAnalysis {
 public:
  explicit TrialFixedAnalysis(const TrialAnalysis& program) : program_(program) {}

  void readModel(EngineRun& run) override {
    run_ = std::make_unique<TrialFixedRun>(TrialFixedRun{.engine = run, .program = program_});
    run_->checkTransformation = run.trial.ckTransformation != 0;
    run_->contrastCount = run.trial.contrastCount;
    run_->model = parseTrialFixedModel(run.modelText, run.model.path);
    // A program without this format prints no size line. A format that is given must accept these
    // six values in this order.
    if (program_.modelSizeLine) {
      const TrialFixedModel& m = run_->model;
      std::fprintf(stderr, program_.modelSizeLine, m.recordCount, m.fixedLevelCount, m.randomTermCount,
                   m.randomLevelCount, m.maxLevelCount, m.componentCount);
    }
  }

  // The titles come from the data file, the values from the trait file.
  void readData(EngineRun& run) override {
    // Titles are counted by the data file and trait columns by the model, yet both are later
    // indexed by the same trait number, as in checkTransformed.
    for (int t = 1; t <= run.data.traitCount; ++t) run_->traitTitles.push_back(run.data.traitTitle(t));
    run_->traits = readTraits(run.files.trait, run_->model);
  }

  // The scratch file exists only for programs that name one; writeTransformedTrait and
  // readTransformedTrait depend on it, and closeWorkFiles tests the same condition.
  void openWorkFiles(EngineRun&) override {
    if (program_.transformedTraits)
      run_->transformed = ScratchFile(program_.transformedTraits->name, ScratchFile::Mode::Update, kMatrixFileFailure);
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    // Estimate receives no report argument, so the pointer is kept here; writeHead must have run
    // first and the report must still be open then.
    report_ = &report;
    writeTrialHead(*run_, report, run.start);
    // The program's own inputs are taken from here, ahead of the contrast coefficients that
    // estimate reads, which fixes the order of answers on standard input.
    program_.readInputs(*run_, report);
    std::fprintf(stderr, "\n\nSeting Contrast Test of %d Varieties.\n", run_->model.varietyCount());
    std::fflush(stderr);
  }

  // The full data is prepared as it is visited; then the contrasts are
  // read, and every trait (or the composite) is analysed and reported.
  void estimate(EngineRun&, JackknifeSamples& samples) override {
    samples.forEach([&](PreparedSample& sample) -> SampleCommit {
      TrialFixedRun& run = *run_;
      // The sample belongs to this visit, so the pointer is set for the callback and cleared
      // before it returns. readContrasts appends to run.contrasts, so this body counts on a single
      // visit.
      run.sample = &sample;
      readContrasts(run);
      // Must come before the group rule, which counts the members of both groups. With 1, 1, -1
      // and no records for variety 2, the rule sees 1, 0, -1 and keeps it, where it would
      // otherwise give 1, 1, -2.
      leaveOutVarietiesWithoutRecords(run, *report_);
      // Written before the group rule, so the report shows the coefficients as entered, apart from
      // the zeros for left-out varieties. An entry of 2, 0, -0.5, -3 is printed so but analysed as
      // 2, 0, -1, -1.
      writeContrastDefinitions(*report_, run.contrasts);
      for (std::vector<float>& contrast : run.contrasts) applyContrastGroupRule(contrast);
      program_.analyse(run, *report_);
      run.sample = nullptr;
      // Nothing remains to be committed, because analyse has already written its results to the
      // report.
      return [] {};
    });
  }

  void writeSections(EngineRun&, CheckedFile&) override {}

  void closeWorkFiles() override {
    if (program_.transformedTraits) run_->transformed.close();
  }

 private:
  // Held by reference, so the TrialAnalysis given to makeTrialFixedAnalysis must outlive the
  // object it returns.
  const TrialAnalysis& program_;
  std::unique_ptr<TrialFixedRun> run_;
  CheckedFile* report_ = nullptr;
};

}  // namespace

std::unique_ptr<EngineAnalysis> makeTrialFixedAnalysis(const TrialAnalysis& program) {
  return std::make_unique<TrialFixedAnalysis>(program);
}

// Both NaN and the infinities count as failures; an empty list passes.
void requireFiniteComponents(const std::vector<float>& estimates, const std::string& what, const std::string& path) {
  for (const float value : estimates)
    if (!std::isfinite(value)) failNonFiniteEstimates(what, path);
}

// The argument completes the error message, so it should be a phrase that fits after "ended
// before".
float readInputNumber(const char* what) {
  const std::optional<float> value = answerNumber();
  if (!value)
    throw RunError(formatText("\nStandard input ended before %s. Quit Analysis! \n", what));
  return *value;
}

// Stores the trait as row trait - 1 of the scratch file, so trait 3 starts two rows in. The cast
// comes before the multiplication to keep the offset in 64 bits, and values must hold at least
// recordCount elements.
void writeTransformedTrait(TrialFixedRun& run, int trait, const std::vector<float>& values) {
  const int n = run.model.recordCount;
  FloatVector1 row = floatVector(0, n);
  for (int r = 1; r <= n; ++r) row[r] = values[static_cast<std::size_t>(r - 1)];
  run.transformed.seek(static_cast<std::uint64_t>(trait - 1) * uqRowBytes(n));
  run.transformed.writeRow(row, n);
}

// Uses the same row offset as writeTransformedTrait, so the trait must have been written earlier
// in the run.
std::vector<float> readTransformedTrait(TrialFixedRun& run, int trait) {
  const int n = run.model.recordCount;
  FloatVector1 row = floatVector(0, n);
  run.transformed.seek(static_cast<std::uint64_t>(trait - 1) * uqRowBytes(n));
  run.transformed.readRow(row, n);
  std::vector<float> values(static_cast<std::size_t>(n));
  for (int r = 1; r <= n; ++r) values[static_cast<std::size_t>(r - 1)] = row[r];
  return values;
}

// Returns one estimate for each random term, in model order, with the error component last: two
// terms give three values. They come from multiplying the quadratic forms of the data by the
// inverse MINQUE matrix of the prepared sample.
std::vector<float> trialComponentEstimates(TrialFixedRun& run, const std::vector<float>& y1,
                                           const std::vector<float>& y2) {
  PreparedSample& prepared = *run.sample;
  const MinqueSample& sample = *prepared.minque;
  const int n = run.model.recordCount;
  const int K = run.model.randomTermCount;
  const int d = K + 1;
  FloatVector1 a = floatVector(1, n), b = floatVector(1, n);
  for (int r = 1; r <= n; ++r) {
    a[r] = y1[static_cast<std::size_t>(r - 1)];
    b[r] = y2[static_cast<std::size_t>(r - 1)];
  }
  // Compares addresses, not contents. Passing one vector twice gives variance components from
  // plain quadratic forms; two different vectors give covariance components from cross forms.
  const bool same = &y1 == &y2;
  FloatVector1 q = floatVector(1, d);
  for (int k = 1; k <= K; ++k)
    q[k] = same ? prepared.factorQuadForm(sample.design.termRange(k), a, nullptr)
                : prepared.factorCrossQuadForm(sample.design.termRange(k), a, b);
  q[d] = same ? prepared.errorQuadForm(a) : prepared.errorCrossQuadForm(a, b);
  FloatVector1 theta = floatVector(1, d);
  applyMinqueInverse(prepared.minqueInverse(), q, d, theta);
  std::vector<float> estimates;
  for (int i = 1; i <= d; ++i) estimates.push_back(theta[i]);
  return estimates;
}

void writeTrialSections(TrialFixedRun& run, CheckedFile& report, const std::vector<float>& z,
                        const TrialComponents& components) {
  const TrialMeansInput input{.model = run.model, .z = z, .components = components, .contrasts = run.contrasts,
                              .style = run.program.means};
  for (int factor = 1; factor <= run.model.fixedFactorCount; ++factor) {
    writeMeansSection(report, input, factor);
    // Stability follows the variety means, factor 1, and needs more than one location to compare.
    if (factor == 1 && run.model.locationCount > 1) writeStabilitySection(report, run.model, z, run.program.stability);
  }
}

// Expresses a trait as a percentage of the mean of the check, which is the variety with the
// highest number. Check records of 40 and 60 sum to 100, so the scale is 100 * 2 / 100 = 2 and a
// value of 75 becomes 150.
std::vector<float> checkTransformed(const TrialFixedRun& run, int trait) {
  const std::vector<float>& y = run.traits[static_cast<std::size_t>(trait - 1)];
  const std::vector<int>& check = run.model.fixedRecords[static_cast<std::size_t>(run.model.varietyCount() - 1)];
  float sum = 0.0f;
  for (const int r : check) sum += y[static_cast<std::size_t>(r - 1)];
  // A sum of 0 would make the scale a division by zero, so the run stops and names the trait.
  if (check.empty() || sum == 0.0f)
    throw RunError(formatText("The check variety (variety %d) has no value of trait %d (%s) to compare with: its "
                              "records sum to 0. Quit Analysis! \n",
                              run.model.varietyCount(), trait, run.traitTitles[static_cast<std::size_t>(trait - 1)].c_str()));
  const float scale = 100.0f * static_cast<float>(check.size()) / sum;
  std::vector<float> z(y.size());
  for (std::size_t r = 0; r < y.size(); ++r) z[r] = y[r] * scale;
  return z;
}

}  // namespace marl
