/*
 * Removes from one trait the part that another trait's random effects predict, for a list of trait
 * pairs, and writes the results as columns of a data file. The model is read first, as its
 * covariance pairs help set the size of the estimates; reading the data then classifies the traits
 * and lists the pairs. The estimate step works the pairs on several threads and hands back a
 * commit that prints their lines and collects the columns, which the section step turns into the
 * file's text. The functions at the end fill in the settings by which the engines of this family
 * differ.
 */
#include "engines/conditional/conditional_analysis.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine_core/ordered_work.h"
#include "engines/common/covariance_components.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// A pair of the run: B conditioned on A (trait numbers).
struct TraitPair {
  int number = 0;  // i, as the console lines name it
  // Trait numbers count from 1, so a trait's data and its check sit at index number - 1.
  int conditioning = 0;
  int conditioned = 0;
};

// A pair's result as the commit takes it up in pair order.
struct PairOutcome {
  std::string line;  // its "Estimation" line, or why it is left out
  FloatVector1 values;  // empty when left out
};

// The members are filled in stages: covariances_ by readModel, checks_, pairs_ and columnZero_ by
// readData, and columns_ by the commit of conditionPairs. During the threaded work they are only
// read, which is why conditionPair is const.
class ConditionalAnalysis : public EngineAnalysis {
 public:
  explicit ConditionalAnalysis(const ConditionalProgram& program) : program_(program) {}

  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    if (m.randomTermCount < 1 || m.designColumnCount < 1)
      throw RunError(formatText("The model file %s is not usable: %d random terms and %d design columns. Quit "
                                "Analysis! \n",
                                m.path.c_str(), m.randomTermCount, m.designColumnCount));
    if (program_.sizeLine) {
      std::printf(program_.sizeLine, m.recordCount, m.environmentCount, m.randomTermCount);
      std::fflush(stdout);
    }
    if (program_.printsLastIncidence) printLastIncidence(m);
    // Must be set before estimate, since the number of pairs found here enters K and so the bounds
    // of every matrix and estimate vector there.
    if (program_.covariances) covariances_ = covcomp0Components(seedModelShape(m), run.args.seedMaternalCov != 0).pairs;
  }

  std::vector<CovariancePair> covariancePairs() const override { return covariances_; }

  void greet() override {
    if (program_.banner) program_.banner();
  }
  // The conditional engines print no closing hint.
  bool closeHint() const override { return false; }

  void readData(EngineRun& run) override {
    const DataTable& data = run.data;
    const int T = data.traitCount;
    if (program_.dataEndLine) {
      std::fputs(program_.dataEndLine, stdout);
      std::fflush(stdout);
    }
    for (const std::vector<float>& values : data.traits) checks_.push_back(checkTrait(values, run.model.envRecordCounts));
    // Without traits no pair is listed and the step is not checked; openWorkFiles ends such a run
    // with its own message.
    if (T < 1) return;
    if (program_.pairing == Pairing::ByStep) {
      const int step = run.args.conditionStep;
      if (step < 1)
        throw RunError(formatText("The condition step %d is not a whole number of at least 1. Quit Analysis! \n", step));
      // With 5 traits and step 2 the pairs are 3|1, 4|2 and 5|3; a step of T or more gives none.
      // The sum is taken in long long because a very large step added to i could overflow an int.
      for (int i = 1; static_cast<long long>(i) + step <= T; ++i) pairs_.push_back({i, i, i + step});
      columnZero_ = 1;
    } else {
      // With 4 traits the pairs are 4|1, 4|2 and 4|3; a single trait gives none.
      for (int i = 1; i < T; ++i) pairs_.push_back({i, i, T});
      columnZero_ = T;
    }
  }

  // The simulation question of data without trait columns: whatever the
  // answer, there is nothing to condition.
  void openWorkFiles(EngineRun& run) override {
    if (run.data.traitCount > 0) return;
    if (program_.simulationPrompt) {
      std::fputs(program_.simulationPrompt, stdout);
      std::fflush(stdout);
      char answer[64];
      if (!std::fgets(answer, sizeof answer, stdin)) answer[0] = '\0';
    }
    throw RunError(formatText("\nThe data file %s holds no trait column: there is nothing to condition. Quit Analysis! \n",
                              run.data.path.c_str()));
  }

  // Nothing is written here because writeSections produces the whole text at once, after the
  // columns are known.
  void writeHead(EngineRun&, CheckedFile&) override {}

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    samples.forEach([&](PreparedSample& full) { return conditionPairs(run, full); });
  }

  void writeSections(EngineRun& run, CheckedFile& file) override {
    file.write(conditionalFileText(program_.file, run.data, columnZero_, columns_));
  }

 private:
  // Every pair of the run on the full data's preparation, several at once,
  // each worker with its own V_A^-1; the commit prints their lines and keeps
  // their columns in pair order.
  SampleCommit conditionPairs(const EngineRun& run, PreparedSample& full) {
    // One component for each random term, one for each covariance pair and one for the error: 5
    // terms and 2 pairs give K = 8.
    const int K = run.model.randomTermCount + static_cast<int>(covariances_.size()) + 1;
    PairPreparation preparation{.model = run.model,
                                .policy = run.row.policy,
                                .covariances = covariances_,
                                .minqueInverse = floatMatrix(1, K, 1, K),
                                .rowsPath = run.row.scratch.fullRows->name,
                                .blocksPath = run.row.scratch.fullBlocks->name};
    const FloatMatrix1& inverse = full.minqueInverse();
    for (int i = 1; i <= K; ++i)
      for (int j = 1; j <= K; ++j) preparation.minqueInverse[i][j] = inverse[i][j];

    const long long n = run.model.recordCount;
    int threads = configuredThreads();
    // The memory one pair is reckoned to need, an n by n float matrix. n is a long long because n
    // * n passes the int range from 46341 records on.
    std::size_t bytesPerPair = static_cast<std::size_t>(n * n) * sizeof(float);
    if (full.minque->level) {
      threads = levelThreads(threads);
      // The level space solves V_A in the space of the levels and of the
      // covariance pairs' updates.
      preparation.levelSample = full.minque;
      preparation.crossProducts = levelCrossProducts(full.minque->design, threads);
      // In the level space the size follows the levels, not the records: a square of 3L doubles,
      // so L = 200 gives 600 * 600 * 8 = 2,880,000 bytes.
      const std::size_t updates = static_cast<std::size_t>(3) * static_cast<std::size_t>(full.minque->design.L);
      bytesPerPair = updates * updates * sizeof(double);
    }
    const int workers = workerCount(threads, static_cast<int>(pairs_.size()), bytesPerPair);
    // Threads left over by the pairs are shared out within them: 8 threads and 3 workers give 2
    // each. The inner max avoids a division by zero, the outer one a share of 0 when workers
    // outnumber threads.
    const int threadsPerPair = std::max(1, threads / std::max(1, workers));
    std::vector<std::unique_ptr<PairConditioner>> conditioners(static_cast<std::size_t>(std::max(1, workers)));
    // Shared with the returned commit, which runs after this function's locals are gone.
    auto outcomes = std::make_shared<std::vector<PairOutcome>>();
    runInOrder(
        static_cast<int>(pairs_.size()), workers,
        [&](int item, int worker) {
          std::unique_ptr<PairConditioner>& conditioner = conditioners[static_cast<std::size_t>(worker)];
          // Built at a worker's first pair and reused for its later ones, so a worker that gets no
          // pair allocates nothing.
          if (!conditioner) conditioner = std::make_unique<PairConditioner>(preparation, program_.rules, threadsPerPair);
          return conditionPair(run, pairs_[static_cast<std::size_t>(item)], *conditioner, K);
        },
        [&](int, PairOutcome outcome) { outcomes->push_back(std::move(outcome)); });
    return [this, outcomes] {
      for (std::size_t p = 0; p < pairs_.size(); ++p) {
        PairOutcome& outcome = (*outcomes)[p];
        std::fputs(outcome.line.c_str(), stdout);
        std::fflush(stdout);
        // Empty values mark a pair left out: its reason has been printed, but it gets no column in
        // the file.
        if (!outcome.values.empty())
          columns_.push_back({pairs_[p].conditioned, pairs_[p].conditioning, std::move(outcome.values)});
      }
    };
  }

  // Runs on the worker threads, so it prints nothing and returns its line as text. A pair that
  // cannot be conditioned comes back with a reason and no values, and the other pairs go on.
  PairOutcome conditionPair(const EngineRun& run, const TraitPair& pair, PairConditioner& conditioner, int K) const {
    const DataTable& data = run.data;
    const std::string& titleB = data.traitTitle(pair.conditioned);
    const std::string& titleA = data.traitTitle(pair.conditioning);
    const auto leftOut = [&](const std::string& reason) {
      return PairOutcome{formatText("\n  Pair %d, %s|%s, is left out: %s.\n", pair.number, titleB.c_str(), titleA.c_str(),
                                    reason.c_str()),
                         {}};
    };
    // The conditioning trait is looked at first, so when both traits are unusable the reason names
    // that one.
    for (const int trait : {pair.conditioning, pair.conditioned}) {
      switch (checks_[static_cast<std::size_t>(trait - 1)]) {
        case TraitCheck::Analysed: continue;
        case TraitCheck::AllZero: return leftOut(formatText("trait %d (%s) holds only zeros", trait, data.traitTitle(trait).c_str()));
        case TraitCheck::Constant:
          return leftOut(formatText("trait %d (%s) does not vary within any environment", trait, data.traitTitle(trait).c_str()));
      }
    }
    PairResult result = conditioner.condition(data.traits[static_cast<std::size_t>(pair.conditioning - 1)],
                                              data.traits[static_cast<std::size_t>(pair.conditioned - 1)]);
    const std::string what = formatText("pair %d (%s|%s)", pair.number, titleB.c_str(), titleA.c_str());
    // Both estimate vectors are checked before the outcome is read, so this covers pairs that are
    // then left out as well; the values are checked only once the pair is known to be conditioned.
    requireFiniteEstimates(result.thetaA, 1, K, what, data.path);
    requireFiniteEstimates(result.thetaAB, 1, K, what, data.path);
    switch (result.outcome) {
      case PairResult::Outcome::ErrorNotPositive:
        return leftOut(formatText("the error variance of %s is not positive", titleA.c_str()));
      case PairResult::Outcome::NotPositiveDefinite:
        return leftOut(formatText("the variance matrix of %s is not positive definite", titleA.c_str()));
      case PairResult::Outcome::Conditioned: break;
    }
    requireFiniteEstimates(result.values, 1, data.recordCount, what, data.path);
    // A program without an estimation line yields an empty text, and the commit then prints
    // nothing for the pair.
    const std::string line =
        program_.estimationLine ? formatText(program_.estimationLine, pair.number, titleB.c_str(), titleA.c_str()) : "";
    return {line, std::move(result.values)};
  }

  // Held by reference, so the program must outlive the analysis; the engines pass namespace-scope
  // constants.
  const ConditionalProgram& program_;
  std::vector<CovariancePair> covariances_;
  std::vector<TraitCheck> checks_;  // per trait (index t - 1)
  std::vector<TraitPair> pairs_;
  // Passed on to conditionalFileText: trait 1 when pairing by step, the last trait T otherwise.
  int columnZero_ = 1;
  std::vector<ConditionalColumn> columns_;  // the analysed pairs, in pair order
};

}  // namespace

