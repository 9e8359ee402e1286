#include "engines/variance/qtl_gxe_analysis.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/quad_forms.h"
#include "engines/common/qtl_model_file.h"
#include "engines/common/variance_estimation.h"
#include "engines/variance/variance_analysis.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// The components of one QTL model, error last: labels, their weights in the
// phenotypic variance Vp, and the term whose levels are the (line,
// environment) pairs.
struct QtlComponents {
  std::vector<const char*> labels;
  std::vector<float> weights;
  int lineByEnvironmentTerm = 0;  // 0: none
};

// By the block flag and whether there are several environments. The
// environment and block terms stay out of Vp when the model has G x E.
QtlComponents componentsOf(bool blocks, bool environments) {
  if (!blocks && !environments) return {{"G", "Er"}, {1, 1}};
  if (!blocks) return {{"G", "En", "Er"}, {1, 0, 1}};
  if (!environments) return {{"G", "Bk", "Er"}, {1, 1, 1}};
  return {{"G", "GE", "En", "Bk", "Er"}, {1, 1, 0, 0, 1}, 2};
}

// The results of one analysed trait.
struct QtlTraitEstimates {
  FloatVector1 theta;      // 1..d, negative estimates set to 0
  float vp = 0;            // sum of weight theta
  FloatVector1 predicted;  // 1..C, the predicted effect of every level
};

