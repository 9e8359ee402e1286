/*
 * Builds the MINQUE matrix M of one data sample and replaces it with its pseudo-inverse. Two
 * routes feed the same builders: the dense one forms Q (n x n), writes the products Q z_l to a
 * scratch file and reads them back for the traces, while the level route asks a LevelSample for
 * the same traces. A run goes projection, rows, M, pseudo-inverse, and a status other than Ok ends
 * it at that step. The work arrays of MinqueSample are shared by the steps: q holds the inverse
 * and then Q, minque holds M and then its pseudo-inverse, and row is overwritten by whichever step
 * reads or writes a file row. The block writers store Q followed by the inverse of M, the layout
 * that readMinqueInverse relies on.
 */
#include "engine_core/minque.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "engine_core/gpu_inverse.h"
#include "engine_core/gpu_probe.h"
#include "engine_core/numerics.h"
#include "engine_core/projection.h"
#include "engine_core/shared_work.h"
#include "engine_core/sum_width.h"

namespace marl {
namespace {

// Keeps the storage when the shape already fits, so a sample of the same size reuses it with its
// old contents, and callers must overwrite what they read. With rows below 1 the matrix is left as
// it was.
void ensureMatrix(FloatMatrix1& m, int rows, int cols) {
  if (rows < 1) return;
  if (m.rows() == rows && m.rowLo() == 1 && m[1].lo() == 1 && m[1].hi() == cols) return;
  m = floatMatrix(1, rows, 1, cols);
}

// The test for an empty vector catches one whose bounds happen to match although it holds no
// elements.
void ensureVector(FloatVector1& v, int lo, int hi) {
  if (v.lo() != lo || v.hi() != hi || (v.empty() && hi >= lo)) v = floatVector(lo, hi);
}

// z_l^T row over the sample's records; the incidence form counts each record once.
template <class Acc, bool Incidence>
Acc levelDot(const RandomDesign& design, int level, const FloatVector1& row) {
  // Acc is the accumulator type the policy picks; each operand is widened before the product, so
  // the multiplication is also done at that width.
  Acc sum = 0;
  const IntVector1& rec = design.records[level];
  const FloatVector1& coef = design.coefs[level];
  for (int k = 1; k <= design.recordCount[level]; ++k) {
    if constexpr (Incidence)
      sum += Acc(row[rec[k]]);
    else
      sum += Acc(row[rec[k]]) * Acc(coef[k]);
  }
  return sum;
}

// Reads rows.count() consecutive rows from the current file position, so the caller must seek to
// the row of rows.first beforehand. Each row is Q z_i, and its dot product with z_l gives z_l^T Q
// z_i; the squares of these sum to the trace.
template <class Acc, bool Incidence>
float factorFactor(MinqueSample& s, ScratchFile& file, LevelRange rows, LevelRange levels) {
  Acc total = 0;
  for (int i = 0; i < rows.count(); ++i) {
    file.readRow(s.row, s.n());
    for (int l = levels.first; l <= levels.last; ++l) {
      const Acc p = levelDot<Acc, Incidence>(s.design, l, s.row);
      total += p * p;
    }
  }
  return static_cast<float>(total);
}

// The variance-only builders set no row for a covariance, so a sample that carries one is stopped
// instead of getting a matrix with unset entries.
void requireNoCovariances(const MinqueSample& s) {
  if (!s.covariances.empty())
    throw std::logic_error("the variance-only MINQUE matrix was asked for covariance components");
}

// The entries of M, from the UQRows of a sample's file or from its level
// space; the builders are written once over both.
class MinqueTraces {
 public:
  virtual ~MinqueTraces() = default;
  virtual float factorFactor(LevelRange rows, LevelRange levels) = 0;
  virtual float factorError(LevelRange rows) = 0;
  virtual float covTrace(LevelRange p, LevelRange a, LevelRange b, LevelRange r) = 0;
  virtual float covError(LevelRange a, LevelRange b) = 0;
  virtual float errorError() = 0;
};

// Holds references only, so the sample, the file and the slot must outlive it. The single-range
// traces read rows in sequence and need the seek made here; the covariance traces seek for
// themselves.
class FileTraces : public MinqueTraces {
 public:
  FileTraces(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) : s_(s), rows_(rows), slot_(slot) {}
  float factorFactor(LevelRange rows, LevelRange levels) override {
    rows_.seek(uqRowByte(slot_, s_.n(), rows.first));
    return s_.policy.incidenceTraces ? factorFactorTraceIncidence(s_, rows_, rows, levels)
                                     : factorFactorTrace(s_, rows_, rows, levels);
  }
  float factorError(LevelRange rows) override {
    rows_.seek(uqRowByte(slot_, s_.n(), rows.first));
    return factorErrorTrace(s_, rows_, rows);
  }
  float covTrace(LevelRange p, LevelRange a, LevelRange b, LevelRange r) override {
    // The qualification is needed because the member of the same name hides the free function.
    return marl::covTrace(s_, rows_, slot_, p, a, b, r);
  }
  float covError(LevelRange a, LevelRange b) override { return covErrorTrace(s_, rows_, slot_, a, b); }
  float errorError() override { return errorErrorTrace(s_); }

