/*
 * Runs the covariance estimation for pairs of traits as stages of one analysis object, with the
 * estimator's steps supplied through a table of functions. Components come from the model, traits
 * and pairs from the data, and the cross estimates of each sample are kept in memory. The report
 * stage joins them with the variance engine's records where the program uses such a file. The
 * stages share the object's members, so the model must be read before the data, the data before
 * the work files are opened, and the estimation must be complete before the sections are written.
 */
#include "engines/covariance/covariance_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/jackknife_helpers.h"
#include "engines/common/estimate_file.h"
#include "engines/common/trait_file.h"
#include "engines/common/variance_model.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

constexpr const char* kCrossOpenFailure = "Can't Open Cov File. Quit Analysis! \n";

CovarianceComponents seedComponents(const ModelFile& m, const AasChainArguments& args) {
  return covcomp0Components(seedModelShape(m), args.seedMaternalCov != 0);
}

// covcomp0R: the triploid test of covcomp0C, the term-4 rule of the variance
// engines; the covariance components as vcomp0R wrote them (argument 8).
CovarianceComponents seedBlockComponents(const ModelFile& m, const AasChainArguments& args) {
  constexpr SeedComponentRules kRules{.triploidFromTerm3 = true, .term4FollowsLevels = true};
  // The same rules go to the shape and to the component builder, so that both read the model
  // alike.
  return covcomp0Components(seedModelShape(m, kRules), args.seedMaternalCov != 0, kRules);
}

std::vector<std::string> seedComponentNames(const CovarianceComponents& c, const ModelFile& m) {
  return covcomp0ComponentNames(c, m.names);
}

// The random terms and the error, multiplied by the coefficients (1..nc;
// none: every coefficient 1).
CovarianceComponents termComponents(const ModelFile& m, const FloatVector1* coefficients) {
  if (m.componentCount != m.randomTermCount + 1)
    throw RunError(formatText("The model file %s is not usable: %d components for %d random terms. Quit Analysis! \n",
                              m.path.c_str(), m.componentCount, m.randomTermCount));
  CovarianceComponents c;
  c.randomTerms = m.randomTermCount;
  c.nc = m.componentCount;
  c.multiplier = floatVector(1, c.nc);
  // A null pointer stands for coefficients of 1 throughout, which is how trialComponents calls
  // this.
  for (int i = 1; i <= c.nc; ++i) c.multiplier[i] = coefficients ? (*coefficients)[i] : 1.0f;
  return c;
}

// ... with the component coefficients of the variance engines.
CovarianceComponents minque1Components(const ModelFile& m, const AasChainArguments&) {
  const VarianceModel variance = deriveVarianceModel(m);
  return termComponents(m, &variance.coefficient);
}

CovarianceComponents seedAgronomy(const ModelFile& m, const AasChainArguments&) {
  return seedAgronomyComponents(seedModelShape(m));
}

CovarianceComponents trialComponents(const ModelFile& m, const AasChainArguments&) { return termComponents(m, nullptr); }

std::vector<std::string> minque1ComponentNames(const CovarianceComponents& c, const ModelFile& m) {
  std::vector<std::string> names(1);
  for (int k = 1; k <= c.nc; ++k) names.push_back(m.componentName(k));
  return names;
}

// Fits estimateCov1, which wants the multipliers rather than the components, to the signature the
// estimator table calls.
void minque1Begin(CovarianceJackknife& pair, const CovarianceComponents& c, int g) { estimateCov1(pair, g, c.multiplier); }

void minque1Accumulate(CovarianceJackknife& pair, const CovarianceComponents& c, int df) {
  accumulateJackCov1(pair, df, c.multiplier);
}

// Trait numbers count from 1. A left-out pair keeps its place in the list, since its position
// selects its entry in crosses_.
struct TraitPair {
  int a = 0;
  int b = 0;
  bool leftOut = false;
};

// Trait count when the model file declares none: asked on standard input.
int askTraitCount() {
  std::fputs("\n\n Number of Iterations for Simulation =", stdout);
  std::fflush(stdout);
  int count = 0;
  if (std::scanf("%d", &count) != 1 || count < 1)
    throw RunError("\nNo trait count was given on standard input. Quit Analysis! \n");
  return count;
}

std::FILE* streamOf(MessageStream stream) { return stream == MessageStream::Output ? stdout : stderr; }

class CovarianceAnalysis : public EngineAnalysis {
 public:
  // Keeps a reference, so the program must outlive the analysis.
  explicit CovarianceAnalysis(const CovarianceProgram& program) : program_(program) {}

