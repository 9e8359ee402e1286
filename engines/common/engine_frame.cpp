#include "engines/common/engine_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "engine_core/gpu_probe.h"
#include "engine_core/ordered_work.h"
#include "engine_core/quad_forms.h"
#include "run_support/text_format.h"

namespace marl {

void checkNumeric(NumericStatus status) {
  if (status != NumericStatus::Ok) throw RunError(std::string(numericStatusText(status)) + "\n");
}

void failNonFiniteEstimates(const std::string& what, const std::string& path) {
  throw RunError(formatText("The estimates of %s in %s are not finite numbers: its values are too large for the "
                            "single precision of the analysis. Quit Analysis! \n",
                            what.c_str(), path.c_str()));
}

void requireFiniteEstimates(const FloatVector1& values, long first, long last, const std::string& what,
                            const std::string& path) {
  for (long i = first; i <= last; ++i)
    if (!std::isfinite(values[i])) failNonFiniteEstimates(what, path);
}

namespace {

// The MINQUE design of a sample (taken from it): its random design and
// environments, the covariance components, every prior 1 (the device
// inverse takes none).
void setSampleDesign(MinqueSample& minque, SampleDesign& sample, const std::vector<CovariancePair>& covariances,
                     const FoldedCovariances& folded = {}) {
  minque.design = std::move(sample.random);
  minque.fixed = std::move(sample.fixed);
  minque.covariances = covariances;
  minque.folded = folded;
  minque.design.priors.fill(1.0f);
}

// Whether a row's scratch file outlives the run (the level space writes
// only those).
bool persists(const EngineScratch& scratch, const ChainFile* file) {
  if (!file) return false;
  for (const ChainFile* removed : scratch.removedAtEnd)
    if (std::strcmp(removed->name, file->name) == 0) return false;
  return true;
}

// The full data's level factor and the level-space samples prepared at
// once hold their matrices together within this many bytes (one sample at
// least), so that memory follows the levels; each sample's tiles share the
// cores left.
constexpr std::size_t kLevelMemory = std::size_t{1} << 30;

int levelWorkers(int threads, int items, std::size_t bytesPerSample, std::size_t sharedBytes) {
  const std::size_t room = kLevelMemory > sharedBytes ? kLevelMemory - sharedBytes : 0;
  const int fit = static_cast<int>(std::min<std::size_t>(room / std::max<std::size_t>(bytesPerSample, 1), 1 << 20));
  return std::max(1, std::min(workerCount(threads, items, bytesPerSample), fit));
}

// A level-space sample's bytes; it forms S (L x L) where its program reads
// it entry by entry or its files are written.
std::size_t levelSampleBytes(const NumericPolicy& policy, int levels, int leftOut, int fixedLevels, bool writesFiles) {
  return LevelSample::bytes(levels, leftOut, fixedLevels, writesFiles || LevelSample::readsEntries(policy));
}

// The path of a run's samples: g samples that leave out about m records each.
MinquePath samplesPath(const EngineRow& row, const RandomDesign& full, int samples, int leftOut) {
  return chooseMinquePath(full, row.policy, tslGPUnum() >= 1, samples, leftOut);
}

// The level space shares the cores among the samples running at once, so
// that the last ones take those the others have left; not under a process
// limit, where every thread of the level space holds a buffer of its own
// and each sample keeps its fixed part.
std::optional<CoreShare> levelCoreShare(bool level, int threads) {
  if (level && !bytesLeftUnderLimits()) return std::optional<CoreShare>(std::in_place, threads);
  return std::nullopt;
}

// A sample's turn in that share while it runs.
class CoreTurn {
 public:
  CoreTurn(std::optional<CoreShare>& cores, MinqueSample& minque) : minque_(minque) {
    if (!cores) return;
    turn_.emplace(*cores);
    minque_.coreShare = &*cores;
  }
  ~CoreTurn() { minque_.coreShare = nullptr; }
  CoreTurn(const CoreTurn&) = delete;
  CoreTurn& operator=(const CoreTurn&) = delete;

