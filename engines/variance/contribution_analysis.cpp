// The run of the contribution engines in the engine frame: the model and its
// contrasts, the estimates of every trait on every sample (kept in the six
// scratch files), the jackknife of each conditional trait against the final
// trait, and the report.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "engines/common/console_answers.h"
#include "engines/common/estimate_file.h"
#include "engines/variance/contribution.h"
#include "run_support/text_format.h"

namespace marl {
namespace {


// Each sample's estimates of every trait, index t - 1.
using SampleEstimates = std::vector<TraitEstimates>;

class ContributionAnalysis : public EngineAnalysis {
 public:
  explicit ContributionAnalysis(const ContributionForm& form) : form_(form) {}

  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    if (form_.printsModelLines) {
      std::fprintf(stderr, kModelSizeLine, m.recordCount, m.environmentCount, m.randomTermCount);
      std::fflush(stderr);
      printLastIncidence(m);
    }
    model_ = deriveContributionModel(m, form_);
  }

  void readData(EngineRun& run) override {
    const DataTable& data = run.data;
    FILE* dataEnd = form_.dataEndStream == MessageStream::Error ? stderr : stdout;
    std::fputs("\n\n", dataEnd);
    std::fflush(dataEnd);
    if (data.traitCount < 1) {
      // The model asks for simulated traits; there are no values to simulate from.
      std::fputs(form_.simulationPrompt, stderr);
      answerWholeNumber();
      throw RunError(formatText("\nThe data file %s holds no trait column to analyse. Quit Analysis! \n", data.path.c_str()));
    }
    // Every contribution is one to the final trait, which must vary. A
    // conditional trait that does not vary is a result: its component trait
    // takes all of the final trait's variation.
    const TraitCheck finalTrait = checkTrait(data.traits.front(), run.model.envRecordCounts);
    if (finalTrait != TraitCheck::Analysed)
      throw RunError(formatText("%sThe first trait of %s is the final trait: without its variation there is no "
                                "contribution to analyse. Quit Analysis! \n",
                                traitNotice(finalTrait, 1, data.traitTitle(1)).c_str(), data.path.c_str()));
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    report_ = &report;
    g_ = run.sampleCount;
    chain_ = &run.chain;
    writeVarianceReportHead(report,
                            {reportProgramName(run.entry.name), true, run.data.traitCount, model_.K, g_ - 1,
                             run.reportPath, run.args.lup(), run.start},
                            form_.head);
    createScratchFiles();
    if (form_.readsContrasts)
      readContrasts(report);
    else
      contrasts_ = noContrasts(model_);
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    const Prediction method = run.args.lup() ? Prediction::LUP : Prediction::AUP;
    sums_.resize(static_cast<std::size_t>(run.data.traitCount));
    samples.forEach([&](PreparedSample& sample) { return estimateTraits(run, sample, method); });
  }

  void writeSections(EngineRun& run, CheckedFile& report) override {
    for (int t = 1; t <= run.data.traitCount; ++t) {
      writeTraitLine(report, run.data.traitTitle(t), "Public Users.");
      if (t >= 2) writeContributionSection(report, model_, contrasts_, *sums_[static_cast<std::size_t>(t - 1)], g_);
      writeFixedEffectLines(report, environmentMeans(run.data.traits[static_cast<std::size_t>(t - 1)], run.model.envRecordCounts));
    }
  }

  void closeWorkFiles() override {
    for (FloatRecordFile* file : {&estimates_, &predictions_, &finalEstimates_, &finalPredictions_}) file->close();
  }

 private:
  // The scratch files, created in this order after the report head; none is
  // removed. The final trait's records go to the files of the cell estimates
  // and predictions.
  void createScratchFiles() {
    const auto create = [&](const ChainFile& chainFile) {
      const char* name = chain_->claim(chainFile);
      CheckedFile file(name, "w+b", formatText(form_.scratchFailure, name));
      if (form_.scratchLine) {
        std::fputs(form_.scratchLine, stderr);
        std::fflush(stderr);
      }
      return file;
    };
    create(chain::kRows3).close();
    create(chain::kRows4).close();
    const int estimateLength = model_.K + 1;
    const int predictionLength = model_.J + model_.randomTermCount + 1;
    estimates_ = FloatRecordFile(create(chain::kContributionEstimates), estimateLength);
    predictions_ = FloatRecordFile(create(chain::kContributionPredictions), predictionLength);
    finalEstimates_ = FloatRecordFile(create(chain::kFinalTraitEstimates), estimateLength);
    finalPredictions_ = FloatRecordFile(create(chain::kFinalTraitPredictions), predictionLength);
  }