class QtlGxeAnalysis : public EngineAnalysis {
 public:
  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    requireVarianceModel(m);
    qtl_ = readQtlModel(m);
    components_ = componentsOf(qtl_.blockFlag != 0, qtl_.environments != 1);
    if (static_cast<int>(components_.labels.size()) != m.componentCount)
      throw RunError(formatText("The model file %s is not usable: %d random terms do not fit the block flag %d and %d "
                                "environments of the QTL model. Quit Analysis! \n",
                                m.path.c_str(), m.randomTermCount, qtl_.blockFlag, qtl_.environments));
    std::printf(kModelSizeLine, m.recordCount, m.environmentCount, m.randomTermCount);
    std::fflush(stdout);
  }

  void readData(EngineRun& run) override {
    const DataTable& data = run.data;
    if (data.traitCount < 1) throw RunError(formatText("The data file %s holds no trait. Quit Analysis! \n", data.path.c_str()));
    // One fixed level: the general mean.
    const std::vector<int> allRecords{data.recordCount};
    for (const std::vector<float>& values : data.traits) {
      checks_.push_back(checkTrait(values, allRecords));
      float sum = 0.0f;
      for (const float v : values) sum += v;
      means_.push_back(sum / static_cast<float>(data.recordCount));
    }
    std::fputs("\n\n", stdout);
    std::fflush(stdout);
  }

  void writeHead(EngineRun&, CheckedFile& report) override {
    std::string header = "Traits\t";
    for (const char* label : components_.labels) header += formatText("V(%s)\t V(%s)/Vp\t", label, label);
    report.write(header + "Vp\n");
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    samples.forEach([&](PreparedSample& sample) { return estimateTraits(run, sample); });
  }

  void writeSections(EngineRun& run, CheckedFile& report) override {
    writeTraitLines(run, report);
    report.write(localized("\n\nGenetic Predictor \n", "\n遗传效应值预测值\n"));
    writeLevelTable(run, report);
    writeLineByEnvironmentTable(run, report);
  }

 private:
  bool analysed(int t) const { return checks_[static_cast<std::size_t>(t - 1)] == TraitCheck::Analysed; }
  float mean(int t) const { return means_[static_cast<std::size_t>(t - 1)]; }
  // The predicted effect of a level; 0 for a trait not analysed.
  float predicted(int t, int level) const {
    return analysed(t) ? estimates_[static_cast<std::size_t>(t - 1)].predicted[level] : 0.0f;
  }
  // The genetic factors of the tables: every term but the block term.
  int factorCount(const EngineRun& run) const { return run.model.randomTermCount - (qtl_.blockFlag != 0 ? 1 : 0); }

  // Estimates every analysed trait on the sample (its own arrays only); the
  // commit keeps the results and prints the console lines.
  SampleCommit estimateTraits(const EngineRun& run, PreparedSample& sample) {
    const DataTable& data = run.data;
    auto results = std::make_shared<std::vector<QtlTraitEstimates>>(static_cast<std::size_t>(data.traitCount));
    std::string output, notices;
    for (int t = 1; t <= data.traitCount; ++t) {
      if (!analysed(t)) {
        notices += traitNotice(checks_[static_cast<std::size_t>(t - 1)], t, data.traitTitle(t));
        continue;
      }
      output += formatText("\n\n  Estimation %d for %s\n", t, data.traitTitle(t).c_str());
      QtlTraitEstimates& e = (*results)[static_cast<std::size_t>(t - 1)];
      e = estimateTrait(sample, sample.values(data.traits[static_cast<std::size_t>(t - 1)]));
      const std::string trait = formatText("trait %d (%s)", t, data.traitTitle(t).c_str());
      requireFiniteEstimates(e.theta, 1, run.model.componentCount, trait, data.path);
      requireFiniteEstimates(e.predicted, 1, run.model.columnCount, trait, data.path);
    }
    return [this, results, output, notices] {
      std::fputs(notices.c_str(), stderr);
      std::fflush(stderr);
      std::fputs(output.c_str(), stdout);
      std::fflush(stdout);
      estimates_ = std::move(*results);
    };
  }

  QtlTraitEstimates estimateTrait(PreparedSample& sample, const FloatVector1& y) const {
    MinqueSample& s = *sample.minque;
    const RandomDesign& design = s.design;
    const int K = design.randomTermCount;
    const int d = K + 1;
    QtlTraitEstimates out{floatVector(1, d), 0.0f, floatVector(1, std::max(1, design.L))};
    FloatVector1 q = floatVector(1, d);
    FloatVector1& levelQy = out.predicted;  // z_l' Q y, scaled in place below
    for (int k = 1; k <= K; ++k) q[k] = sample.factorQuadForm(design.termRange(k), y, &levelQy);
    q[d] = sample.errorQuadForm(y);
    applyMinqueInverse(sample.minqueInverse(), q, d, out.theta, SumWidth::Float);
    for (int k = 1; k <= d; ++k) {
      if (out.theta[k] < 0.0f) out.theta[k] = 0.0f;
      out.vp += components_.weights[static_cast<std::size_t>(k - 1)] * out.theta[k];
    }
    // Adjusted unbiased prediction: the level values of a term scaled so
    // that their sum of squares is theta (levels - 1).
    for (int k = 1; k <= K; ++k) {
      const LevelRange levels = design.termRange(k);
      const float scale = aupScale(out.theta[k], q[k], levels.count());
      for (int l = levels.first; l <= levels.last; ++l) levelQy[l] *= scale;
    }
    return out;
  }

  void writeTraitLines(const EngineRun& run, CheckedFile& report) const {
    const int d = run.model.componentCount;
    for (int t = 1; t <= run.data.traitCount; ++t) {
      if (!analysed(t)) continue;
      const QtlTraitEstimates& e = estimates_[static_cast<std::size_t>(t - 1)];
      std::string line = formatText("%s\t", reportName(run.data.traitTitle(t)).c_str());
      for (int k = 1; k <= d; ++k) {
        // A phenotypic variance of 0 leaves every share 0.
        const float share = e.vp != 0.0f ? e.theta[k] * components_.weights[static_cast<std::size_t>(k - 1)] / e.vp : 0.0f;
        line += formatText("%f\t %f\t", e.theta[k], share);
      }
      report.write(line + formatText("Vp=%f\n", e.vp));
    }
  }

  void writeFactorHeading(const EngineRun& run, CheckedFile& report, int factor) const {
    std::string heading = formatText(localized("\n\nFactor%d\t", "\n\n效应(%d)\t").c_str(), factor);
    for (int t = 1; t <= run.data.traitCount; ++t) heading += formatText("%s\t", reportName(run.data.traitTitle(t)).c_str());
    report.write(heading + "\n");
  }

  std::string levelLabel(int factor, int m) const {
    if (factor == 1) {
      const std::optional<int> line = qtl_.line(m);
      return line ? formatText("G%d\t", *line) : formatText("G %d\t", m);
    }
    if (factor == components_.lineByEnvironmentTerm) {
      const std::optional<std::array<int, 2>> pair = qtl_.lineInEnvironment(m);
      return pair ? formatText("G%d*E%d\t", (*pair)[0], (*pair)[1]) : formatText("GE %d\t", m);
    }
    return formatText("E%d\t", m);
  }

  // The mean plus the predicted effect of every level of every genetic
  // factor; the G rows are kept by line number for the second table.
  void writeLevelTable(const EngineRun& run, CheckedFile& report) {
    const ModelFile& m = run.model;
    const int T = run.data.traitCount;
    for (int f = 1; f <= factorCount(run); ++f) {
      writeFactorHeading(run, report, f);
      for (int level = 1; level <= m.levels(f); ++level) {
        const int column = m.firstColumn(f) + level - 1;
        std::string line = levelLabel(f, level);
        std::vector<float> values;
        for (int t = 1; t <= T; ++t) {
          values.push_back(mean(t) + predicted(t, column));
          line += formatText("%.3f\t", values.back());
        }
        if (f == 1)
          if (const std::optional<int> number = qtl_.line(level)) lineValues_[*number] = values;
        report.write(line + "\n");
      }
    }
  }

  // The mean plus the G effect of the line plus the G x E effect of every
  // (line, environment) pair; the other factors have their heading only.
  void writeLineByEnvironmentTable(const EngineRun& run, CheckedFile& report) const {
    const ModelFile& m = run.model;
    const int T = run.data.traitCount;
    const int ge = components_.lineByEnvironmentTerm;
    for (int f = 1; f <= factorCount(run); ++f) {
      writeFactorHeading(run, report, f);
      if (f != ge) continue;
      for (int level = 1; level <= m.levels(ge); ++level) {
        const int column = m.firstColumn(ge) + level - 1;
        const std::optional<std::array<int, 2>> pair = qtl_.lineInEnvironment(level);
        const auto lineValue = pair ? lineValues_.find((*pair)[0]) : lineValues_.end();
        std::string line = pair ? formatText("m+G%d+E%d\t", (*pair)[0], (*pair)[1]) : formatText("m+GE %d\t", level);
        for (int t = 1; t <= T; ++t) {
          const float base = lineValue != lineValues_.end() ? lineValue->second[static_cast<std::size_t>(t - 1)] : mean(t);
          line += formatText("%.3f\t", base + predicted(t, column));
        }
        report.write(line + "\n");
      }
    }
  }

  QtlModel qtl_;
  QtlComponents components_;
  std::vector<TraitCheck> checks_;              // per trait (index t - 1)
  std::vector<float> means_;                    // per trait: the float sum of its values over n
  std::vector<QtlTraitEstimates> estimates_;    // per trait; empty for a trait not analysed
  std::map<int, std::vector<float>> lineValues_;  // line number: mean + G effect of every trait
};

}  // namespace

std::unique_ptr<EngineAnalysis> makeQtlGxeAnalysis() { return std::make_unique<QtlGxeAnalysis>(); }

}  // namespace marl
