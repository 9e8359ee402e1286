/*
 * Runs the steps that the variance engines share, while a program description supplies the console
 * texts, the files and the method that does the estimation. Reading the model creates the method,
 * reading the data decides which traits are analysed, and writing the report head fixes the sample
 * count and may open the record files. Estimation then turns each prepared sample into a commit
 * that writes records and updates the per-trait sums, from which the sections are printed at the
 * end. The steps depend on this order, since each uses members set by an earlier one.
 */
#include "engines/variance/variance_analysis.h"

#include <cstdio>
#include <memory>
#include <string>

#include "engines/common/console_answers.h"
#include "engines/common/estimate_file.h"
#include "engines/common/trait_file.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

std::FILE* streamOf(MessageStream stream) { return stream == MessageStream::Output ? stdout : stderr; }

class VarianceAnalysis : public EngineAnalysis {
 public:
  explicit VarianceAnalysis(const VarianceProgram& program) : program_(program) {}

  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    if (program_.console.modelSizeLine) {
      std::fprintf(streamOf(program_.console.modelSizeStream), program_.console.modelSizeLine, m.recordCount,
                   m.environmentCount, m.randomTermCount);
      std::fflush(streamOf(program_.console.modelSizeStream));
    }
    // The method is built from the run once its model is known; the later steps use it without a
    // null check.
    method_ = program_.method(program_, run);
  }

  std::vector<CovariancePair> covariancePairs() const override { return method_->covariancePairs(); }

  void readData(EngineRun& run) override {
    // The prompt applies only when the model names no trait; otherwise the traits come from the
    // trait file if the program asks for it, or stay as the data file gave them.
    if (program_.console.traitCountPrompt && run.model.traitCount == 0)
      takeTraitFileColumns(run);
    else if (program_.traitsFromTraitFile)
      run.data.traits = traitFileColumns(run, run.data.traitCount);
    const DataTable& data = run.data;
    if (data.traitCount < 1) throw RunError(formatText("The data file %s holds no trait. Quit Analysis! \n", data.path.c_str()));
    const std::vector<std::vector<int>> fixedLevels = run.model.fixedLevelRecords();
    // Checks the columns that will be analysed, so it has to follow any replacement above. Entries
    // are appended, so this step may run only once per object.
    for (const std::vector<float>& values : data.traits) checks_.push_back(checkTrait(values, fixedLevels));
    std::fputs("\n\n", streamOf(program_.console.dataEndStream));
    std::fflush(streamOf(program_.console.dataEndStream));
  }

  void openWorkFiles(EngineRun& run) override {
    // Without a created line the record files must already exist, as "r+b" opens but does not
    // create; with one, writeHead creates them by "w+b", which empties an existing file.
    if (!program_.files.createdLine)
      openRecordFiles(run, "r+b", [](const char*) { return std::string(kMatrixFileFailure); });
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    // The commits use this count for record positions and pseudo-values, so the head has to be
    // written before estimation starts.
    g_ = run.sampleCount;
    writeVarianceReportHead(
        report,
        {reportProgramName(run.entry.name), run.entry.jackknife == JackknifeKind::Cell, run.data.traitCount,
         method_->components(), g_ - 1, run.reportPath, run.args.lup(), run.start},
        method_->headForm());
    if (program_.files.createdLine)
      openRecordFiles(run, "w+b", [this](const char* name) { return formatText(program_.files.createFailure, name); });
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    const Prediction method = run.args.lup() ? Prediction::LUP : Prediction::AUP;
    // The commits index the sums by trait without growing them, so the size must be set first.
    sums_.resize(checks_.size());
    samples.forEach([&](PreparedSample& sample) { return estimateTraits(run, sample, method); });
  }

  void writeSections(EngineRun& run, CheckedFile& report) override {
    // A separate pass before any section is written: if trait 3 is not finite, the run fails
    // without having printed the sections of traits 1 and 2.
    for (int t = 1; t <= run.data.traitCount; ++t)
      if (analysed(t) && !allFinite(sums_[static_cast<std::size_t>(t - 1)]))
        failNonFiniteEstimates(formatText("trait %d (%s)", t, run.data.traitTitle(t).c_str()), run.data.path);
    for (int t = 1; t <= run.data.traitCount; ++t)
      if (analysed(t)) method_->writeSection(report, run, t, sums_[static_cast<std::size_t>(t - 1)]);
  }

  void closeWorkFiles() override {
    estimates_.close();
    predictions_.close();
  }

 private:
  // The traits of a model file without any: as many columns of the trait
  // file as the answer to the prompt asks for, titled from the data file
  // where it has titles enough.
  void takeTraitFileColumns(EngineRun& run) const {
    std::fputs(program_.console.traitCountPrompt, stdout);
    const int count = answerWholeNumber();
    if (count < 1) throw RunError(formatText("\nThe trait count %d is not positive. Quit Analysis! \n", count));
    DataTable& data = run.data;
    std::vector<std::vector<float>> traits = traitFileColumns(run, count);
    // Titles hold the design columns first, then the traits. With 3 design columns, 1 titled trait
    // and an answer of 3, the list is set to 4 entries, Trait2 and Trait3 are added and 6 remain;
    // a smaller answer cuts the surplus titles in the last resize. The old trait count is needed
    // until then, so it is replaced last.
    data.titles.resize(static_cast<std::size_t>(data.designColumnCount + data.traitCount));
    for (int t = data.traitCount + 1; t <= count; ++t) data.titles.push_back(formatText("Trait%d", t));
    data.titles.resize(static_cast<std::size_t>(data.designColumnCount + count));
    data.traits = std::move(traits);
    data.traitCount = count;
  }

  // Traits 1..count of the trait file, the values of records 1..n each.
  static std::vector<std::vector<float>> traitFileColumns(EngineRun& run, int count) {
    std::vector<std::vector<float>> traits;
    for (int t = 1; t <= count; ++t) {
      const std::vector<float> column = readTraitColumn(run.files.trait, run.model.recordCount, t);
      // Slot 0 of the column is not a record; dropping it puts record 1 at index 0, as in the data
      // table.
      traits.emplace_back(column.begin() + 1, column.end());
      requireFiniteTrait(traits.back(), t, run.files.trait.path());
    }
    return traits;
  }

  template <class Failure>
  void openRecordFiles(EngineRun& run, const char* mode, const Failure& failure) {
    const auto open = [&](const ChainFile* chainFile, int length) {
      const char* name = run.chain.claim(*chainFile);
      FloatRecordFile file(CheckedFile(name, mode, failure(name)), length);
      if (program_.files.createdLine) {
        std::fputs(program_.files.createdLine, stderr);
        std::fflush(stderr);
      }
      return file;
    };
    // Record lengths include slot 0 and must match the vectors allocated in estimateTraits, which
    // run from 0 to the component count and from 0 to the columns plus random terms.
    estimates_ = open(program_.files.estimates, method_->components() + 1);
    if (program_.files.predictions)
      predictions_ = open(program_.files.predictions, run.model.columnCount + run.model.randomTermCount + 1);
  }

  // Estimates every trait on the sample. The commit prints the full data's
  // trait lines, writes the records and adds the pseudo-values; a trait left
  // out gets all-zero records in its place.
  SampleCommit estimateTraits(const EngineRun& run, PreparedSample& sample, Prediction method) {
    const DataTable& data = run.data;
    const int d = method_->components();
    const int J = run.model.columnCount;
    // Shared with the commit, which runs after this function has returned; copies of the commit
    // then refer to the same records.
    auto records = std::make_shared<std::vector<TraitEstimates>>();
    std::string console, traitLines;
    // The trait lines go with the notices unless they have a stream of their own.
    std::string& traitText = program_.console.traitLineStream == MessageStream::Error ? console : traitLines;
    for (int t = 1; t <= data.traitCount; ++t) {
      records->push_back({floatVector(0, d), floatVector(0, J + run.model.randomTermCount)});
      // Taken anew after each push_back, because growth of the vector can move its elements.
      TraitEstimates& out = records->back();
      const std::vector<float>& values = data.traits[static_cast<std::size_t>(t - 1)];
      if (analysed(t)) {
        // Only the full data, sample 0, produces console text, so a trait is announced once and
        // not again for each jackknife sample.
        if (sample.index == 0 && program_.console.traitLine)
          traitText += fillText(program_.console.traitLine, {{"trait", std::to_string(t)},
                                                     {"title", data.traitTitle(t)},
                                                     {"n", std::to_string(data.recordCount)},
                                                     {"first", formatText("%g", values.front())},
                                                     {"last", formatText("%g", values.back())}});
        method_->estimate(sample, sample.values(values), method, out);
        const std::string trait = formatText("trait %d (%s)", t, data.traitTitle(t).c_str());
        // Stops before the commit exists, so a sample with a non-finite value in these ranges
        // writes no record.
        requireFiniteEstimates(out.estimates, 1, d, trait, data.path);
        requireFiniteEstimates(out.predictions, 1, J, trait, data.path);
      } else if (sample.index == 0) {
        console += traitNotice(checks_[static_cast<std::size_t>(t - 1)], t, data.traitTitle(t));
      }
    }
    const bool cell = run.entry.jackknife == JackknifeKind::Cell;
    // Everything local is captured by value, but the members are reached through this, so the
    // analysis must outlive its commits.
    return [this, records, console, traitLines, cell, s = sample.index, traitCount = data.traitCount] {
      std::FILE* traitStream = streamOf(program_.console.traitLineStream);
      std::fputs(traitLines.c_str(), traitStream);
      std::fflush(traitStream);
      std::fputs(console.c_str(), stderr);
      std::fflush(stderr);
      for (int t = 1; t <= traitCount; ++t) {
        const TraitEstimates& out = (*records)[static_cast<std::size_t>(t - 1)];
        // Estimates are placed by the kind of jackknife, predictions by the cell index under
        // either kind; a reader of these files has to use the same index.
        estimates_.write(cell ? cellRecordIndex(s, t, traitCount) : blockRecordIndex(s, t, g_), out.estimates);
        if (program_.files.predictions) predictions_.write(cellRecordIndex(s, t, traitCount), out.predictions);
        // The skip comes after the writes, so a trait left out still fills its place in the files.
        if (!analysed(t)) continue;
        JackknifeSums& sums = sums_[static_cast<std::size_t>(t - 1)];
        // Sample 0 replaces the sums and the others add to them, so it must be committed first.
        // With g = 5, a full estimate of 2.0 and a sample estimate of 1.8, the pseudo-value is 5 *
        // 2.0 - 4 * 1.8 = 2.8.
        if (s == 0)
          sums = method_->begin(g_, out);
        else
          method_->accumulate(sums, out, g_ - 1);
      }
    };
  }

  bool analysed(int t) const { return checks_[static_cast<std::size_t>(t - 1)] == TraitCheck::Analysed; }

  const VarianceProgram& program_;
  std::unique_ptr<VarianceMethod> method_;
  std::vector<TraitCheck> checks_;  // per trait (index t - 1)
  std::vector<JackknifeSums> sums_;  // per trait, over the samples committed so far
  int g_ = 0;
  FloatRecordFile estimates_;
  FloatRecordFile predictions_;
};

}  // namespace

// The one component beyond the random terms is the error: 3 random terms require exactly 4
// components.
void requireVarianceModel(const ModelFile& m) {
  if (m.componentCount != m.randomTermCount + 1 || m.designColumnCount < 1)
    throw RunError(formatText("The model file %s is not usable: %d components for %d random terms and %d design "
                              "columns. Quit Analysis! \n",
                              m.path.c_str(), m.componentCount, m.randomTermCount, m.designColumnCount));
}

// The analysis keeps a reference to the program, which therefore has to outlive it; a temporary
// would leave it dangling.
std::unique_ptr<EngineAnalysis> makeVarianceAnalysis(const VarianceProgram& program) {
  return std::make_unique<VarianceAnalysis>(program);
}

}  // namespace marl
