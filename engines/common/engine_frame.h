#pragma once
// The frame every analysis engine of the agronomy, animal, seed and QTL
// chains runs in.
//
// An engine is a row (EngineRow: its run profile, numeric policy, texts,
// files, jackknife kind) and an analysis (EngineAnalysis: the few steps that
// really differ). The frame runs the steps every engine shares, in this
// order:
//   1. the device report, the argument count, the chain arguments, the
//      language and (where the row says) the singular value log;
//   2. the data (the analysed file, or the QTL table beside it), model and
//      trait files; the model file read by the shared reader, the analysis's
//      model checks, the jackknife groups, the data read and checked against
//      the model by the row's reader, the analysis's data steps; then (where
//      the row says) the trait file rewritten;
//   3. the scratch files created empty, the analysis's work files, the
//      report replacing an earlier one, its head;
//   4. the analysis's estimation over the jackknife samples (JackknifeSamples:
//      cell, block, or the full data alone), its report sections;
//   5. the time line (where the row has one), the completion lines, the
//      files closed, the row's scratch files removed.
// The steps follow the run lifecycle of every console program
// (run_lifecycle.h, engine_lifecycle.cpp); every failure is an exception that
// its way out reports.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine_core/minque.h"
#include "engine_core/numeric_policy.h"
#include "engine_core/scratch_file.h"
#include "engines/common/chain_files.h"
#include "engines/common/checked_file.h"
#include "engines/common/data_file.h"
#include "engines/common/engine_run.h"
#include "engines/common/model_file.h"
#include "engines/common/sample_design.h"
#include "run_support/chain_arguments.h"
#include "run_support/console_program.h"
#include "run_support/program_profile.h"
#include "run_support/program_registry.h"
#include "run_support/run_error.h"

namespace marl {

struct EngineRow;
class JackknifeSamples;

// What the frame has read and opened, shared with the analysis.
struct EngineRun {
  EngineRun(const EngineRow& row, const RegisteredProgram& entry) : row(row), entry(entry) {}