 private:
  MinqueSample& s_;
  ScratchFile& rows_;
  const ScratchSlot& slot_;
};

// The level space sums in double, and each entry is narrowed to float once, when it is complete.
// The sample must have been prepared before any entry is asked for.
class LevelTraces : public MinqueTraces {
 public:
  explicit LevelTraces(LevelSample& level) : level_(level) {}
  float factorFactor(LevelRange rows, LevelRange levels) override {
    return static_cast<float>(level_.factorFactor(rows, levels));
  }
  float factorError(LevelRange rows) override { return static_cast<float>(level_.factorError(rows)); }
  float covTrace(LevelRange p, LevelRange a, LevelRange b, LevelRange r) override {
    return static_cast<float>(level_.covTrace(p, a, b, r));
  }
  float covError(LevelRange a, LevelRange b) override { return static_cast<float>(level_.covErrorTrace(a, b)); }
  float errorError() override { return static_cast<float>(level_.errorError()); }

 private:
  LevelSample& level_;
};

// M[j][k] for the variance components and the error, shared by the builders.
void fillVarianceEntries(MinqueSample& s, MinqueTraces& traces) {
  const RandomDesign& d = s.design;
  const int e = s.errorComponent();
  FloatMatrix1& m = s.minque;
  for (int j = 1; j <= d.randomTermCount; ++j) {
    const LevelRange rj = d.termRange(j);
    // M is symmetric, so each pair of terms is computed once, for k >= j, and stored in both
    // triangles.
    for (int k = j; k <= d.randomTermCount; ++k) m[k][j] = m[j][k] = traces.factorFactor(rj, d.termRange(k));
    m[e][j] = m[j][e] = traces.factorError(rj);
  }
  m[e][e] = traces.errorError();
}

// Components are ordered as the F variances and then the K covariances, with the error at index e.
// With F = 3, the second covariance has row and column 5.
void buildMatrix(MinqueSample& s, MinqueTraces& traces) {
  fillVarianceEntries(s, traces);
  const RandomDesign& d = s.design;
  const int F = d.randomTermCount;
  const int K = static_cast<int>(s.covariances.size());
  const int e = s.errorComponent();
  FloatMatrix1& m = s.minque;
  // Covariances are numbered from 1 here but stored from 0, hence the c - 1.
  auto termA = [&](int c) { return d.termRange(s.covariances[static_cast<size_t>(c - 1)].termA); };
  auto termB = [&](int c) { return d.termRange(s.covariances[static_cast<size_t>(c - 1)].termB); };
  for (int j = 1; j <= F; ++j) {
    const LevelRange rj = d.termRange(j);
    // A covariance stands for A B^T + B A^T. Against Z_j Z_j^T both halves give the same trace, so
    // one is computed and doubled.
    for (int c = 1; c <= K; ++c) m[F + c][j] = m[j][F + c] = 2.0f * traces.covTrace(rj, termA(c), termB(c), rj);
  }
  for (int c = 1; c <= K; ++c) {
    // Multiplying out two such sums gives four traces, equal in twos by transposition. The two
    // distinct ones pair A with A2 and B with B2, or B with A2 and A with B2, and each counts
    // twice.
    for (int c2 = c; c2 <= K; ++c2)
      m[F + c2][F + c] = m[F + c][F + c2] = 2.0f * traces.covTrace(termA(c), termA(c2), termB(c2), termB(c)) +
                                            2.0f * traces.covTrace(termB(c), termA(c2), termB(c2), termA(c));
    m[e][F + c] = m[F + c][e] = 2.0f * traces.covError(termA(c), termB(c));
  }
}

// Here a covariance gets no row of its own: it takes over the row and column of its termA. With F
// = 3 and a folded pair (1, 2), component 1 becomes the covariance of terms 1 and 2, while 2 and 3
// stay variances.
void buildSeedAgroMatrix(MinqueSample& s, MinqueTraces& traces) {
  requireNoCovariances(s);
  fillVarianceEntries(s, traces);
  const RandomDesign& d = s.design;
  const int F = d.randomTermCount;
  const int e = s.errorComponent();
  FloatMatrix1& m = s.minque;
  // Doubles the whole F x F block before any covariance entry is written, since those carry their
  // own factor 2. The error row and column are outside the loop and keep their scale.
  for (int j = 1; j <= F; ++j)
    for (int k = 1; k <= F; ++k) m[j][k] *= 2.0f;
  std::vector<const CovariancePair*> standIn(static_cast<std::size_t>(F) + 1, nullptr);
  for (const CovariancePair& p : s.folded.pairs) {
    if (p.termA < 1 || p.termA > F || p.termB < 1 || p.termB > F)
      throw std::logic_error("a folded covariance names a term the design does not have");
    // One slot per term: if two pairs name the same termA, the later one is kept.
    standIn[static_cast<std::size_t>(p.termA)] = &p;
  }
  for (int i = 1; i <= F; ++i) {
    const CovariancePair* pi = standIn[static_cast<std::size_t>(i)];
    if (!pi) continue;
    const LevelRange a = d.termRange(pi->termA);
    const LevelRange b = d.termRange(pi->termB);
    for (int j = 1; j <= F; ++j) {
      const CovariancePair* pj = standIn[static_cast<std::size_t>(j)];
      if (!pj) {
        const LevelRange rj = d.termRange(j);
        // Overwrites the doubled variance entry. When j carries no pair, its own turn in the outer
        // loop is skipped, so both triangles must be set here.
        m[i][j] = m[j][i] = 2.0f * traces.covTrace(rj, a, b, rj);
      } else if (j >= i) {
        const LevelRange a2 = d.termRange(pj->termA);
        const LevelRange b2 = d.termRange(pj->termB);
        m[i][j] = m[j][i] = 2.0f * traces.covTrace(a, a2, b2, b) + 2.0f * traces.covTrace(b, a2, b2, a);
      }
    }
    m[i][e] = m[e][i] = 2.0f * traces.covError(a, b);
  }
  // Done last so that nothing written above survives in these rows and columns, the error entry
  // included.
  for (const int c : s.folded.empty)
    for (int k = 1; k <= e; ++k) m[c][k] = m[k][c] = 0.0f;
}

// Var sets only the variance and error entries, so it refuses covariances first. None, or a value
// outside the enumeration, ends in the exception.
void buildWith(MinqueSample& s, MinqueTraces& traces) {
  switch (s.policy.builder) {
    case MinqueBuilder::SeedAgro: buildSeedAgroMatrix(s, traces); return;
    case MinqueBuilder::Matrix: buildMatrix(s, traces); return;
    case MinqueBuilder::Var:
      requireNoCovariances(s);
      fillVarianceEntries(s, traces);
      return;
    case MinqueBuilder::None: break;
  }
  throw std::logic_error("this program builds no MINQUE matrix");
}

// Every entry of M through the rounding probe (level_space.h), which leaves
// it as it is unless a test asks for the probe.
void applyRoundingProbe(MinqueSample& s) {
  const int d = s.components();
  // Probes one triangle and mirrors the result, which keeps M exactly symmetric.
  for (int i = 1; i <= d; ++i)
    for (int j = 1; j <= i; ++j) s.minque[i][j] = s.minque[j][i] = static_cast<float>(roundingProbe(s.minque[i][j]));
}

// M, "Mat Done!" where the program prints it, then M^- in place.
NumericStatus solveMinqueMatrix(MinqueSample& s, MinqueTraces& traces) {
  buildWith(s, traces);
  applyRoundingProbe(s);
  // The message comes after M is built and before its inversion, so it appears even if svdPinv
  // then fails. With a report it is appended to the console text; otherwise it goes straight to
  // stderr.
  if (s.policy.matDone) {
    if (s.report) {
      s.report->console += "Mat Done! \n";
    } else {
      std::fputs("Mat Done! \n", stderr);
      std::fflush(stderr);
    }
  }
  return svdPinv(s.minque, s.svdValues, s.svdVectors, s.components(), s.policy.svd, s.report);
}

NumericStatus solveMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  FileTraces traces(s, rows, slot);
  return solveMinqueMatrix(s, traces);
}

}  // namespace