std::unique_ptr<EngineAnalysis> makeConditionalAnalysis(const ConditionalProgram& program) {
  return std::make_unique<ConditionalAnalysis>(program);
}

// The settings condit0 and condit0F share, which differ only in the pairing. The estimation line
// is a printf format filled with the pair number, the conditioned title and the conditioning
// title, in that order.
ConditionalProgram seedConditionalProgram(Pairing pairing) {
  return {.pairing = pairing,
          .rules = kCondit0PairRules,
          .covariances = true,
          .printsLastIncidence = true,
          .file = kCondit0File,
          .estimationLine = "\n  Estimation %d for %s|%s\n",
          .simulationPrompt = "\n\n Number of Iterations for Simulation ="};
}

// Both lines are printf formats: estimationLine takes the pair number and two titles, sizeLine the
// counts of records, environments and random terms. Their pointers are kept, so the texts must
// live as long as the program. Covariances and the incidence print stay at their defaults.
ConditionalProgram qtlConditionalProgram(Pairing pairing, const ConditionalFileForm& file, const char* estimationLine,
                                         const char* sizeLine, void (*banner)()) {
  return {.pairing = pairing,
          .rules = kLocuscond1PairRules,
          .file = file,
          .estimationLine = estimationLine,
          .simulationPrompt = "\n\n Number of Iterations for Simulation =",
          .sizeLine = sizeLine,
          .dataEndLine = "\n",
          .banner = banner};
}