  // The varieties' coefficients from standard input, listed in the report.
  // At end of input the remaining varieties get 0 (no contrast), with a notice.
  void readContrasts(CheckedFile& report) {
    std::fputs(localized("Seting Contrast Test of Major Effects.\n", "决定对主效应作线性对比测验.\n").c_str(), stderr);
    report.write(localized("\n Linear Contrasing Test: \n", "\n第 项线性对比测验:\n"));
    std::fputs(localized("\n Input Coefficients for Each Variety:\n 1 for the First Group, -1 for the Second Group, 0 for Others.\n",
                         "\n请输入第 项线性对比测验的品种系数:\n  第一组品种为1, 第二组品种为-1, 其它的品种为0.\n")
                   .c_str(),
               stderr);
    std::vector<float> varieties(static_cast<std::size_t>(model_.L(1)), 0.0f);
    for (int l = 1; l <= model_.L(1); ++l) {
      if (chinese()) std::fprintf(stderr, "%s", formatText(programText(" 品种 %d: ").c_str(), l).c_str());
      std::fprintf(stderr, " Variety %d: ", l);
      const std::optional<float> answer = answerNumber();
      if (!answer) {
        std::fprintf(stderr, "\n End of input: variety %d and the varieties after it get the coefficient 0.\n", l);
        std::fflush(stderr);
        break;
      }
      varieties[static_cast<std::size_t>(l - 1)] = *answer;
    }
    for (int l = 1; l <= model_.L(1); ++l) {
      const float v = varieties[static_cast<std::size_t>(l - 1)];
      if (v != 0.0f) report.print(v > 0 ? " +<%d> " : " -<%d> ", l);
    }
    report.write("\n\n\n\n");
    contrasts_ = contrastCoefficients(model_, varieties);
  }

  // Estimates every trait on the sample. The commit prints the full data's trait lines, writes the
  // records and the estimate lines of the report, and adds the pseudo-values.
  SampleCommit estimateTraits(const EngineRun& run, PreparedSample& sample, Prediction method) {
    const DataTable& data = run.data;
    const int K = model_.K;
    const int J = model_.J;
    auto records = std::make_shared<SampleEstimates>();
    std::string console;
    for (int t = 1; t <= data.traitCount; ++t) {
      records->push_back({floatVector(0, K), floatVector(0, J + model_.randomTermCount)});
      TraitEstimates& out = records->back();
      const std::vector<float>& values = data.traits[static_cast<std::size_t>(t - 1)];
      if (sample.index == 0)
        console += formatText("\nTrait %d is %s. \nY1 & Y%d = %g, %g\n", t, data.traitTitle(t).c_str(), data.recordCount,
                              values.front(), values.back());
      estimateContribution(sample, sample.values(values), method, model_, contrasts_, out);
      const std::string trait = formatText("trait %d (%s)", t, data.traitTitle(t).c_str());
      requireFiniteEstimates(out.estimates, 1, K, trait, data.path);
      requireFiniteEstimates(out.predictions, 1, J + model_.randomTermCount, trait, data.path);
    }
    return [this, records, console, s = sample.index] { commitSample(s, *records, console); };
  }

  void commitSample(int s, const SampleEstimates& records, const std::string& console) {
    std::fputs(console.c_str(), stderr);
    std::fflush(stderr);
    const int traitCount = static_cast<int>(records.size());
    const TraitEstimates& finalTrait = records.front();
    finalEstimates_.write(s, finalTrait.estimates);
    finalPredictions_.write(s, finalTrait.predictions);
    for (int t = 1; t <= traitCount; ++t) {
      const TraitEstimates& out = records[static_cast<std::size_t>(t - 1)];
      estimates_.write(cellRecordIndex(s, t, traitCount), out.estimates);
      predictions_.write(cellRecordIndex(s, t, traitCount), out.predictions);
      if (form_.writesEstimateLines) {
        report_->write(s == 0 ? "\n Total Var:\n " : "\n Jac Var:\n ");
        for (int i = 1; i <= model_.K; ++i) report_->print("%g, ", out.estimates[i]);
        report_->write("\n");
      }
      if (t == 1) continue;
      std::optional<ContributionSums>& sums = sums_[static_cast<std::size_t>(t - 1)];
      if (s == 0)
        sums = beginContribution(model_, g_, out, finalTrait);
      else
        accumulateContribution(*sums, model_, contrasts_, g_ - 1, out, finalTrait);
    }
  }

  const ContributionForm& form_;
  ContributionModel model_;
  ContrastCoefficients contrasts_;
  std::vector<std::optional<ContributionSums>> sums_;  // per conditional trait, over the samples committed so far
  int g_ = 0;
  CheckedFile* report_ = nullptr;
  ChainFolder* chain_ = nullptr;
  FloatRecordFile estimates_, predictions_, finalEstimates_, finalPredictions_;
};

}  // namespace

std::unique_ptr<EngineAnalysis> makeContributionAnalysis(const ContributionForm& form) {
  return std::make_unique<ContributionAnalysis>(form);
}

}  // namespace marl