// Sizes the arrays of the dense route. The row buffer starts at 0 because a scratch row has n + 1
// floats, with the records at 1..n.
void MinqueSample::allocate() {
  const int records = n();
  const int d = components();
  ensureMatrix(q, records, records);
  ensureMatrix(vx, records, fixed.a);
  ensureMatrix(w, fixed.a, fixed.a);
  ensureVector(row, 0, records);
  ensureMatrix(minque, d, d);
  ensureVector(svdValues, 1, d);
  ensureMatrix(svdVectors, d, d);
}

// Drops the level sample too, so the level writers below, which dereference it, need another
// prepareLevelMinque first. The row buffer is kept.
void MinqueSample::releaseWorkArrays() {
  level.reset();
  q = FloatMatrix1();
  minque = FloatMatrix1();
  vx = FloatMatrix1();
  w = FloatMatrix1();
  svdValues = FloatVector1();
  svdVectors = FloatMatrix1();
}

// Leaves Q in s.q, which first receives the inverse and is then projected in place. A device is
// used when at least one is counted, with the sample's own runtime asked in preference to the CUDA
// one; otherwise the inverse runs on the CPU.
NumericStatus prepareProjection(MinqueSample& s) {
  s.allocate();
  RandomDesign& d = s.design;
  const InverseDevice& device = s.device;
  if (tslGPUnum(device.runtime ? *device.runtime : cudaRuntimeQueries()) >= 1) {
#ifndef NDEBUG
    // The device calls below are not given the priors, so any value other than 1 would be ignored
    // without notice. The check exists in debug builds only.
    for (long c = d.priors.lo(); c <= d.priors.hi(); ++c)
      assert(d.priors[c] == 1.0f && "the device inverse takes no priors: set them all to 1 first");
#endif
    const FixedIncidence& x = s.fixed;
    if (s.policy.inverseAddsFixedLevels && device.ops)
      tslRegSupInv(*device.ops, d.recordCount, d.records, x.recordCount, x.records, s.q, d.n, d.L, x.a);
    else if (s.policy.inverseAddsFixedLevels)
      tslRegSupInv(d.recordCount, d.records, x.recordCount, x.records, s.q, d.n, d.L, x.a);
    else if (device.ops)
      tslSupInv(*device.ops, d.recordCount, d.records, d.coefs, s.q, d.n, d.L);
    else
      tslSupInv(d.recordCount, d.records, d.coefs, s.q, d.n, d.L);
  } else if (s.policy.inverseAddsFixedLevels) {
    trialInverseCPU(d, s.fixed, s.q, s.policy, s.threads);
  } else {
    shermanInverseCPU(d, s.q, s.policy, s.threads);
  }
  // Has to come before the projection, so that Q, vx and w all derive from the same halved
  // inverse.
  if (s.policy.halvesInverse)
    for (int i = 1; i <= d.n; ++i)
      for (int j = 1; j <= d.n; ++j) s.q[i][j] *= 0.5f;
  return getQProjection(s.q, d.n, s.fixed, s.vx, s.w, s.policy, s.report);
}