  const EngineRow& row;
  // The program's line of the registry: its family, command-line form,
  // chain role and jackknife.
  const RegisteredProgram& entry;
  // A QTL line fills the language, the data and analysed paths and the
  // condition step; a regional-trial line the language, the paths, the
  // group size and the prediction.
  AasChainArguments args;
  // The fixed-model regional-trial chain's tokens (its check-variety switch
  // and contrast count), for the engines of that chain.
  TrialChainArguments trial;
  // The data file the run reads: the chain's data for the conditional
  // engines (which write the data the later engines analyse), else the
  // analysed data (argument 10).
  const std::string& dataPath() const;
  ChainFiles files;
  // The model file as it was read, and as the samples are built from it
  // (the incidence of its random levels and its fixed levels).
  std::string modelText;
  ModelFile model;
  DataTable data;
  int sampleCount = 0;  // g, the jackknife samples; df = g - 1
  std::string reportPath;
  std::time_t start = 0;
  // The working folder's chain files, with this run's fingerprint.
  ChainFolder chain;
};

// The steps in which one engine differs from the others.
class EngineAnalysis {
 public:
  virtual ~EngineAnalysis() = default;
  // After the model file is read, before the data: model checks and what
  // the analysis derives from the model.
  virtual void readModel(EngineRun& run) = 0;
  // After the data are read and checked against the model.
  virtual void readData(EngineRun&) {}
  // Covariance components that the MINQUE of every sample includes.
  virtual std::vector<CovariancePair> covariancePairs() const { return {}; }
  // Covariances folded onto the terms (the seed-agronomy MINQUE; cell samples).
  virtual FoldedCovariances foldedCovariances() const { return {}; }
  // Files the analysis writes or reads besides the report, opened after the
  // row's scratch files exist and before the report replaces an earlier one.
  virtual void openWorkFiles(EngineRun&) {}
  virtual void writeHead(EngineRun& run, CheckedFile& report) = 0;
  // Estimates every sample; the cell samples are prepared as they are visited.
  virtual void estimate(EngineRun& run, JackknifeSamples& samples) = 0;
  virtual void writeSections(EngineRun& run, CheckedFile& report) = 0;
  // Closes the work files (checked).
  virtual void closeWorkFiles() {}
  // Printed once the arguments are read and the working folder is locked,
  // before any file is opened.
  virtual void greet() {}
  // Whether "Please Press Alt+F4 ..." follows the completion lines.
  virtual bool closeHint() const { return true; }
};

// Scratch files of the run folder (chain_files.h).
struct EngineScratch {
  // Created empty in this order before the work files; one failure text for all.
  std::vector<const ChainFile*> created;
  MessageStream failureStream = MessageStream::Error;
  // The block engines number the files they create from 2 (by the digit of
  // the first row file): a printf line with the number after each creation,
  // and the failure text of a file (else kMatrixFileFailure).
  const char* createdLine = nullptr;
  const char* createFailure = nullptr;
  // The MINQUE rows of the samples: cell engines use fullRows and
  // sampleRows; block engines also the block files of Q and M^-.
  const ChainFile* fullRows = nullptr;
  const ChainFile* sampleRows = nullptr;
  const ChainFile* fullBlocks = nullptr;
  const ChainFile* sampleBlocks = nullptr;
  // Engines that take the MINQUE material an earlier engine of the chain
  // left: its preparation is skipped when its files were left for this run
  // (their fingerprints) with the sizes of this model's samples; otherwise
  // they are written afresh. Block engines: the four row and block files,
  // each opened when it exists (reusedLine, numbered from 2) or created
  // (missingLine). The full data alone: the full-data row and block files.
  bool reusesLeftMaterial = false;
  const char* reusedLine = nullptr;
  const char* missingLine = nullptr;
  // A file of the chain that must also have been there when the run began
  // (numbered after the four), else nothing is reused.
  const ChainFile* reuseWitness = nullptr;
  // The block covariance engines read the MINQUE material of every sample
  // that the chain's block variance (or heterosis) engine left in the four
  // files above and prepare nothing; a file that does not open prints
  // readFailure (else kMatrixFileFailure) on failureStream, one left for
  // another run names preparedBy, the program to run first.
  bool readsPrepared = false;
  const char* readFailure = nullptr;
  const char* preparedBy = nullptr;
  // Removed after a run that ended well.
  std::vector<const ChainFile*> removedAtEnd;
};

// How an engine reads its command line (its form is the registry's).
struct EngineArguments {
  int required = 11;       // tokens after the program name
  const char* countError;  // too few of them
};

// The files of a run beside the data, and what their failures say.
struct EngineFiles {
  bool singularValueLog = false;   // token 11 is the log, created first
  bool rewritesTraitFile = false;  // ".DAT" rewritten from the data, else read
  ChainOpenFailures openFailures;  // the data, model and trait files
  DataFitTexts dataFit;            // data that do not fit the model
  const char* reportExtension = ".VAR";
  // The report's extension when the model has more than one fixed level
  // (the regional trials with the genotype fixed); none: reportExtension.
  const char* manyFixedLevelsReportExtension = nullptr;
  const char* reportOpenFailure;  // "%s" stands for the report's path
};

// The console lines of the frame's steps and its time line.
struct EngineTexts {
  const char* jackLine;                   // printf of each sample's line (sample, count)
  BilingualText timeLine;                 // printf of the hours (none when empty)
  bool timeLineOnConsole = false;         // the time line on standard error too
  const char* consoleTimeLine = nullptr;  // ... in this form (English in both languages), else timeLine
  // A block sample whose kept records do not number n less the block's
  // records: "There is something wrong with Jac over blocks" on this stream.
  MessageStream blockMismatchStream = MessageStream::Error;
};

// An engine: its run profile, numeric policy, arguments, files, chain
// (scratch) files, texts, and its analysis.
struct EngineRow {
  const ProgramProfile& profile;
  const NumericPolicy& policy;
  EngineArguments arguments;
  EngineFiles files;
  EngineScratch scratch;
  EngineTexts texts;
  std::unique_ptr<EngineAnalysis> (*makeAnalysis)(const EngineRow& row);
};

// An engine program: its row on the frame. The run probes the device first
// (but in the engines that read the MINQUE material another engine
// prepared), then follows the frame's steps.
class EngineProgram : public ConsoleProgram {
 public:
  explicit EngineProgram(const EngineRow& row) : ConsoleProgram(row.profile), row_(row) {}
  const NumericPolicy* policy() const override { return &row_.policy; }
  int run(const RegisteredProgram& entry, int argc, char** argv) const override;