// Builds the row from what an engine sets itself and what is the same for the family. The two
// scratch files appear under creation, use and removal, and conditionPairs passes the names of
// fullRows and fullBlocks to the conditioners, so a change of file has to be made in all of these
// entries.
EngineRow conditionalRow(const ConditionalEngine& engine) {
  return {
      .profile = engine.profile,
      .policy = engine.policy,
      .arguments = {.required = engine.requiredArguments, .countError = engine.argumentCountError},
      .files = {.rewritesTraitFile = true,
                .openFailures = engine.openFailures,
                .dataFit = {.recordCount = "The data file {data} holds {dataRecords} records and its model file "
                                           "{model} {modelRecords}. Quit Analysis! \n",
                            .environments = "The environments of the data file {data} differ from those of its "
                                            "model file {model}. Quit Analysis! \n"},
                .reportExtension = engine.outputExtension,
                .reportOpenFailure = "Can't Open Cor File. Quit Analysis! \n"},
      // The full data's UQRows, and its rows of Q and S^-.
      .scratch = {.created = {&chain::kRows2, &chain::kBlocks4},
                  .failureStream = MessageStream::Output,
                  .createFailure = engine.scratchFailure,
                  .fullRows = &chain::kRows2,
                  .fullBlocks = &chain::kBlocks4,
                  .removedAtEnd = {&chain::kRows2, &chain::kBlocks4}},
      .texts = {.jackLine = ""},
      .makeAnalysis = engine.makeAnalysis,
  };
}

}  // namespace marl
