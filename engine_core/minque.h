#pragma once
// MINQUE preparation of one data sample: V^-1, Q, the UQRow records, the
// MINQUE coefficient matrix M (M[i][j] = tr(Q V_i Q V_j)) and its generalized
// inverse.
//
// Components, in this order: random terms 1..F (V_t = U_t U_t^T), covariance
// components F + 1..F + K between two terms A and B whose levels pair by
// position (V = U_A U_B^T + U_B U_A^T), the error d = F + K + 1 (V_e = I).
//
// Typical use, per sample:
//   MinqueSample s(policy);    // once; arrays are reused while sizes fit
//   s.design = ...; s.fixed = ...; s.covariances = ...;   // the sample
//   prepareMinque(s, rowFile);                             // cell jackknife
//   prepareMinqueSample(s, rowFile, blockFile, slot);      // block jackknife
// then per trait the quadratic forms (quad_forms.h) and theta = M^- q.
//
// The sample carries the engine's numeric policy (sum widths, thresholds,
// builder, prior reset, "Mat Done!"); every routine follows it.

#include <memory>
#include <vector>

#include "engine_core/numeric_policy.h"
#include "engine_core/numeric_report.h"
#include "engine_core/numeric_status.h"
#include "engine_core/level_space.h"
#include "engine_core/random_design.h"
#include "engine_core/scratch_file.h"
#include "run_support/arrays.h"

namespace marl {

class DeviceOps;
struct GpuRuntimeQueries;

// Where V^-1 is formed: the runtime asked for devices and the backend the
// device inverse runs on. Null keeps the CUDA runtime of the build; tests put
// in a runtime that reports a device and the host backend.
struct InverseDevice {
  const GpuRuntimeQueries* runtime = nullptr;
  DeviceOps* ops = nullptr;
};

// Covariance component between random terms termA and termB.
struct CovariancePair {
  int termA = 0;
  int termB = 0;
};

// The seed-agronomy MINQUE: components are the random terms and the error,
// and covariance pair p stands in the component of its first term (a later
// pair on the same term replaces an earlier one); components listed in
// `empty` (multiplier 0) have no entries.
struct FoldedCovariances {
  std::vector<CovariancePair> pairs;
  std::vector<int> empty;
};

struct MinqueSample {
  explicit MinqueSample(const NumericPolicy& policy) : policy(policy) {}

  const NumericPolicy& policy;

  // Set by the engine for every sample.
  RandomDesign design;
  FixedIncidence fixed;
  std::vector<CovariancePair> covariances;  // used by getMinqueMatrix only
  FoldedCovariances folded;                 // used by getSeedAgroMinqueMatrix only
  InverseDevice device;
  // Where the preparation's console lines and log entries go; none: printed
  // at once.
  NumericReport* report = nullptr;
  // Threads that share the rows of the CPU inverse (and the tiles of the
  // level space).
  int threads = 1;
  // Where set, the level space takes its threads from this share of the
  // cores at each step instead.
  const CoreShare* coreShare = nullptr;
  int threadsNow() const { return coreShare ? coreShare->part() : threads; }
  // The level space of the sample when it took that path (prepareLevelMinque);
  // Q is then never formed.
  std::unique_ptr<LevelSample> level;

  // Filled by the preparation.
  FloatMatrix1 q;       // 1..n x 1..n: V^-1, then Q
  FloatMatrix1 minque;  // 1..d x 1..d: M, then its generalized inverse

  // Work arrays.
  FloatMatrix1 vx;          // 1..n x 1..a: V^-1 X
  FloatMatrix1 w;           // 1..a x 1..a: (X^T V^-1 X)^-
  FloatVector1 row;         // 0..n: one UQRow
  FloatVector1 svdValues;   // 1..d
  FloatMatrix1 svdVectors;  // 1..d x 1..d