  void readModel(EngineRun& run) override {
    const ModelFile& m = run.model;
    std::printf(program_.console.modelSizeLine, m.recordCount, m.environmentCount, m.randomTermCount);
    std::fflush(stdout);
    // back() needs a last column with at least one record, so both are tested before the line is
    // printed.
    if (program_.console.incidenceEndLine && !m.columns.empty() && !m.columns.back().records.empty()) {
      std::printf(program_.console.incidenceEndLine, m.columns.back().records.back(),
                  static_cast<double>(m.columns.back().coefficients.back()));
      std::fflush(stdout);
    }
    components_ = program_.estimator.components(m, run.args);
    componentNames_ = program_.estimator.componentNames(components_, m);
  }

  std::vector<CovariancePair> covariancePairs() const override { return components_.pairs; }

  // Where there are folded pairs, the components with a multiplier of exactly 0 are listed as
  // empty: multipliers 1, 0, 2 put component 2 in the list. Without folded pairs the list stays
  // blank.
  FoldedCovariances foldedCovariances() const override {
    FoldedCovariances folded{.pairs = components_.foldedPairs, .empty = {}};
    if (!folded.pairs.empty())
      for (int i = 1; i <= components_.nc; ++i)
        if (components_.multiplier[i] == 0.0f) folded.empty.push_back(i);
    return folded;
  }

  void readData(EngineRun& run) override {
    const ModelFile& m = run.model;
    traitCount_ = m.traitCount == 0 ? askTraitCount() : run.data.traitCount;
    if (traitCount_ > run.data.traitCount)
      throw RunError(formatText("The data file %s holds %d traits, not %d. Quit Analysis! \n", run.data.path.c_str(),
                                run.data.traitCount, traitCount_));
    std::fputs("\n\n", stdout);
    std::fflush(stdout);
    const std::vector<std::vector<int>> fixedLevels = m.fixedLevelRecords();
    for (int t = 1; t <= traitCount_; ++t) {
      if (program_.traitsFromDataFile) {
        traits_.push_back(run.data.traits[static_cast<std::size_t>(t - 1)]);
      } else {
        const std::vector<float> column = readTraitColumn(run.files.trait, m.recordCount, t);
        // The column counts records from 1; dropping position 0 puts record r at r - 1, as in the
        // data table.
        traits_.emplace_back(column.begin() + 1, column.end());
        requireFiniteTrait(traits_.back(), t, run.files.trait.path());
      }
      // The test uses the fixed levels of the model, and one flag per trait is kept in trait order
      // for the pairs below.
      analysed_.push_back(checkTrait(traits_.back(), fixedLevels) == TraitCheck::Analysed);
    }
    // A pair is left out only with one of its traits, as the variance engine
    // left that trait out.
    const auto addPair = [&](int a, int b) {
      // Trait numbers start at 1 and flags at 0. If trait 2 of 3 is not analysed, 1-2 and 2-3 are
      // marked left out and 1-3 stays.
      pairs_.push_back({a, b, !analysed_[static_cast<std::size_t>(a - 1)] || !analysed_[static_cast<std::size_t>(b - 1)]});
    };
    if (program_.seedAgronomyPairs) {
      // Pairs join one of the first seedTraits traits with a later one, not two from the same
      // side. With 2 of 5 this gives 1-3, 1-4, 1-5, 2-3, 2-4, 2-5. The clamp keeps the split
      // within the traits; a split at 0 or at the last trait gives no pairs.
      const int seedTraits = std::clamp(run.args.seedTraits, 0, traitCount_);
      for (int a = 1; a <= seedTraits; ++a)
        for (int b = seedTraits + 1; b <= traitCount_; ++b) addPair(a, b);
    } else {
      for (int a = 1; a < traitCount_; ++a)
        for (int b = a + 1; b <= traitCount_; ++b) addPair(a, b);
    }
  }

  void openWorkFiles(EngineRun& run) override {
    if (program_.files.estimates) {
      estimates_ = openEstimateFile(run);
      if (program_.console.announceFiles) std::fputs("\n Var File has been oppened ! \n", stderr);
    }
    if (!program_.files.crosses) return;
    crossFile_ = FloatRecordFile(CheckedFile(run.chain.claim(*program_.files.crosses), "w+b", kCrossOpenFailure),
                                 components_.nc + 1);
    if (program_.console.announceFiles) std::fputs("\n Cov File has been oppened ! \n", stderr);
  }

  void writeHead(EngineRun& run, CheckedFile& report) override {
    writeCovarianceHeader(report, program_.report, traitCount_, components_.nc, run.sampleCount - 1, run.reportPath,
                          run.start);
  }