void writeUQRows(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  const RandomDesign& d = s.design;
  const int n = d.n;
  // (Q z_l)[j] = sum_k Q[j][rec_k] coef_k, Q symmetric: formed row of Q by row
  // of Q for every level, then written level by level.
  std::vector<float> qz(static_cast<std::size_t>(d.L) * static_cast<std::size_t>(n));
  withSumWidth(s.policy.sums.uqRows, [&]<class Acc>() {
    for (int j = 1; j <= n; ++j) {
      const FloatVector1& q = s.q[j];
      for (int l = 1; l <= d.L; ++l) {
        Acc sum = 0;
        for (int k = 1; k <= d.recordCount[l]; ++k) sum += Acc(q[d.records[l][k]]) * Acc(d.coefs[l][k]);
        qz[(static_cast<std::size_t>(l) - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j) - 1] =
            static_cast<float>(sum);
      }
    }
  });
  rows.seek(slot.rowByte);
  for (int l = 1; l <= d.L; ++l) {
    const float* values = &qz[(static_cast<std::size_t>(l) - 1) * static_cast<std::size_t>(n)];
    for (int j = 1; j <= n; ++j) s.row[j] = values[j - 1];
    rows.writeRow(s.row, n);
  }
}

// Leaves M itself in s.minque, not inverted. The UQ rows must already be in the slot.
void getMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  FileTraces traces(s, rows, slot);
  buildMatrix(s, traces);
}

