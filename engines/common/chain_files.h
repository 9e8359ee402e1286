#pragma once
// The files an engine writes in the working folder: those it leaves for the
// next engine of its chain and its own scratch files. Each is described once
// here, by its name and what it holds; the programs that write and read a
// file use the same descriptor, and no other place names these files.
//
// A file carries a fingerprint of what it was computed from: the bytes of
// the model file, the trait file and the data file, the jackknife kind,
// group size and sample count, the trait and component counts and the
// program family. The fingerprints live beside the files, in one small
// sidecar of the working folder, so the files' own layouts stay as they are.
// A run that creates or rewrites a file drops its fingerprint first and
// records it only once the run has ended well: a file of a failed or killed
// run has none. A reader takes a file only when its fingerprint is the one
// of its own run (size alone never decides); a reader that can prepare the
// material itself prepares it anew, the others stop with a message that
// names the file, what differs and the program to run first. The folder lock
// (folder_lock.h) keeps every other run out meanwhile.

#include <map>
#include <string>
#include <vector>

namespace marl {

// What a file holds; a file written for one use is never read for another.
enum class ChainContent {
  Rows,                 // UQRows of the samples
  Blocks,               // QSampleBlocks: rows of Q, then of M^-
  Estimates,            // estimate records of every trait and sample
  FinalTraitEstimates,  // ... of the final trait alone (contribution engines)
  Predictions,          // prediction records
  CrossEstimates,       // raw cross estimates of every trait pair and sample
  TransformedTraits,    // traits as an analysis transforms them, n + 1 floats each
  Empty,                // created and left empty
};

struct ChainFile {
  const char* name;  // in the working folder
  ChainContent content;
};

namespace chain {

// The MINQUE material of the block jackknife: left by the block variance
// engine, taken again by the block heterosis engine, read by the block
// covariance engine.
inline constexpr ChainFile kBlockFullRows{"MATRIX.UQ2", ChainContent::Rows};
inline constexpr ChainFile kBlockSampleRows{"MATRIX.UQ3", ChainContent::Rows};
inline constexpr ChainFile kBlockFullBlocks{"MATRIX.UQ4", ChainContent::Blocks};
inline constexpr ChainFile kBlockSampleBlocks{"MATRIX.UQ5", ChainContent::Blocks};
// Estimates of the block jackknife, trait-major.
inline constexpr ChainFile kBlockEstimates{"MATRIX.VAR", ChainContent::Estimates};
// Estimates of the cell jackknife, sample-major, for the covariance engines.
inline constexpr ChainFile kCellEstimates{"MATKVX.var", ChainContent::Estimates};
inline constexpr ChainFile kCellPredictions{"MATKVX.pre", ChainContent::Predictions};

// Rows of the full data and of the current sample of a cell engine, and the
// full-data block of the engines without a jackknife.
inline constexpr ChainFile kRows2{"MATRIX.UQ2", ChainContent::Rows};
inline constexpr ChainFile kRows3{"MATRIX.UQ3", ChainContent::Rows};
inline constexpr ChainFile kRows4{"MATRIX.UQ4", ChainContent::Rows};
inline constexpr ChainFile kBlocks4{"MATRIX.UQ4", ChainContent::Blocks};

// Prediction records of the MINQUE(1) cell engines.
inline constexpr ChainFile kPredictions{"MATRIX.pre", ChainContent::Predictions};
// The cell heterosis engine of MINQUE(1) keeps its records in the block
// engines' files, and leaves the block estimate file empty.
inline constexpr ChainFile kHeterosisEstimates{"MATRIX.UQ4", ChainContent::Estimates};
inline constexpr ChainFile kHeterosisPredictions{"MATRIX.UQ5", ChainContent::Predictions};
inline constexpr ChainFile kEmptyBlockEstimates{"MATRIX.VAR", ChainContent::Empty};
// The contribution engines: every trait's records, and the final trait's
// under the names of the cell estimate and prediction files.
inline constexpr ChainFile kContributionEstimates{"MATVAR.con", ChainContent::Estimates};
inline constexpr ChainFile kContributionPredictions{"MATPRE.CON", ChainContent::Predictions};
inline constexpr ChainFile kFinalTraitEstimates{"MATKVX.var", ChainContent::FinalTraitEstimates};
inline constexpr ChainFile kFinalTraitPredictions{"MATRIX.pre", ChainContent::Predictions};
// Raw cross estimates of the covariance engines.
inline constexpr ChainFile kCrossEstimates0{"MATRIX.cov", ChainContent::CrossEstimates};
inline constexpr ChainFile kCrossEstimates1{"MATRIX.COV", ChainContent::CrossEstimates};
inline constexpr ChainFile kEmptyTraitFile{"MATRIX.DAT", ChainContent::Empty};
// The fixed-model regional-trial engines: the full-data rows and block that
// trial_multi leaves for trial_weighted.
inline constexpr ChainFile kTrialRows{"matrix.uq3", ChainContent::Rows};
inline constexpr ChainFile kTrialBlocks{"matrix.uq4", ChainContent::Blocks};
// trial_weighted's traits as percentages of the check variety.
inline constexpr ChainFile kTrialTransformedTraits{"matrix.dat", ChainContent::TransformedTraits};

// The sidecar of fingerprints.
inline constexpr const char* kFingerprintsName = ".marl-chain";

}  // namespace chain

// Every name above, once each (the files no user file may be).
std::vector<std::string> chainFileNames();

// What a chain file was computed from.
struct ChainFingerprint {
  std::string family;     // program family ("MINQUE(1)")
  std::string model;      // digests of the bytes of the model, data and trait files
  std::string data;
  std::string traits;
  std::string jackknife;  // "cell", "block" or "none"
  int groupSize = 0;      // records per group of the cell jackknife, else 0
  int samples = 0;        // jackknife samples
  int traitCount = 0;
  int components = 0;     // MINQUE components of every sample