  void estimate(EngineRun& run, JackknifeSamples& samples) override {
    for (const TraitPair& p : pairs_)
      if (p.leftOut)
        std::fprintf(stderr, "\nTrait %d or %d is not analysed; the pair %d & %d is left out.\n", p.a, p.b, p.a, p.b);
    crosses_.clear();
    // One slot per jackknife sample plus slot 0 for the full data. Sizing them beforehand lets a
    // commit store its sample by index, whatever the order of commits.
    crosses_.resize(static_cast<std::size_t>(run.sampleCount) + 1);
    samples.forEach([&](PreparedSample& sample) { return crossEstimates(run, sample); });
    if (program_.console.jackknifeEndLine) std::fputs(program_.console.jackknifeEndLine, stderr);
  }

  void writeSections(EngineRun& run, CheckedFile& report) override {
    std::FILE* pairStream = streamOf(program_.console.pairLineStream);
    for (std::size_t r = 0; r < pairs_.size(); ++r) {
      const TraitPair& p = pairs_[r];
      // Pairs are grouped by their first trait, so the line appears once per first trait: with
      // three traits before 1-2 and before 2-3, but not before 1-3.
      if (program_.console.traitLine && (r == 0 || pairs_[r - 1].a != p.a)) {
        std::fprintf(stderr, program_.console.traitLine, p.a, run.data.traitTitle(p.a).c_str());
        std::fflush(stderr);
      }
      if (program_.console.pairLineBefore) std::fprintf(pairStream, program_.console.pairLineBefore, p.a, p.b);
      if (!p.leftOut) reportPair(run, report, static_cast<int>(r));
      if (program_.console.pairLineAfter) std::fprintf(pairStream, program_.console.pairLineAfter, p.a, p.b);
      std::fflush(pairStream);
    }
  }

  void closeWorkFiles() override {
    if (program_.files.estimates) estimates_.close();
    if (program_.files.crosses) crossFile_.close();
  }

 private:
  // The estimate file as the variance engine of this chain leaves it for
  // this run (its fingerprint): one record of nc + 1 floats per trait and
  // sample.
  FloatRecordFile openEstimateFile(const EngineRun& run) const {
    const char* name = program_.files.estimates->name;
    // Checked ahead of the open so that a missing file gets its own message, where the program
    // defines one.
    if (program_.files.missing && !std::filesystem::is_regular_file(name))
      throw RunError(fillText(program_.files.missing, {{"file", name}}));
    CheckedFile file(name, "rb", program_.files.openFailure, program_.files.failureStream);
    const int length = components_.nc + 1;
    // Samples times traits times record bytes. With 10 jackknife samples, 3 traits and 4
    // components that is 11 x 3 x 5 x 4 = 660 bytes. The leading cast keeps the product in 64
    // bits.
    const long long expected = static_cast<long long>(run.sampleCount + 1) * traitCount_ * length * 4;
    const long long size = static_cast<long long>(file.size());
    if (size != expected)
      throw RunError(formatText(
          "%s holds %lld bytes, but %d traits on %d samples with %d components need %lld: it was not written by the "
          "variance engine of this run. Quit Analysis! \n",
          name, size, traitCount_, run.sampleCount + 1, components_.nc, expected));
    // A file of another run can have the same size, so the chain is also asked whether this one
    // was left for the run.
    run.chain.requireLeftFor(*program_.files.estimates, program_.files.writer);
    return FloatRecordFile(std::move(file), length);
  }

  // The raw cross estimates of every pair on the prepared sample; the commit
  // keeps them (and appends them to the cross file where the engine keeps
  // one). A left-out pair keeps its place with a zero record.
  SampleCommit crossEstimates(const EngineRun& run, PreparedSample& sample) {
    const int nc = components_.nc;
    CovarianceJackknife pair(nc);
    // Shared ownership keeps the records alive after this function returns, until the commit has
    // run.
    auto records = std::make_shared<std::vector<FloatVector1>>();
    for (const TraitPair& p : pairs_) {
      records->push_back(floatVector(0, nc));
      FloatVector1& record = records->back();
      if (!p.leftOut) {
        const FloatVector1 ya = sample.values(traits_[static_cast<std::size_t>(p.a - 1)]);
        const FloatVector1 yb = sample.values(traits_[static_cast<std::size_t>(p.b - 1)]);
        getSampleCovQuadForms(sample, components_, ya, yb, pair);
        for (int i = 1; i <= nc; ++i) record[i] = pair.estimates[kCovariance][i];
        // Checked before the commit exists, so estimates refused here reach neither the cross file
        // nor crosses_.
        requireFiniteEstimates(record, 1, nc, formatText("the traits %d and %d", p.a, p.b), run.data.path);
      }
    }
    // Takes the sample number by value, so the commit does not depend on the prepared sample still
    // being there.
    return [this, records, s = sample.index] {
      // The file is written first because the move below empties the records.
      if (program_.files.crosses)
        for (const FloatVector1& record : *records) crossFile_.append(record);
      crosses_[static_cast<std::size_t>(s)] = std::move(*records);
    };
  }