 private:
  const EngineRow& row_;
};

// ---- jackknife samples ----

// The projections of the traits a level-space sample was asked about, so
// that each trait's is computed once.
struct LevelProjections {
  std::vector<std::pair<std::vector<float>, LevelProjection>> traits;
  const LevelProjection& of(const LevelSample& level, const FloatVector1& y);
};

// A sample whose MINQUE is prepared, ready for estimation.
struct PreparedSample {
  int index = 0;                         // 0 the full data, 1..g the jackknife samples
  const std::vector<int>* keptRecords = nullptr;  // old numbers of the sample's records 1..n'

  MinqueSample* minque = nullptr;        // the sample's MINQUE design; cell: Q and M^- in memory;
                                         // level space: minque->level and M^- in memory
  ScratchFile* rows = nullptr;           // dense: the UQRows of the sample's levels, from slot.rowByte
  ScratchSlot slot;
  ScratchFile* blocks = nullptr;         // dense block: the QSampleBlock (rows of Q, then M^-) at slot.blockByte

  // The values of a trait (records 1..n at 0..n - 1) at the sample's records.
  FloatVector1 values(const std::vector<float>& trait) const { return sampleValues(trait, *keptRecords); }
  // M^- of the sample (d x d): in memory for the cell and level-space
  // samples, read from the block file for the dense block samples.
  const FloatMatrix1& minqueInverse();
  // The quadratic forms y^T Q V_i Q y (and the cross forms of two traits),
  // from the UQRows and Q of the dense path or from the level space, at the
  // program's sum widths on the dense path. factorQuadForm stores z_l^T Q y
  // of the levels read at levelQy[l] (when given).
  float factorQuadForm(LevelRange levels, const FloatVector1& y, FloatVector1* levelQy);
  float factorCrossQuadForm(LevelRange levels, const FloatVector1& y1, const FloatVector1& y2);
  // sum over paired positions i of (z_{a,i}^T Q y1)(z_{b,i}^T Q y2).
  float covQuadForm(LevelRange a, LevelRange b, const FloatVector1& y);
  float covCrossQuadForm(LevelRange a, LevelRange b, const FloatVector1& y1, const FloatVector1& y2);
  // The error forms y'QQy and y1'QQy2 from Q in memory, the rows of Q in
  // the block file, or the level space.
  float errorQuadForm(const FloatVector1& y);
  float errorCrossQuadForm(const FloatVector1& y1, const FloatVector1& y2);

  FloatMatrix1 blockInverse;     // work array of minqueInverse
  LevelProjections projections;  // work of the level-space forms
};

// What the estimation of a sample leaves to do in sample order: appending its
// records, adding its pseudo-values. The estimation itself may run on any
// thread with the sample's own arrays; the commits run one after another on
// the engine's thread, sample 0 first, so every file and sum comes out as
// from a one-thread run.
using SampleCommit = std::function<void()>;

class JackknifeSamples {
 public:
  virtual ~JackknifeSamples() = default;
  int count() const { return count_; }  // g, the jackknife samples
  // Opens what the samples read from an earlier engine of the chain, before
  // the report replaces an earlier one; nothing for samples prepared here.
  virtual void openPrepared() {}
  // Estimates the full data (index 0) and samples 1..g, committing their
  // results in that order. `estimate` may run concurrently for several
  // samples: it reads shared inputs only and keeps what it computes in the
  // returned commit.
  virtual void forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) = 0;