  int n() const { return design.n; }
  int components() const { return design.randomTermCount + static_cast<int>(covariances.size()) + 1; }
  int errorComponent() const { return components(); }
  // Sizes the arrays for the current n, fixed levels and components; arrays
  // of the right size are kept (and not cleared).
  void allocate();
  // Frees the n x n and d x d work arrays (and the level space) once the
  // sample's preparation is in its scratch files; the design and the row
  // buffer stay.
  void releaseWorkArrays();
};

// Steps shared by both preparations: V^-1 on the device when tslGPUnum()
// of s.device reports one (the device inverse ignores priors: every prior must be 1),
// else on the CPU; then Q in place.
NumericStatus prepareProjection(MinqueSample& s);

// Writes the UQRow of every level 1..L from slot.rowByte.
void writeUQRows(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);

// Fills s.minque with M from the UQRows of the sample at `slot` and Q in
// memory. getMinqueMatrix includes the covariance components;
// getMinqueMatrixVar has none (s.covariances must be empty). The builder of
// the program's policy picks one in buildMinqueMatrix.
void getMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);
void getMinqueMatrixVar(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);
// The seed-agronomy matrix (s.covariances empty): the entry of two random
// terms is twice their trace product; a folded pair's component takes
// V = Z_A Z_B^T + Z_B Z_A^T in its row and column; s.folded.empty rows and
// columns are 0.
void getSeedAgroMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);
void buildMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);

// Block-jackknife preparation: projection, UQRows at slot.rowByte of `rows`,
// M, "Mat Done! \n" where the policy says so, M^- by svdPinv, and the
// QSampleBlock at slot.blockByte of `blocks`. The full data uses the slot
// {0, 0}; the jackknife samples take theirs from a ScratchLayout.
NumericStatus prepareMinqueSample(MinqueSample& s, ScratchFile& rows, ScratchFile& blocks, const ScratchSlot& slot);

// Cell-jackknife preparation: priors reset to 1 where the policy says so,
// projection, UQRows from byte 0 of `rows`, M and M^- kept in s.minque.
NumericStatus prepareMinque(MinqueSample& s, ScratchFile& rows);

// Level-space preparation (level_space.h): s.level from `base` and `change`
// (base null: a factorisation of its own), M from its traces, "Mat Done! \n"
// where the profile says so, M^- by svdPinv kept in s.minque. Priors reset
// to 1 where the profile says so. Nothing is written.
NumericStatus prepareLevelMinque(MinqueSample& s, const LevelBase* base, const LevelSampleChange& change);
// The files of a level-space sample, in the layouts of the dense path: its
// UQRows from slot.rowByte, and its QSampleBlock (the n rows of Q, then M^-)
// at slot.blockByte. Both form the sample's S (LevelSample::materialize).
void writeLevelUQRows(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot);
void writeLevelSampleBlock(MinqueSample& s, ScratchFile& blocks, const ScratchSlot& slot);

// Reads the generalized inverse (d x d) stored in the QSampleBlock at `slot`
// of a sample with n records into g (1..d x 1..d).
void readMinqueInverse(ScratchFile& blocks, const ScratchSlot& slot, int n, int d, FloatMatrix1& g);

// ---- entries of M ----
// The file forms read rows of the sample of `s` (its n, row buffer and design).

// Sum over the rows read of sum_j row[j]^2: tr(Q V_t Q) for the term whose
// level rows are read. Reads rows.count() rows from the current position.
float factorErrorTrace(MinqueSample& s, ScratchFile& file, LevelRange rows);
// For each row read and each level l of `levels`: p = z_l^T row; sum of p^2:
// tr(Q V_s Q V_t). The incidence form takes every coefficient as 1.
float factorFactorTrace(MinqueSample& s, ScratchFile& file, LevelRange rows, LevelRange levels);
float factorFactorTraceIncidence(MinqueSample& s, ScratchFile& file, LevelRange rows, LevelRange levels);
// Sum over positions i of row(a.first + i) . row(b.first + i), seeking each
// row in the sample at `slot`; the longer range's extra levels add nothing.
float covErrorTrace(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b);
// sum_i sum_r (z_{P,r}^T Q z_{A,i}) (z_{R,r}^T Q z_{B,i}): positions i pair A
// with B and r pairs P with R, each up to the shorter range.
float covTrace(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange p, LevelRange a,
               LevelRange b, LevelRange r);
// tr(Q Q) from Q in memory.
float errorErrorTrace(const MinqueSample& s);

}  // namespace marl