void getMinqueMatrixVar(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  requireNoCovariances(s);
  FileTraces traces(s, rows, slot);
  fillVarianceEntries(s, traces);
}

void getSeedAgroMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  FileTraces traces(s, rows, slot);
  buildSeedAgroMatrix(s, traces);
}

void buildMinqueMatrix(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  FileTraces traces(s, rows, slot);
  buildWith(s, traces);
}

// The blocks file is touched only after every step has succeeded, whereas the rows file may
// already hold this sample's rows when the inversion fails. Unlike prepareMinque, the priors are
// used as they stand.
NumericStatus prepareMinqueSample(MinqueSample& s, ScratchFile& rows, ScratchFile& blocks, const ScratchSlot& slot) {
  if (const NumericStatus status = prepareProjection(s); status != NumericStatus::Ok) return status;
  writeUQRows(s, rows, slot);
  if (const NumericStatus status = solveMinqueMatrix(s, rows, slot); status != NumericStatus::Ok) return status;
  const int n = s.n();
  const int d = s.components();
  blocks.seek(slot.blockByte);
  for (int i = 1; i <= n; ++i) blocks.writeRow(s.q[i], n);
  for (int i = 1; i <= d; ++i) blocks.writeRow(s.minque[i], d);
  return NumericStatus::Ok;
}

NumericStatus prepareMinque(MinqueSample& s, ScratchFile& rows) {
  // Must precede the projection, which reads the priors.
  if (s.policy.resetPriors) s.design.priors.fill(1.0f);
  if (const NumericStatus status = prepareProjection(s); status != NumericStatus::Ok) return status;
  const ScratchSlot start;
  writeUQRows(s, rows, start);
  return solveMinqueMatrix(s, rows, start);
}

// Forms no Q and writes no file; writeLevelUQRows and writeLevelSampleBlock do that afterwards if
// the rows are wanted. Only the arrays of M and its decomposition are sized, so no n x n storage
// is needed.
NumericStatus prepareLevelMinque(MinqueSample& s, const LevelBase* base, const LevelSampleChange& change) {
  if (s.policy.resetPriors) s.design.priors.fill(1.0f);
  const int d = s.components();
  ensureMatrix(s.minque, d, d);
  ensureVector(s.svdValues, 1, d);
  ensureMatrix(s.svdVectors, d, d);
  // An existing LevelSample is reused, so its work storage carries over from one sample to the
  // next.
  if (!s.level) s.level = std::make_unique<LevelSample>();
  // Set before prepare, which already asks for its threads at each step.
  s.level->shareCores(s.coreShare);
  if (const NumericStatus status = s.level->prepare(s.design, s.fixed, s.policy, base, change, s.report, s.threads);
      status != NumericStatus::Ok)
    return status;
  LevelTraces traces(*s.level);
  return solveMinqueMatrix(s, traces);
}