 private:
  MinqueSample& minque_;
  std::optional<CoreShare::Turn> turn_;
};

}  // namespace

// ---- prepared samples ----

const FloatMatrix1& PreparedSample::minqueInverse() {
  if (!blocks) return minque->minque;
  const int d = minque->components();
  if (blockInverse.rows() != d) blockInverse = floatMatrix(1, d, 1, d);
  readMinqueInverse(*blocks, slot, minque->n(), d, blockInverse);
  return blockInverse;
}

const LevelProjection& LevelProjections::of(const LevelSample& level, const FloatVector1& y) {
  const std::vector<float> values(y.begin(), y.end());
  for (const auto& [known, projection] : traits)
    if (known == values) return projection;
  // The forms of a sample ask about one trait, or the two of a pair, at a time.
  if (traits.size() >= 2) traits.erase(traits.begin());
  traits.emplace_back(values, level.project(y));
  return traits.back().second;
}

float PreparedSample::factorQuadForm(LevelRange levels, const FloatVector1& y, FloatVector1* levelQy) {
  if (const LevelSample* level = minque->level.get()) {
    const LevelProjection& p = projections.of(*level, y);
    double total = 0.0;
    for (int l = levels.first; l <= levels.last; ++l) {
      const double t = p.levelQy[static_cast<std::size_t>(l - 1)];
      if (levelQy) (*levelQy)[l] = static_cast<float>(roundingProbe(t));
      total += t * t;
    }
    return static_cast<float>(roundingProbe(total));
  }
  rows->seek(uqRowByte(slot, minque->n(), levels.first));
  return marl::factorQuadForm(*minque, *rows, levels, y, levelQy);
}

float PreparedSample::factorCrossQuadForm(LevelRange levels, const FloatVector1& y1, const FloatVector1& y2) {
  if (const LevelSample* level = minque->level.get()) {
    const std::vector<double> t1 = projections.of(*level, y1).levelQy;
    const std::vector<double>& t2 = projections.of(*level, y2).levelQy;
    double total = 0.0;
    for (int l = levels.first; l <= levels.last; ++l) total += t1[static_cast<std::size_t>(l - 1)] * t2[static_cast<std::size_t>(l - 1)];
    return static_cast<float>(roundingProbe(total));
  }
  rows->seek(uqRowByte(slot, minque->n(), levels.first));
  return marl::factorCrossQuadForm(*minque, *rows, levels, y1, y2);
}

float PreparedSample::covQuadForm(LevelRange a, LevelRange b, const FloatVector1& y) {
  if (minque->level) return covCrossQuadForm(a, b, y, y);
  return marl::covQuadForm(*minque, *rows, slot, a, b, y);
}

float PreparedSample::covCrossQuadForm(LevelRange a, LevelRange b, const FloatVector1& y1, const FloatVector1& y2) {
  if (const LevelSample* level = minque->level.get()) {
    const std::vector<double> t1 = projections.of(*level, y1).levelQy;
    const std::vector<double>& t2 = projections.of(*level, y2).levelQy;
    double total = 0.0;
    for (int i = 0; a.first + i <= a.last && b.first + i <= b.last; ++i)
      total += t1[static_cast<std::size_t>(a.first + i - 1)] * t2[static_cast<std::size_t>(b.first + i - 1)];
    return static_cast<float>(roundingProbe(total));
  }
  return marl::covCrossQuadForm(*minque, *rows, slot, a, b, y1, y2);
}

float PreparedSample::errorQuadForm(const FloatVector1& y) {
  if (minque->level) return errorCrossQuadForm(y, y);
  if (!blocks) return errorQuadFormMem(*minque, y);
  blocks->seek(slot.blockByte);
  return marl::errorQuadForm(*minque, *blocks, y);
}

float PreparedSample::errorCrossQuadForm(const FloatVector1& y1, const FloatVector1& y2) {
  if (const LevelSample* level = minque->level.get()) {
    const std::vector<double> r1 = projections.of(*level, y1).qy;
    const std::vector<double>& r2 = projections.of(*level, y2).qy;
    double total = 0.0;
    for (std::size_t j = 0; j < r1.size(); ++j) total += r1[j] * r2[j];
    return static_cast<float>(roundingProbe(total));
  }
  if (!blocks) return errorCrossQuadFormMem(*minque, y1, y2);
  blocks->seek(slot.blockByte);
  return marl::errorCrossQuadForm(*minque, *blocks, y1, y2);
}

// ---- cell jackknife ----

CellSamples::CellSamples(EngineRun& run, const std::vector<CovariancePair>& covariances, FoldedCovariances folded)
    : run_(run), covariances_(covariances), folded_(std::move(folded)) {
  count_ = cellGroupCount(run.model.recordCount, run.args.groupSize);
}

void CellSamples::forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) {
  if (visited_) throw std::logic_error("the cell samples are prepared as they are visited, once");
  visited_ = true;
  const EngineScratch& scratch = run_.row.scratch;
  const long long n = run_.model.recordCount;
  const int G = run_.args.groupSize;
  // With a device the inverses run there, one sample at a time.
  int threads = tslGPUnum() >= 1 ? 1 : configuredThreads();
  // The level space: the full data's C^-1, which every sample downdates by
  // its left-out group; a worker holds a sample's level matrices. The dense
  // path: a worker holds Q (n x n) and its row file; a single worker uses
  // the row's scratch files, several their own unnamed ones.
  std::optional<LevelBase> base;
  int workers = 0;
  {
    SampleDesign full = fullDataSample(run_.model);
    if (samplesPath(run_.row, full.random, count_, G) == MinquePath::Level) {
      threads = levelThreads(threads);
      base.emplace();
      if (!base->build(full.random, full.fixed, run_.row.policy, threads))
        throw RunError("The level matrix of the full data is not positive definite. Quit Analysis! \n");
      workers = levelWorkers(threads, count_ + 1, levelSampleBytes(run_.row.policy, full.random.L, G, full.fixed.a, false),
                             base->bytes());
    } else {
      workers = workerCount(threads, count_ + 1,
                            static_cast<std::size_t>(n * n + 2 * n * run_.model.columnCount) * sizeof(float));
    }
  }
  struct Worker {
    MinqueSample minque;
    ScratchFile fullRows, sampleRows;
  };
  std::vector<std::unique_ptr<Worker>> pool;
  for (int w = 0; w < workers; ++w) {
    pool.push_back(std::make_unique<Worker>(Worker{MinqueSample(run_.row.policy), {}, {}}));
    Worker& worker = *pool.back();
    if (base) continue;
    if (workers == 1) {
      worker.fullRows = ScratchFile(run_.chain.claim(*scratch.fullRows), ScratchFile::Mode::Update, kMatrixFileFailure,
                                    scratch.failureStream);
      worker.sampleRows = ScratchFile(run_.chain.claim(*scratch.sampleRows), ScratchFile::Mode::Update, kMatrixFileFailure,
                                      scratch.failureStream);
    } else {
      const std::string name = formatText("%s.%d", scratch.sampleRows->name, w + 1);
      worker.sampleRows = ScratchFile(name, ScratchFile::Mode::Create, kMatrixFileFailure, scratch.failureStream);
      std::remove(name.c_str());  // open until the worker is done, gone if the run is killed
    }
  }
  if (base || workers > 1) {
    run_.chain.claim(*scratch.fullRows);
    run_.chain.claim(*scratch.sampleRows);
  }
  struct Prepared {
    SampleCommit commit;
    NumericReport report;
  };
  std::optional<CoreShare> cores = levelCoreShare(base.has_value(), threads);
  runInOrder(
      count_ + 1, workers,
      [&](int a, int w) {
        Worker& worker = *pool[static_cast<std::size_t>(w)];
        SampleDesign design = a == 0 ? fullDataSample(run_.model) : cellJackknifeSample(run_.model, G, a);
        Prepared prepared;
        setSampleDesign(worker.minque, design, covariances_, folded_);
        worker.minque.report = &prepared.report;
        const CoreTurn turn(cores, worker.minque);
        const int sharing = base ? workers : std::min(workers, count_ + 1 - a);
        worker.minque.threads = std::max(1, threads / std::max(1, sharing));
        // The full data's rows go to the full-data rows file and the last
        // sample's to the sample rows file, as in a one-worker dense run, so
        // that an engine that keeps them leaves the same files (the level
        // space writes only those that outlive the run).
        const ChainFile* kept = a == 0 ? scratch.fullRows : a == count_ ? scratch.sampleRows : nullptr;
        ScratchFile named;
        PreparedSample sample{.index = a, .keptRecords = &design.keptRecords, .minque = &worker.minque};
        if (base) {
          LevelSampleChange change;
          if (a > 0)
            for (int r = (a - 1) * G + 1; r <= a * G; ++r) change.leftOut.push_back(r);
          checkNumeric(prepareLevelMinque(worker.minque, &*base, change));
          if (persists(scratch, kept)) {
            named = ScratchFile(kept->name, ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
            writeLevelUQRows(worker.minque, named, {});
            worker.minque.level->releaseMatrix();
          }
        } else {
          if (workers > 1 && kept)
            named = ScratchFile(kept->name, ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
          ScratchFile& rows =
              named.isOpen() ? named : a == 0 && worker.fullRows.isOpen() ? worker.fullRows : worker.sampleRows;
          checkNumeric(prepareMinque(worker.minque, rows));
          sample.rows = &rows;
        }
        prepared.commit = estimate(sample);
        named.close();
        worker.minque.report = nullptr;
        return prepared;
      },
      [&](int a, Prepared prepared) {
        if (a > 0) std::fprintf(stderr, run_.row.texts.jackLine, a, count_);
        prepared.report.flush();
        prepared.commit();
      },
      // A level-space worker's arrays go as soon as it has no more samples,
      // while the others still work (the dense path's workers hold files).
      [&](int w) {
        if (base) pool[static_cast<std::size_t>(w)].reset();
      });
  for (std::unique_ptr<Worker>& worker : pool) {
    if (!worker) continue;
    worker->fullRows.close();
    worker->sampleRows.close();
  }
}

// ---- the full data alone ----

void FullDataSamples::openPrepared() {
  const EngineScratch& scratch = run_.row.scratch;
  if (!scratch.reusesLeftMaterial) return;
  const int n = run_.model.recordCount;
  const auto fits = [&](const ChainFile* file, std::uintmax_t bytes) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file->name, error);
    return !error && size == bytes && run_.chain.difference(*file).empty();
  };
  const int components = static_cast<int>(covariances_.size()) + run_.model.randomTermCount + 1;
  reused_ = fits(scratch.fullRows, uqRowBytes(n) * static_cast<std::uint64_t>(run_.model.columnCount)) &&
            fits(scratch.fullBlocks, sampleBlockBytes(n, components));
  for (const ChainFile* file : {scratch.fullRows, scratch.fullBlocks}) {
    run_.chain.claim(*file);
    if (!reused_) ScratchFile(file->name, ScratchFile::Mode::Create, kMatrixFileFailure, scratch.failureStream).close();
  }
}