  bool operator==(const ChainFingerprint&) const = default;
};

// The digest of some bytes ("<hex>/<byte count>").
std::string contentDigest(const std::string& bytes);
// ... of a file's bytes; a file that cannot be read gives an empty digest.
std::string fileDigest(const std::string& path);

// The fingerprints of the working folder, for one run.
class ChainFolder {
 public:
  ChainFolder() = default;
  // Reads the sidecar of the working folder (the folder lock is held).
  // `writer` names the program, `dataPath` the data it analyses; `folder`
  // the working folder ("" the current one, else ending in '/').
  ChainFolder(ChainFingerprint run, std::string writer, std::string dataPath, std::string folder = "");

  const ChainFingerprint& fingerprint() const { return run_; }
  // Empty when `file` holds what this run would write into it, else what
  // differs ("another data set (by vcomp1C on a.pfd)").
  std::string difference(const ChainFile& file) const;
  // Ends the run unless `file` was left for this run: "<name> was written
  // for <what differs>: run <runFirst> on this data first."
  void requireLeftFor(const ChainFile& file, const char* runFirst) const;
  // The run creates or rewrites `file`: its fingerprint is dropped at once
  // and recorded anew when the run ends well. Returns the name.
  const char* claim(const ChainFile& file);
  // Removes the file and its fingerprint.
  void remove(const ChainFile& file);
  // The run has ended well: every claimed file still there gets this run's
  // fingerprint. A folder left without fingerprints keeps no sidecar.
  void recordClaimed();

 private:
  struct Record {
    ChainContent content = ChainContent::Empty;
    ChainFingerprint fingerprint;
    unsigned long long bytes = 0;  // the file's size when it was recorded
    std::string writer;
    std::string dataPath;
  };
  void save() const;
  std::string path(const std::string& name) const { return folder_ + name; }

  std::string folder_;
  ChainFingerprint run_;
  std::string writer_;
  std::string dataPath_;
  std::map<std::string, Record> records_;          // by file name
  std::map<std::string, ChainContent> claimed_;  // by file name
};

}  // namespace marl