namespace {

// Rows `count` at a time, computed on the sample's threads and written in order.
template <class FillRow>
void writeRowsInOrder(ScratchFile& file, int rows, int n, int threads, const FillRow& fill) {
  constexpr int kChunk = 64;
  const std::size_t width = static_cast<std::size_t>(n) + 1;
  // Two chunks of rows: one is filled while the one before it is written
  // (by the first item, so that one thread writes the rows in order).
  std::vector<float> buffers[2];
  for (std::vector<float>& buffer : buffers) buffer.resize(static_cast<std::size_t>(kChunk) * width);
  const int chunks = (rows + kChunk - 1) / kChunk;
  const auto rowsOf = [&](int chunk) { return std::min(kChunk, rows - chunk * kChunk); };
  // Runs one turn past the last chunk to write what that chunk filled. For 150 rows there are 3
  // chunks of 64, 64 and 22 rows and four turns: the first only fills and the last only writes.
  for (int chunk = 0; chunk <= chunks; ++chunk) {
    const int filled = chunk < chunks ? rowsOf(chunk) : 0;
    const int written = chunk > 0 ? rowsOf(chunk - 1) : 0;
    float* filling = buffers[chunk % 2].data();
    const float* writing = buffers[(chunk + 1) % 2].data();
    const int writer = written > 0 ? 1 : 0;
    // When there is a chunk to write, it is item 0 and the rows to fill shift up by one. In turn
    // 1, item 1 therefore fills row 65. Items can run at the same time, so fill must not change
    // shared state.
    forEachItem(filled + writer, threads, [&](int k) {
      if (k < writer) {
        file.writeFloats(writing, static_cast<std::size_t>(written) * width);
        return;
      }
      float* row = filling + static_cast<std::size_t>(k - writer) * width;
      // Element 0 is the unused slot of a 1-based row; it is set so that the file holds a defined
      // value there.
      row[0] = 0.0f;
      fill(chunk * kChunk + (k - writer) + 1, row + 1);
    });
  }
}

}  // namespace

void writeLevelUQRows(MinqueSample& s, ScratchFile& rows, const ScratchSlot& slot) {
  LevelSample& level = *s.level;
  // Forms S before the threads start, because uqRow reads it and several rows are computed at
  // once.
  level.materialize();
  rows.seek(slot.rowByte);
  writeRowsInOrder(rows, level.levels(), level.n(), s.threadsNow(), [&](int l, float* out) { level.uqRow(l, out); });
}

// Writes the same layout as prepareMinqueSample: n rows of Q, then d rows of s.minque, which must
// already hold the pseudo-inverse.
void writeLevelSampleBlock(MinqueSample& s, ScratchFile& blocks, const ScratchSlot& slot) {
  LevelSample& level = *s.level;
  level.materialize();
  const int n = level.n();
  const int d = s.components();
  blocks.seek(slot.blockByte);
  writeRowsInOrder(blocks, n, n, s.threadsNow(), [&](int i, float* out) { level.qRow(i, out); });
  for (int i = 1; i <= d; ++i) blocks.writeRow(s.minque[i], d);
}

void readMinqueInverse(ScratchFile& blocks, const ScratchSlot& slot, int n, int d, FloatMatrix1& g) {
  // Skips the n rows of Q. The count is widened to 64 bits first: at n = 40000 the rows take
  // 6,400,160,000 bytes, beyond 32 bits.
  blocks.seek(slot.blockByte + static_cast<std::uint64_t>(n) * uqRowBytes(n));
  FloatVector1 row = floatVector(0, d);
  for (int i = 1; i <= d; ++i) {
    blocks.readRow(row, d);
    for (int j = 1; j <= d; ++j) g[i][j] = row[j];
  }
}

// Sums the squares of the rows Q z_i from the current file position on; like factorFactor it
// relies on the caller's seek.
float factorErrorTrace(MinqueSample& s, ScratchFile& file, LevelRange rows) {
  return withSumWidth(s.policy.sums.factorErrorTraces, [&]<class Acc>() {
    Acc total = 0;
    for (int i = 0; i < rows.count(); ++i) {
      file.readRow(s.row, s.n());
      for (int j = 1; j <= s.n(); ++j) total += Acc(s.row[j]) * Acc(s.row[j]);
    }
    return static_cast<float>(total);
  });
}

