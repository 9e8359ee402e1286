#include "minque1_variance.h"

#include <cstdio>
#include <memory>

#include "estimate_file.h"
#include "text_format.h"
#include "variance_estimation.h"
#include "variance_jackknife.h"
#include "variance_model.h"
#include "variance_report.h"

namespace marl {
namespace {

constexpr const char* kUser = "Public Users.";

// The estimates of one trait on one sample, as stored.
struct TraitEstimates {
  FloatVector1 estimates;    // 0..K, element 0 the placeholder
  FloatVector1 predictions;  // 0..J + T, element 0 and the last T zero
};

class Minque1CellVariance : public EngineAnalysis {
 public:
  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    if (m.componentCount != m.randomTermCount + 1 || m.designColumnCount < 1)
      throw RunError(formatText("The model file %s is not usable: %d components for %d random terms and %d design "
                                "columns. Quit Analysis! \n",
                                m.path.c_str(), m.componentCount, m.randomTermCount, m.designColumnCount));
    variance_ = deriveVarianceModel(m);
    tables_ = pairLevelTables(m);
  }

  void readData(EngineRun& run) override {
    const DataTable& data = run.data;
    if (data.traitCount < 1) throw RunError(formatText("The data file %s holds no trait. Quit Analysis! \n", data.path.c_str()));
    for (const std::vector<float>& values : data.traits) checks_.push_back(checkTrait(values, run.model.envRecordCounts));
    std::fputs("\n\n", stdout);
    std::fflush(stdout);
  }

  void openWorkFiles(EngineRun&) override {
    estimates_ = FloatRecordFile(CheckedFile("MATKVX.var", "r+b", kMatrixFileFailure), variance_.K + 1);
    predictions_ = FloatRecordFile(CheckedFile("MATRIX.pre", "r+b", kMatrixFileFailure), variance_.J + variance_.T + 1);
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    groupCount_ = run.sampleCount;
    writeMinque1ReportHead(report, {reportProgramName(run.row.profile.name), run.row.jackknife == JackknifeKind::Cell,
                                    run.data.traitCount, variance_.K, groupCount_ - 1, run.reportPath, run.args.lup(),
                                    run.start});
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    const Prediction method = run.args.lup() ? Prediction::LUP : Prediction::AUP;
    samples.forEach([&](PreparedSample& sample) { return estimateTraits(run, sample, method); });
  }

  void writeSections(EngineRun& run, CheckedFile& report) override {
    for (int t = 1; t <= run.data.traitCount; ++t) {
      if (!analysed(t)) continue;
      const JackknifeSums sums = traitJackknife(run, t);
      writeTraitLine(report, run.data.traitTitle(t), kUser);
      writeVarianceReport(report, {run.model, variance_, tables_, sums, groupCount_, groupCount_ - 1});
      writeFixedEffectLines(report, environmentMeans(run.data.traits[static_cast<std::size_t>(t - 1)], run.model.envRecordCounts));
    }
  }

  void closeWorkFiles() override {
    estimates_.close();
    predictions_.close();
  }

 private:
  // Estimates every trait on the sample; the commit prints the full data's
  // trait lines and appends the records. A trait left out gets all-zero
  // records in its place.
  SampleCommit estimateTraits(const EngineRun& run, PreparedSample& sample, Prediction method) {
    const DataTable& data = run.data;
    auto records = std::make_shared<std::vector<TraitEstimates>>();
    std::string console;
    for (int t = 1; t <= data.traitCount; ++t) {
      // Estimates go straight into the records: elements 1..K and 1..J.
      records->push_back({dvector(0, variance_.K), dvector(0, variance_.J + variance_.T)});
      TraitEstimates& out = records->back();
      const std::vector<float>& values = data.traits[static_cast<std::size_t>(t - 1)];
      if (analysed(t)) {
        if (sample.index == 0)
          console += formatText("\nTrait %d is %s. \nY1 & Y%d = %g, %g\n", t, data.traitTitle(t).c_str(),
                                data.recordCount, values.front(), values.back());
        estimateVarianceComponents(sample, sample.values(values), method, out.estimates, out.predictions);
        const std::string trait = formatText("trait %d (%s)", t, data.traitTitle(t).c_str());
        requireFiniteEstimates(out.estimates, 1, variance_.K, trait, data.path);
        requireFiniteEstimates(out.predictions, 1, variance_.J, trait, data.path);
      } else if (sample.index == 0) {
        console += traitNotice(checks_[static_cast<std::size_t>(t - 1)], t, data.traitTitle(t));
      }
    }
    return [this, records, console] {
      std::fputs(console.c_str(), stderr);
      std::fflush(stderr);
      for (const TraitEstimates& out : *records) {
        estimates_.append(out.estimates);
        predictions_.append(out.predictions);
      }
    };
  }

  void readTrait(const EngineRun& run, int sample, int trait, TraitEstimates& into) {
    const long long index = cellRecordIndex(sample, trait, run.data.traitCount);
    estimates_.read(index, into.estimates);
    predictions_.read(index, into.predictions);
  }

  // The jackknife sums of one trait from its stored records.
  JackknifeSums traitJackknife(const EngineRun& run, int trait) {
    const VarianceModel& v = variance_;
    const int g = groupCount_;
    TraitEstimates records{dvector(0, v.K), dvector(0, v.J + v.T)};
    readTrait(run, 0, trait, records);
    JackknifeSums sums = beginJackknife(v, g, records.estimates, records.predictions);
    for (int a = 1; a <= g; ++a) {
      readTrait(run, a, trait, records);
      accumulateJackknife(sums, v, records.estimates, records.predictions, g - 1);
    }
    return sums;
  }

  bool analysed(int t) const { return checks_[static_cast<std::size_t>(t - 1)] == TraitCheck::Analysed; }

  VarianceModel variance_;
  PairLevelTables tables_;
  std::vector<TraitCheck> checks_;  // per trait (index t - 1)
  int groupCount_ = 0;
  FloatRecordFile estimates_;    // "MATKVX.var"
  FloatRecordFile predictions_;  // "MATRIX.pre"
};

}  // namespace

std::unique_ptr<EngineAnalysis> makeMinque1CellVariance(const EngineRow&) { return std::make_unique<Minque1CellVariance>(); }

}  // namespace marl