void FullDataSamples::forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) {
  const EngineScratch& scratch = run_.row.scratch;
  if (!sample_ && reused_) {
    // The rows and blocks an earlier engine of the chain prepared for this run.
    rows_ = ScratchFile(scratch.fullRows->name, ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
    blocks_ =
        ScratchFile(scratch.fullBlocks->name, ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
    sample_ = std::make_unique<MinqueSample>(run_.row.policy);
    SampleDesign design = fullDataSample(run_.model);
    keptRecords_ = std::move(design.keptRecords);
    setSampleDesign(*sample_, design, covariances_);
    sample_->row = floatVector(0, sample_->n());
  }
  if (!sample_) {
    const auto open = [&](const ChainFile* file) {
      return ScratchFile(run_.chain.claim(*file), ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
    };
    sample_ = std::make_unique<MinqueSample>(run_.row.policy);
    SampleDesign design = fullDataSample(run_.model);
    keptRecords_ = std::move(design.keptRecords);
    const bool level = samplesPath(run_.row, design.random, 0, 0) == MinquePath::Level;
    setSampleDesign(*sample_, design, covariances_);
    // The one inverse takes every core (one thread with a device).
    sample_->threads = tslGPUnum() >= 1 ? 1 : configuredThreads();
    if (level) sample_->threads = levelThreads(sample_->threads);
    NumericReport report;
    sample_->report = &report;
    if (level) {
      checkNumeric(prepareLevelMinque(*sample_, nullptr, {}));
      // Claimed as the dense path claims them; written where they outlive the run.
      run_.chain.claim(*scratch.fullRows);
      run_.chain.claim(*scratch.fullBlocks);
      if (persists(scratch, scratch.fullRows)) {
        rows_ = open(scratch.fullRows);
        writeLevelUQRows(*sample_, rows_, {});
        rows_.flush();
      }
      if (persists(scratch, scratch.fullBlocks)) {
        blocks_ = open(scratch.fullBlocks);
        writeLevelSampleBlock(*sample_, blocks_, {});
        blocks_.flush();
      }
    } else {
      rows_ = open(scratch.fullRows);
      blocks_ = open(scratch.fullBlocks);
      checkNumeric(prepareMinqueSample(*sample_, rows_, blocks_, {}));
      sample_->releaseWorkArrays();  // Q and M^- are read back from the block file
      rows_.flush();
      blocks_.flush();
    }
    sample_->report = nullptr;
    report.flush();
  }
  const bool level = sample_->level != nullptr;
  PreparedSample prepared{.index = 0,
                          .keptRecords = &keptRecords_,
                          .minque = sample_.get(),
                          .rows = level ? nullptr : &rows_,
                          .blocks = level ? nullptr : &blocks_};
  estimate(prepared)();
}

// ---- block jackknife ----

BlockSamples::BlockSamples(EngineRun& run, const std::vector<CovariancePair>& covariances)
    : run_(run), covariances_(covariances), plan_(planBlockSamples(run.model)) {
  count_ = static_cast<int>(plan_.blocks.size());
  if (const ChainFile* witness = run.row.scratch.reuseWitness) {
    std::error_code error;
    witnessExisted_ = std::filesystem::is_regular_file(witness->name, error);
  }
}

namespace {

// Opens (or creates) the four row and block files of a block engine that
// reuses them, with a console line for each (and one for the witness file
// when the row names one); returns their sizes, or nothing when one of them
// had to be created or the witness was missing.
std::optional<std::vector<std::uintmax_t>> findReusableBlockFiles(const EngineScratch& scratch,
                                                                  const std::vector<const ChainFile*>& files,
                                                                  bool witnessExisted) {
  std::vector<std::uintmax_t> sizes;
  bool allExisted = true;
  int number = 2;
  for (const ChainFile* file : files) {
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(file->name, error);
    if (exists)
      sizes.push_back(std::filesystem::file_size(file->name, error));
    else
      ScratchFile(file->name, ScratchFile::Mode::Create, kMatrixFileFailure, scratch.failureStream).close();
    std::fprintf(stderr, exists ? scratch.reusedLine : scratch.missingLine, number++);
    allExisted = allExisted && exists && !error;
  }
  if (scratch.reuseWitness) {
    std::fprintf(stderr, witnessExisted ? scratch.reusedLine : scratch.missingLine, number);
    allExisted = allExisted && witnessExisted;
  }
  std::fflush(stderr);
  if (!allExisted) return std::nullopt;
  return sizes;
}

}  // namespace

std::vector<const ChainFile*> BlockSamples::files() const {
  const EngineScratch& scratch = run_.row.scratch;
  return {scratch.fullRows, scratch.sampleRows, scratch.fullBlocks, scratch.sampleBlocks};
}

void BlockSamples::openFiles(const std::string& failure) {
  const EngineScratch& scratch = run_.row.scratch;
  const auto open = [&](const ChainFile* file) {
    return ScratchFile(file->name, ScratchFile::Mode::Update, failure, scratch.failureStream);
  };
  fullRows_ = open(scratch.fullRows);
  sampleRows_ = open(scratch.sampleRows);
  fullBlocks_ = open(scratch.fullBlocks);
  sampleBlocks_ = open(scratch.sampleBlocks);
}

std::vector<int> BlockSamples::planSamples() {
  // Each sample keeps its design (for its rows and its values); the n x n
  // work arrays live only while a sample is prepared.
  const auto add = [&](SampleDesign design) -> MinqueSample& {
    samples_.push_back(std::make_unique<MinqueSample>(run_.row.policy));
    MinqueSample& minque = *samples_.back();
    keptRecords_.push_back(design.keptRecords);
    setSampleDesign(minque, design, covariances_);
    return minque;
  };
  MinqueSample& full = add(fullDataSample(run_.model));
  slots_.push_back({});
  std::vector<int> prepared{0};  // the samples with a preparation of their own
  const BlockScratchPlacement placement = placeBlockSamples(plan_, run_.model.columnCount, components());
  sampleFileBytes_ = placement.fileBytes;
  const bool reads = run_.row.scratch.readsPrepared;
  if (reads) full.row = floatVector(0, full.n());
  for (int s = 1; s <= count_; ++s) {
    const BlockPlan::Block& block = plan_.blocks[static_cast<std::size_t>(s - 1)];
    MinqueSample& minque = add(blockJackknifeSample(run_.model, plan_, s));
    // A block column that names a record twice leaves out fewer records than it counts.
    if (minque.n() != run_.model.recordCount - run_.model.columnRecordCounts[static_cast<std::size_t>(block.column - 1)])
      throw RunError(formatText("\nThere is something wrong with Jac over blocks %d!\n", block.environment),
                     run_.row.texts.blockMismatchStream);
    slots_.push_back(placement.slots[static_cast<std::size_t>(s - 1)]);
    if (block.preparedBy == s && !reads)
      prepared.push_back(s);
    else
      minque.row = floatVector(0, minque.n());
  }
  return prepared;
}

int BlockSamples::components() const { return static_cast<int>(covariances_.size()) + run_.model.randomTermCount + 1; }

std::vector<std::uintmax_t> BlockSamples::expectedFileSizes() const {
  const int n = run_.model.recordCount;
  return {uqRowBytes(n) * static_cast<std::uint64_t>(run_.model.columnCount), sampleFileBytes_.rowByte,
          sampleBlockBytes(n, components()), sampleFileBytes_.blockByte};
}

void BlockSamples::openPrepared() {
  const EngineScratch& scratch = run_.row.scratch;
  if (!scratch.readsPrepared) return;
  openFiles(scratch.readFailure ? scratch.readFailure : kMatrixFileFailure);
  planSamples();
  const std::vector<std::uintmax_t> expected = expectedFileSizes();
  ScratchFile* opened[] = {&fullRows_, &sampleRows_, &fullBlocks_, &sampleBlocks_};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::uint64_t size = opened[i]->size();
    if (size != expected[i])
      throw RunError(formatText("%s holds %llu bytes, but the model %s with %d components and %d block samples needs "
                                "%llu: it was not written by the block variance engine of this run. Quit Analysis! \n",
                                opened[i]->path().c_str(), static_cast<unsigned long long>(size),
                                run_.model.path.c_str(), components(), count_,
                                static_cast<unsigned long long>(expected[i])));
  }
  // The files hold what the variance engine of this chain wrote for this
  // model, these data and these samples, or they belong to another run.
  for (const ChainFile* file : files()) run_.chain.requireLeftFor(*file, scratch.preparedBy);
}

void BlockSamples::prepareAll() {
  const EngineScratch& scratch = run_.row.scratch;
  if (scratch.readsPrepared) throw std::logic_error("prepared block samples are opened before they are visited");
  const auto open = [&](const ChainFile* file) {
    return ScratchFile(file->name, ScratchFile::Mode::Update, kMatrixFileFailure, scratch.failureStream);
  };
  // Files an earlier engine of the chain left are taken only when they were
  // computed for this run; their sizes must fit as well.
  bool leftForThisRun = scratch.reusesLeftMaterial;
  for (const ChainFile* file : files()) leftForThisRun = leftForThisRun && run_.chain.difference(*file).empty();
  std::optional<std::vector<std::uintmax_t>> reusable;
  if (scratch.reusesLeftMaterial) reusable = findReusableBlockFiles(scratch, files(), witnessExisted_);
  const std::vector<int> prepared = planSamples();
  const bool reuse = leftForThisRun && reusable && *reusable == expectedFileSizes();
  for (const ChainFile* file : files()) run_.chain.claim(*file);
  // Files of another run, or cut short, are not read: all four are prepared anew.
  if (!reuse)
    for (const ChainFile* file : files())
      ScratchFile(file->name, ScratchFile::Mode::Create, kMatrixFileFailure, scratch.failureStream).close();
  openFiles(kMatrixFileFailure);

  // The samples are prepared concurrently, each into its own slot of the
  // scratch files through a file handle of its own; their console lines
  // follow in sample order.
  const long long n = run_.model.recordCount;
  // The level space writes the same files from its own quantities.
  const bool level = levelPath();
  int threads = tslGPUnum() >= 1 ? 1 : configuredThreads();
  if (level) threads = levelThreads(threads);
  const int workers =
      level ? levelWorkers(threads, static_cast<int>(prepared.size()),
                           levelSampleBytes(run_.row.policy, samples_[0]->design.L, largestBlock(), samples_[0]->fixed.a, true),
                           base(threads).bytes())
            : workerCount(threads, static_cast<int>(prepared.size()),
                          static_cast<std::size_t>(n * n + 2 * n * run_.model.columnCount) * sizeof(float));
  std::optional<CoreShare> cores = levelCoreShare(level, threads);
  runInOrder(
      static_cast<int>(prepared.size()), workers,
      [&](int item, int) {
        const int s = prepared[static_cast<std::size_t>(item)];
        MinqueSample& minque = *samples_[static_cast<std::size_t>(s)];
        NumericReport report;
        if (reuse) {
          minque.row = floatVector(0, minque.n());
          return report;
        }
        minque.report = &report;
        ScratchFile rows = open(s == 0 ? scratch.fullRows : scratch.sampleRows);
        ScratchFile blocks = open(s == 0 ? scratch.fullBlocks : scratch.sampleBlocks);
        const ScratchSlot& slot = slots_[static_cast<std::size_t>(s)];
        if (level) {
          const CoreTurn turn(cores, minque);
          minque.threads = std::max(1, threads / workers);
          checkNumeric(prepareLevelMinque(minque, &base(threads), changeOf(s)));
          writeLevelUQRows(minque, rows, slot);
          writeLevelSampleBlock(minque, blocks, slot);
        } else {
          checkNumeric(prepareMinqueSample(minque, rows, blocks, slot));
        }
        rows.close();
        blocks.close();
        minque.releaseWorkArrays();
        minque.report = nullptr;
        return report;
      },
      [&](int item, NumericReport report) {
        const int s = prepared[static_cast<std::size_t>(item)];
        if (s > 0) {
          const BlockPlan::Block& block = plan_.blocks[static_cast<std::size_t>(s - 1)];
          std::fprintf(stderr, run_.row.texts.jackLine, block.environment, block.block);
        }
        report.flush();
      });
}

bool BlockSamples::levelPath() {
  if (!path_) {
    SampleDesign full = fullDataSample(run_.model);
    path_ = samplesPath(run_.row, full.random, count_, largestBlock());
  }
  return *path_ == MinquePath::Level;
}

int BlockSamples::largestBlock() const {
  int largest = 0;
  for (const BlockPlan::Block& block : plan_.blocks)
    largest = std::max(largest, run_.model.columnRecordCounts[static_cast<std::size_t>(block.column - 1)]);
  return largest;
}

const LevelBase& BlockSamples::base(int threads) {
  std::call_once(baseBuilt_, [&] {
    SampleDesign full = fullDataSample(run_.model);
    if (!base_.build(full.random, full.fixed, run_.row.policy, threads))
      throw RunError("The level matrix of the full data is not positive definite. Quit Analysis! \n");
  });
  return base_;
}

LevelSampleChange BlockSamples::changeOf(int s) const {
  LevelSampleChange change;
  if (s == 0) return change;
  const std::vector<int>& kept = keptRecords_[static_cast<std::size_t>(s)];
  std::vector<char> keeps(static_cast<std::size_t>(run_.model.recordCount) + 1, 0);
  for (const int r : kept) keeps[static_cast<std::size_t>(r)] = 1;
  for (int r = 1; r <= run_.model.recordCount; ++r)
    if (!keeps[static_cast<std::size_t>(r)]) change.leftOut.push_back(r);
  const int dropped = plan_.blocks[static_cast<std::size_t>(s - 1)].column;
  for (int l = 1; l <= run_.model.columnCount; ++l)
    if (l != dropped) change.levelSource.push_back(l);
  return change;
}

void BlockSamples::forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) {
  if (samples_.empty()) prepareAll();
  if (levelPath()) {
    // Every sample is prepared again from the full data as it is visited
    // (its console lines were printed when the files were written), several
    // at once; the commits follow in sample order.
    const int threads = levelThreads(configuredThreads());
    const int workers = levelWorkers(
        threads, count_ + 1, levelSampleBytes(run_.row.policy, samples_[0]->design.L, largestBlock(), samples_[0]->fixed.a, false),
        base(threads).bytes());
    std::optional<CoreShare> cores = levelCoreShare(true, threads);
    runInOrder(
        count_ + 1, workers,
        [&](int s, int) {
          MinqueSample& minque = *samples_[static_cast<std::size_t>(s)];
          NumericReport quiet;
          minque.report = &quiet;
          const CoreTurn turn(cores, minque);
          minque.threads = std::max(1, threads / workers);
          checkNumeric(prepareLevelMinque(minque, &base(threads), changeOf(s)));
          minque.report = nullptr;
          PreparedSample prepared{.index = s, .keptRecords = &keptRecords_[static_cast<std::size_t>(s)], .minque = &minque};
          SampleCommit commit = estimate(prepared);
          minque.level.reset();
          return commit;
        },
        [&](int, SampleCommit commit) { commit(); });
    return;
  }
  for (int s = 0; s <= count_; ++s) {
    const std::size_t i = static_cast<std::size_t>(s);
    PreparedSample prepared{.index = s,
                            .keptRecords = &keptRecords_[i],
                            .minque = samples_[i].get(),
                            .rows = s == 0 ? &fullRows_ : &sampleRows_,
                            .slot = slots_[i],
                            .blocks = s == 0 ? &fullBlocks_ : &sampleBlocks_};
    estimate(prepared)();
  }
}

}  // namespace marl