float factorFactorTrace(MinqueSample& s, ScratchFile& file, LevelRange rows, LevelRange levels) {
  return withSumWidth(s.policy.sums.factorTraces,
                      [&]<class Acc>() { return factorFactor<Acc, false>(s, file, rows, levels); });
}

float factorFactorTraceIncidence(MinqueSample& s, ScratchFile& file, LevelRange rows, LevelRange levels) {
  return withSumWidth(s.policy.sums.factorTraces,
                      [&]<class Acc>() { return factorFactor<Acc, true>(s, file, rows, levels); });
}

float covErrorTrace(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b) {
  const int n = s.n();
  // A second buffer is needed because s.row still holds the A row while the B row is read.
  FloatVector1 rowB = floatVector(0, n);
  return withSumWidth(s.policy.sums.covTraces, [&]<class Acc>() {
    Acc total = 0;
    for (int i = 0; a.first + i <= a.last && b.first + i <= b.last; ++i) {
      file.seek(uqRowByte(slot, n, a.first + i));
      file.readRow(s.row, n);
      file.seek(uqRowByte(slot, n, b.first + i));
      file.readRow(rowB, n);
      for (int j = 1; j <= n; ++j) total += Acc(s.row[j]) * Acc(rowB[j]);
    }
    return static_cast<float>(total);
  });
}

// Two passes over the file: the first stores every z_p^T Q z_a, the second multiplies each by the
// matching z_r^T Q z_b. Coefficients are applied here even when the policy asks for incidence
// traces. If either pairing is empty, the result is 0.
float covTrace(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange p, LevelRange a,
               LevelRange b, LevelRange r) {
  const int n = s.n();
  // Levels pair by position, each pair of ranges up to the shorter one.
  const int pairsAB = std::min(a.count(), b.count());
  const int pairsPR = std::min(p.count(), r.count());
  return withSumWidth(s.policy.sums.covTraces, [&]<class Acc>() {
    // Kept in the accumulator type so that the first factor is not rounded to float between the
    // passes. With pairsAB = 3, position 2 and i = 1 are at 7.
    std::vector<Acc> t(static_cast<size_t>(pairsAB) * static_cast<size_t>(pairsPR));  // t[pos_r * pairsAB + i]
    for (int i = 0; i < pairsAB; ++i) {
      file.seek(uqRowByte(slot, n, a.first + i));
      file.readRow(s.row, n);
      for (int pos = 0; pos < pairsPR; ++pos)
        t[static_cast<size_t>(pos) * pairsAB + i] = levelDot<Acc, false>(s.design, p.first + pos, s.row);
    }
    Acc total = 0;
    for (int i = 0; i < pairsAB; ++i) {
      file.seek(uqRowByte(slot, n, b.first + i));
      file.readRow(s.row, n);
      for (int pos = 0; pos < pairsPR; ++pos)
        total += t[static_cast<size_t>(pos) * pairsAB + i] * levelDot<Acc, false>(s.design, r.first + pos, s.row);
    }
    return static_cast<float>(total);
  });
}

// Q is symmetric, so tr(Q Q) is the sum of its squared entries, and the lower triangle suffices.
// For rows (1, 2) and (2, 3) this gives 2 * 4 + (1 + 9) = 18.
float errorErrorTrace(const MinqueSample& s) {
  return withSumWidth(s.policy.sums.errorErrorTraces, [&]<class Acc>() {
    Acc offDiagonal = 0;
    Acc diagonal = 0;
    for (int i = 1; i <= s.n(); ++i) {
      for (int j = 1; j < i; ++j) offDiagonal += Acc(s.q[i][j]) * Acc(s.q[i][j]);
      diagonal += Acc(s.q[i][i]) * Acc(s.q[i][i]);
    }
    return static_cast<float>(Acc(2) * offDiagonal + diagonal);
  });
}

}  // namespace marl