  // Rows 1 to 3 of pair.estimates for pair r on sample s.
  void readPairSample(const EngineRun& run, int r, int s, const TraitPair& p, CovarianceJackknife& pair,
                      FloatVector1& record) {
    const int nc = components_.nc;
    const bool cell = run.entry.jackknife == JackknifeKind::Cell;
    // The two jackknife kinds place records differently: the cell index is computed from the trait
    // count, the block index from the number of samples.
    const auto recordIndex = [&](int trait) {
      return cell ? cellRecordIndex(s, trait, traitCount_) : blockRecordIndex(s, trait, run.sampleCount);
    };
    // Without an estimate file the two variance rows are left as they are, and the covariance row
    // alone is set.
    if (program_.files.estimates)
      for (const auto& [row, trait] : {std::pair{kVarianceA, p.a}, std::pair{kVarianceB, p.b}}) {
        estimates_.read(recordIndex(trait), record);
        for (int i = 1; i <= nc; ++i) pair.estimates[row][i] = record[i];
      }
    const FloatVector1& cross = crosses_[static_cast<std::size_t>(s)][static_cast<std::size_t>(r)];
    for (int i = 1; i <= nc; ++i) pair.estimates[kCovariance][i] = cross[i];
  }

  void reportPair(const EngineRun& run, CheckedFile& report, int r) {
    const TraitPair& p = pairs_[static_cast<std::size_t>(r)];
    const int g = run.sampleCount;
    CovarianceJackknife pair(components_.nc);
    FloatVector1 record = floatVector(0, components_.nc);
    // The full data comes first: begin works on these rows, and the reads in the loop overwrite
    // them. A sample is therefore accumulated before the next is read.
    readPairSample(run, r, 0, p, pair, record);
    program_.estimator.begin(pair, components_, g);
    for (int s = 1; s <= g; ++s) {
      readPairSample(run, r, s, p, pair, record);
      // With g samples the jackknife has g - 1 degrees of freedom, the number the report head also
      // receives.
      program_.estimator.accumulate(pair, components_, g - 1);
    }
    const CovarianceSectionContext context{g, &components_, &componentNames_, run.data.traitTitle(p.a),
                                           run.data.traitTitle(p.b)};
    program_.writeSection(report, program_.report, context, pair);
  }

  const CovarianceProgram& program_;
  CovarianceComponents components_;
  std::vector<std::string> componentNames_;  // 1..nc
  int traitCount_ = 0;
  std::vector<std::vector<float>> traits_;  // trait t (index t - 1): values of records 1..n at 0..n - 1
  std::vector<bool> analysed_;              // per trait (index t - 1)
  std::vector<TraitPair> pairs_;            // pair number r at index r
  FloatRecordFile estimates_;               // the variance engine's estimate file
  // The raw cross estimates: sample s (0 the full data) at index s, pair r at r.
  std::vector<std::vector<FloatVector1>> crosses_;
  // Opened when the program names a cross file; the report takes its values from crosses_ and not
  // from this file.
  FloatRecordFile crossFile_;
};

}  // namespace

const CovarianceEstimator kMinque01Covariance{
    .components = seedComponents,
    .componentNames = seedComponentNames,
    .begin = estimateCov0C,
    .accumulate = accumulateJackCov0,
};

// Differs from kMinque01Covariance in the component rules and the start; the accumulation is
// shared.
const CovarianceEstimator kMinque01BlockCovariance{
    .components = seedBlockComponents,
    .componentNames = seedComponentNames,
    .begin = estimateCov0R,
    .accumulate = accumulateJackCov0,
};

const CovarianceEstimator kMinque1Covariance{
    .components = minque1Components,
    .componentNames = minque1ComponentNames,
    .begin = minque1Begin,
    .accumulate = minque1Accumulate,
};

// Shares the MINQUE(1) steps; the multipliers of 1 come from trialComponents.
const CovarianceEstimator kTrialCovariance{
    .components = trialComponents,
    .componentNames = minque1ComponentNames,
    .begin = minque1Begin,
    .accumulate = minque1Accumulate,
};

const CovarianceEstimator kSeedAgronomyCovariance{
    .components = seedAgronomy,
    .componentNames = seedComponentNames,
    .begin = estimateSeedAgro,
    .accumulate = accumulateJackSeedAgro,
};

std::unique_ptr<EngineAnalysis> makeCovarianceAnalysis(const CovarianceProgram& program) {
  return std::make_unique<CovarianceAnalysis>(program);
}

}  // namespace marl
