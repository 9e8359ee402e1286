// A toy engine on the engine frame: the variance components of the first
// trait by MINQUE with all priors 1, their jackknife standard errors and a
// three-line report. It shows in one place what a row and an analysis give
// the frame, and that an engine is this file and its line of a program
// registry (toy_programs.def): "toy_cell_engine" takes the cell jackknife,
// "toy_block_engine" the block jackknife.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engines/common/engine_frame.h"
#include "engines/common/variance_estimation.h"

namespace marl {
namespace {

class ToyVariance : public EngineAnalysis {
 public:
  void readModel(EngineRun& run) override {
    if (run.model.componentCount != run.model.randomTermCount + 1)
      throw RunError("The toy engine takes random terms and the error only.\n");
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    report.print("Toy report of %s over %d samples\n", run.data.traitTitle(1).c_str(), run.sampleCount);
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    const int K = run.model.componentCount;
    samples.forEach([&](PreparedSample& sample) -> SampleCommit {
      FloatVector1 theta = floatVector(1, K);
      FloatVector1 predicted = floatVector(1, run.model.columnCount);
      estimateVarianceComponents(sample, sample.values(run.data.traits[0]), Prediction::AUP, theta, predicted);
      return [this, values = std::vector<float>(theta.begin(), theta.end())] { estimates_.push_back(values); };
    });
  }

  // Component i: the full-data estimate and the jackknife standard error of
  // the pseudo-values g theta - (g - 1) theta_s.
  void writeSections(EngineRun& run, CheckedFile& report) override {
    const int g = run.sampleCount;
    for (std::size_t i = 0; i < estimates_[0].size(); ++i) {
      const double full = estimates_[0][i];
      double sum = 0, squares = 0;
      for (int s = 1; s <= g; ++s) {
        const double pseudo = g * full - (g - 1) * static_cast<double>(estimates_[static_cast<std::size_t>(s)][i]);
        sum += pseudo;
        squares += pseudo * pseudo;
      }
      const double variance = (squares - sum * sum / g) / (g * (g - 1.0));
      report.print("%zu: %.6g, %.6g\n", i + 1, full, std::sqrt(variance > 0 ? variance : 0));
    }
  }

 private:
  std::vector<std::vector<float>> estimates_;  // sample s at index s
};

std::unique_ptr<EngineAnalysis> makeToy(const EngineRow&) { return std::make_unique<ToyVariance>(); }

const ProgramProfile kToyProfile{};
// The toy's own scratch files.
constexpr ChainFile kToyRows1{"TOY.UQ1", ChainContent::Rows};
constexpr ChainFile kToyRows2{"TOY.UQ2", ChainContent::Rows};
constexpr ChainFile kToyBlocks3{"TOY.UQ3", ChainContent::Blocks};
constexpr ChainFile kToyBlocks4{"TOY.UQ4", ChainContent::Blocks};
const NumericPolicy kToyPolicy{.svd = {.threshold = 1e-6}, .builder = MinqueBuilder::Var};

const EngineRow kToyCell{
    .profile = kToyProfile,
    .policy = kToyPolicy,
    .arguments = {.countError = "Toy: too few arguments.\n"},
    .files =
        {
            .rewritesTraitFile = true,
            .dataFit = {.recordCount = "Toy: {data} and {model} differ.\n",
                        .environments = "Toy: {data} and {model} differ.\n"},
            .reportExtension = ".TOY",
            .reportOpenFailure = "Toy: no report.\n",
        },
    .scratch = {.created = {&kToyRows1, &kToyRows2},
                .fullRows = &kToyRows1,
                .sampleRows = &kToyRows2,
                .removedAtEnd = {&kToyRows1, &kToyRows2}},
    .texts = {.jackLine = "Toy sample %d of %d\n", .timeLine = {"Hours, %f\n", "小时, %f\n"}},
    .makeAnalysis = makeToy,
};

const EngineRow kToyBlock{
    .profile = kToyProfile,
    .policy = kToyPolicy,
    .arguments = {.countError = "Toy: too few arguments.\n"},
    .files =
        {
            .rewritesTraitFile = true,
            .dataFit = {.recordCount = "Toy: {data} and {model} differ.\n",
                        .environments = "Toy: {data} and {model} differ.\n"},
            .reportExtension = ".TOY",
            .reportOpenFailure = "Toy: no report.\n",
        },
    .scratch = {.created = {&kToyRows1, &kToyRows2, &kToyBlocks3, &kToyBlocks4},
                .fullRows = &kToyRows1,
                .sampleRows = &kToyRows2,
                .fullBlocks = &kToyBlocks3,
                .sampleBlocks = &kToyBlocks4,
                .removedAtEnd = {&kToyRows1, &kToyRows2, &kToyBlocks3, &kToyBlocks4}},
    .texts = {.jackLine = "Toy block %d.%d\n", .timeLine = {"Hours, %f\n", "小时, %f\n"}},
    .makeAnalysis = makeToy,
};

}  // namespace

namespace programs {
const ConsoleProgram& toy_cell_engine() {
  static const EngineProgram program(kToyCell);
  return program;
}
const ConsoleProgram& toy_block_engine() {
  static const EngineProgram program(kToyBlock);
  return program;
}
}  // namespace programs

}  // namespace marl