 protected:
  int count_ = 0;
};

// Cell jackknife: group a leaves out records (a - 1) G + 1 .. a G. Each
// sample is prepared as it is visited (full data into the full-data rows
// file, the others into the sample rows file); the samples can be visited
// once.
class CellSamples : public JackknifeSamples {
 public:
  CellSamples(EngineRun& run, const std::vector<CovariancePair>& covariances, FoldedCovariances folded = {});
  void forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) override;

 private:
  EngineRun& run_;
  std::vector<CovariancePair> covariances_;
  FoldedCovariances folded_;
  bool visited_ = false;
};

// No jackknife: the full data alone, prepared once into the full-data row
// and block files (UQRows, then the rows of Q and of M^-); the sample can
// then be visited any number of times, and the analysis may read the files
// through handles of its own.
class FullDataSamples : public JackknifeSamples {
 public:
  FullDataSamples(EngineRun& run, const std::vector<CovariancePair>& covariances)
      : run_(run), covariances_(covariances) {}
  // With the row's reusesLeftMaterial: takes the full-data row and block
  // files left for this run, or creates them empty.
  void openPrepared() override;
  void forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) override;

 private:
  EngineRun& run_;
  std::vector<CovariancePair> covariances_;
  bool reused_ = false;  // the files hold this run's preparation
  std::unique_ptr<MinqueSample> sample_;
  std::vector<int> keptRecords_;
  ScratchFile rows_, blocks_;
};

// Block jackknife: one sample per block of the last random term, in
// environment and block order. All samples are prepared first into the
// row and block files (a balanced environment prepares its first block for
// all its blocks), or, where the row's scratch says so, read as an earlier
// engine of the chain prepared them; the samples can then be visited any
// number of times.
class BlockSamples : public JackknifeSamples {
 public:
  BlockSamples(EngineRun& run, const std::vector<CovariancePair>& covariances);
  void openPrepared() override;
  void forEach(const std::function<SampleCommit(PreparedSample&)>& estimate) override;

 private:
  // The four row and block files of the row's scratch.
  std::vector<const ChainFile*> files() const;
  void openFiles(const std::string& failure);
  // The designs, kept records and slots of the full data and every block;
  // returns the samples with a preparation of their own.
  std::vector<int> planSamples();
  int components() const;
  // The bytes of the four files (full rows, sample rows, full blocks, sample
  // blocks) that hold this model's samples.
  std::vector<std::uintmax_t> expectedFileSizes() const;
  void prepareAll();
  // Whether the samples take the level-space path (decided once).
  bool levelPath();
  int largestBlock() const;
  // The full data's level factorisation, built on first use.
  const LevelBase& base(int threads);
  // Sample s against the full data: its left-out records and kept levels.
  LevelSampleChange changeOf(int s) const;

  EngineRun& run_;
  std::vector<CovariancePair> covariances_;
  BlockPlan plan_;
  bool witnessExisted_ = false;  // the row's reuse witness, before the scratch files were created
  // Index 0 the full data, then every block.
  std::vector<std::unique_ptr<MinqueSample>> samples_;
  std::vector<std::vector<int>> keptRecords_;
  std::vector<ScratchSlot> slots_;         // the slot each sample reads
  ScratchSlot sampleFileBytes_;            // the bytes of the two sample files
  ScratchFile fullRows_, sampleRows_, fullBlocks_, sampleBlocks_;
  std::optional<MinquePath> path_;
  std::once_flag baseBuilt_;
  LevelBase base_;
};

// A numerical failure becomes the engine's RunError.
void checkNumeric(NumericStatus status);

// Ends the run unless elements first..last of an estimate are finite numbers:
// values too large for single precision overflow in the estimation. `what`
// names the trait or pair, `path` the data.
void requireFiniteEstimates(const FloatVector1& values, long first, long last, const std::string& what,
                            const std::string& path);
// The same end for estimates found not finite later (in the jackknife sums).
[[noreturn]] void failNonFiniteEstimates(const std::string& what, const std::string& path);

}  // namespace marl
