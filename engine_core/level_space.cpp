/*
 * Computes MINQUE traces and projections for a mixed model through matrices sized by the number of
 * random levels instead of the number of records. A LevelBase inverts the level matrix of the full
 * data once; LevelSample::prepare then either updates that inverse for the records a sample leaves
 * out or factors the sample's own matrix, corrects it for the fixed effects and sums the traces.
 * The trace, projection and row methods read what prepare left behind, so it has to succeed first.
 * LevelVarianceSolve applies the inverse of a variance matrix that may also hold covariances
 * between terms. chooseMinquePath and levelThreads decide beforehand whether this route pays and
 * how many threads it may use.
 */
#include "engine_core/level_space.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "engine_core/numerics.h"
#include "engine_core/ordered_work.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"
#include "engine_core/shared_work.h"

namespace marl {
namespace {

// Column-major offset with 0-based row i and column j: at(2, 3, 10) is 3 * 10 + 2 = 32. The casts
// come before the product because j * ld can pass the range of int, as 50000 * 50000 does.
std::size_t at(int i, int j, int ld) {
  return static_cast<std::size_t>(j) * static_cast<std::size_t>(ld) + static_cast<std::size_t>(i);
}

// Rows of a level-order design grouped record by record (levels ascending).
void fillRandomRows(const RandomDesign& d, RecordRows& rows) {
  // A counting sort in two passes: count the entries of each record, turn the counts into offsets,
  // then drop each entry into its slot. Records and levels are 1-based in the design; the rows
  // store 0-based levels.
  rows.n = d.n;
  rows.levels = d.L;
  std::vector<std::size_t> count(static_cast<std::size_t>(d.n) + 1, 0);
  for (int l = 1; l <= d.L; ++l)
    for (int k = 1; k <= d.recordCount[l]; ++k) ++count[static_cast<std::size_t>(d.records[l][k])];
  // start has n + 1 entries, so record j owns [start[j], start[j + 1]) and an empty record gets an
  // empty span. Counts of 2, 0 and 1 give start = 0, 2, 2, 3.
  rows.start.assign(static_cast<std::size_t>(d.n) + 1, 0);
  for (int j = 1; j <= d.n; ++j) rows.start[static_cast<std::size_t>(j)] = rows.start[static_cast<std::size_t>(j - 1)] + count[static_cast<std::size_t>(j)];
  rows.level.assign(rows.start.back(), 0);
  rows.coef.assign(rows.start.back(), 0.0);
  // One write cursor per record, beginning at its offset; the closing total in start is left out.
  // Walking the levels upwards is what leaves the levels ascending within a record.
  std::vector<std::size_t> next(rows.start.begin(), rows.start.end() - 1);
  for (int l = 1; l <= d.L; ++l)
    for (int k = 1; k <= d.recordCount[l]; ++k) {
      std::size_t& slot = next[static_cast<std::size_t>(d.records[l][k] - 1)];
      rows.level[slot] = l - 1;
      rows.coef[slot] = d.coefs[l][k];
      ++slot;
    }
}

// Inverts the level-to-records incidence into record-to-levels. A record may carry no fixed level,
// one or several, and each entry counts as a coefficient of 1 in the products formed later.
void fillFixedRows(const FixedIncidence& x, FixedForm form, int n, RecordRows& rows) {
  rows.fixedLevels = x.a;
  std::vector<std::vector<int>> ofRecord(static_cast<std::size_t>(n));
  int next = 1;
  for (int f = 1; f <= x.a; ++f)
    for (int k = 1; k <= x.recordCount[f]; ++k) {
      // Outside the List form the records are taken as numbered consecutively through the levels,
      // so counts of 2 and 3 give level 1 the records 1 and 2 and level 2 the records 3 to 5. The
      // counter runs on across levels and must not restart for each one.
      const int r = form == FixedForm::List ? x.records[f][k] : next++;
      // Entries outside 1..n are ignored, which keeps the index into ofRecord within bounds.
      if (r >= 1 && r <= n) ofRecord[static_cast<std::size_t>(r - 1)].push_back(f - 1);
    }
  rows.fixedStart.assign(static_cast<std::size_t>(n) + 1, 0);
  rows.fixed.clear();
  for (int j = 0; j < n; ++j) {
    rows.fixed.insert(rows.fixed.end(), ofRecord[static_cast<std::size_t>(j)].begin(), ofRecord[static_cast<std::size_t>(j)].end());
    rows.fixedStart[static_cast<std::size_t>(j) + 1] = rows.fixed.size();
  }
}

// C = D~^-1 + Z^T Z on the lower triangle.
void buildLevelMatrix(const RecordRows& rows, const LevelPriors& priors, SquareMatrix& c, int threads) {
  // Each record adds the products of its own coefficients, so the cost follows the squared number
  // of levels per record and not n * L. Taking the max and min of the two levels puts every
  // product on the lower triangle, the part the Cholesky factorisation works from.
  const int L = rows.levels;
  c = SquareMatrix(L);
  c.zero(threads);
  for (int l = 0; l < L; ++l) c.at(l, l) = 1.0 / priors.level[static_cast<std::size_t>(l)];
  for (int j = 0; j < rows.n; ++j)
    for (std::size_t p = rows.start[static_cast<std::size_t>(j)]; p < rows.start[static_cast<std::size_t>(j) + 1]; ++p)
      for (std::size_t q = rows.start[static_cast<std::size_t>(j)]; q <= p; ++q)
        c.at(std::max(rows.level[p], rows.level[q]), std::min(rows.level[p], rows.level[q])) += rows.coef[p] * rows.coef[q];
}

}  // namespace

// Without a fixed incidence fixedStart is still filled with n + 1 zeros, so loops over a record's
// fixed levels find an empty span and need no special case.
RecordRows RecordRows::of(const RandomDesign& design, const FixedIncidence* fixed, FixedForm form) {
  RecordRows rows;
  fillRandomRows(design, rows);
  if (fixed)
    fillFixedRows(*fixed, form, design.n, rows);
  else
    rows.fixedStart.assign(static_cast<std::size_t>(design.n) + 1, 0);
  return rows;
}

// Precondition of the level route: levelPriors divides by the error prior and buildLevelMatrix
// takes the reciprocal of each level's ratio. The comparisons are written as !(x > limit) so that
// a NaN is refused as well, and the finite checks refuse infinity.
bool levelPriorsUsable(const RandomDesign& design, const NumericPolicy& policy) {
  if (!(design.errorPrior() > 0.0f) || !std::isfinite(design.errorPrior())) return false;
  for (int t = 1; t <= design.randomTermCount; ++t) {
    const float prior = design.priors[t];
    if (!(static_cast<double>(prior) > policy.inverseSkipThreshold) || !std::isfinite(prior)) return false;
  }
  return true;
}

LevelPriors levelPriors(const RandomDesign& design, const NumericPolicy& policy) {
  LevelPriors p;
  // A halved V^-1 is the inverse of 2 V.
  p.error = static_cast<double>(design.errorPrior()) * (policy.halvesInverse ? 2.0 : 1.0);
  const double ratio = policy.halvesInverse ? 2.0 : 1.0;
  p.level.assign(static_cast<std::size_t>(design.L), 1.0);
  for (int t = 1; t <= design.randomTermCount; ++t) {
    const LevelRange range = design.termRange(t);
    for (int l = range.first; l <= range.last; ++l)
      p.level[static_cast<std::size_t>(l - 1)] = static_cast<double>(design.priors[t]) * ratio / p.error;
  }
  return p;
}

// Prepares what every sample of the same full data can start from: C^-1 and E = C^-1 Z^T X. It
// returns false when C is not numerically positive definite, and the base must not be used then,
// since e_ has not been computed.
bool LevelBase::build(const RandomDesign& full, const FixedIncidence& fixed, const NumericPolicy& policy, int threads) {
  rows_ = RecordRows::of(full, &fixed, policy.fixedForm);
  const LevelPriors priors = levelPriors(full, policy);
  const int L = full.L, a = rows_.fixedLevels;
  {
    // The inner block frees c as soon as the inverse is formed, so the two L x L matrices do not
    // both stay in memory during the products below.
    SquareMatrix c;
    buildLevelMatrix(rows_, priors, c, threads);
    if (!choleskyLower(c.a.data(), L, std::max(L, 1), threads)) return false;
    inverse_ = SquareMatrix(L);
    inverseFromCholesky(c.a.data(), std::max(L, 1), L, inverse_.a.data(), std::max(L, 1), threads);
  }
  std::vector<double> zx(static_cast<std::size_t>(L) * static_cast<std::size_t>(a), 0.0);
  for (int j = 0; j < rows_.n; ++j)
    for (std::size_t f = rows_.fixedStart[static_cast<std::size_t>(j)]; f < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++f)
      for (std::size_t p = rows_.start[static_cast<std::size_t>(j)]; p < rows_.start[static_cast<std::size_t>(j) + 1]; ++p)
        zx[at(rows_.level[p], rows_.fixed[f], L)] += rows_.coef[p];
  e_.assign(zx.size(), 0.0);
  multiplyByRowBlocks(inverse_.a.data(), std::max(L, 1), L, L, zx.data(), std::max(L, 1), a, 0.0, e_.data(), std::max(L, 1),
                      threads);
  return true;
}

// Estimate in bytes for one prepared sample, computed in size_t so large products do not overflow
// int. With 100 levels, 10 records left out and 5 fixed levels it is 2000 + 100 + 1000 = 3100
// doubles, or 24800 bytes; holding S adds 10000 doubles.
std::size_t LevelSample::bytes(int levels, int leftOut, int fixedLevels, bool materialized) {
  const std::size_t L = static_cast<std::size_t>(levels), m = static_cast<std::size_t>(leftOut);
  const std::size_t a = static_cast<std::size_t>(fixedLevels);
  // S, Y and the next sample's U, H, E and EW.
  return ((materialized ? L * L : 0) + 2 * L * m + m * m + 2 * L * a) * sizeof(double);
}

// Tells prepare() whether to form S at once for a sample derived from a base. Under the other
// builders such a sample stays in factored form until materialize() is called.
bool LevelSample::readsEntries(const NumericPolicy& policy) {
  return policy.builder == MinqueBuilder::Matrix || policy.builder == MinqueBuilder::SeedAgro;
}

namespace {

// n x n without clearing what a matrix of that size already holds (every
// element is written before it is read).
void resizeKeeping(SquareMatrix& m, int n) {
  if (m.n == n && m.a.size() == static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) return;
  m = SquareMatrix(n);
}

}  // namespace

// Builds Z^T X (L x a) and X^T X (a x a) from the records that carry fixed levels. In xx, entry
// (g, f) counts the records having both levels, so its diagonal holds the size of each level when
// no record lists a level twice.
void LevelSample::fixedCrossProducts(std::vector<double>& zx, std::vector<double>& xx) const {
  const int L = rows_.levels, a = rows_.fixedLevels;
  zx.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(a), 0.0);
  xx.assign(static_cast<std::size_t>(a) * static_cast<std::size_t>(a), 0.0);
  for (int j = 0; j < rows_.n; ++j)
    for (std::size_t f = rows_.fixedStart[static_cast<std::size_t>(j)]; f < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++f) {
      const int fixed = rows_.fixed[f];
      for (std::size_t g = rows_.fixedStart[static_cast<std::size_t>(j)]; g < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++g)
        xx[at(rows_.fixed[g], fixed, a)] += 1.0;
      for (std::size_t p = rows_.start[static_cast<std::size_t>(j)]; p < rows_.start[static_cast<std::size_t>(j) + 1]; ++p)
        zx[at(rows_.level[p], fixed, L)] += rows_.coef[p];
    }
}

// The route without a base: factors the sample's own C and leaves C^-1 in s_, not yet S. prepare()
// adds the fixed-effect part E (EW)^T to s_ afterwards, once pseudoInverse has formed EW.
bool LevelSample::inverseOfItsOwn(const std::vector<double>& zx) {
  SquareMatrix c;
  buildLevelMatrix(rows_, priors_, c, threads());
  const int L = c.n, a = rows_.fixedLevels;
  if (!choleskyLower(c.a.data(), L, std::max(L, 1), threads())) return false;
  resizeKeeping(s_, L);
  inverseFromCholesky(c.a.data(), std::max(L, 1), L, s_.a.data(), std::max(L, 1), threads());
  e_.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(a), 0.0);
  multiplyByRowBlocks(s_.a.data(), std::max(L, 1), L, L, zx.data(), std::max(L, 1), a, 0.0, e_.data(), std::max(L, 1), threads());
  return true;
}

// Removing records Z_m turns C into C - Z_m^T Z_m, whose inverse is C^-1 + U H^-1 U^T = C^-1 + Y
// Y^T. With one level, ratio 1 and three unit records C^-1 is 1/4; leaving one out gives U = 1/4,
// H = 3/4, Y^2 = 1/12, and 1/4 + 1/12 = 1/3 = 1 / (1 + 2). Only records may differ, so base and
// sample need the same prior ratios. False makes prepare() factor the sample itself.
bool LevelSample::inverseFromBase(const LevelBase& base, const LevelSampleChange& change, const std::vector<double>& zx) {
  const SquareMatrix& ci = base.inverse();
  const RecordRows& full = base.rows();
  const int Lb = ci.n;
  const int L = rows_.levels;
  const int a = rows_.fixedLevels;
  const int m = static_cast<int>(change.leftOut.size());
  // The columns of the base's E and of the sample's zx must stand for the same fixed levels. A
  // differing count means the base cannot be used, so the caller falls back to a factorisation.
  if (full.fixedLevels != a) return false;
  // An empty levelSource means the sample keeps all levels in their order. Otherwise it gives, for
  // each sample level, its 1-based number in the full data: {1, 3} becomes source {0, 2}, and full
  // level 2 has dropped out.
  const bool sameLevels = change.levelSource.empty();
  std::vector<int>& source = source_;
  source.assign(static_cast<std::size_t>(L), 0);
  for (int l = 0; l < L; ++l)
    source[static_cast<std::size_t>(l)] = sameLevels ? l : change.levelSource[static_cast<std::size_t>(l)] - 1;
  // U = C^-1 Z_m^T (Lb x m), H = I - Z_m U (m x m). Each column is cleared
  // by the thread that sums it.
  u_.resize(static_cast<std::size_t>(Lb) * static_cast<std::size_t>(m));
  forEachItem(m, threads(), [&](int c) {
    const std::size_t r = static_cast<std::size_t>(change.leftOut[static_cast<std::size_t>(c)] - 1);
    double* col = u_.data() + at(0, c, Lb);
    std::fill(col, col + Lb, 0.0);
    for (std::size_t p = full.start[r]; p < full.start[r + 1]; ++p) {
      const double* ciColumn = ci.column(full.level[p]);
      const double f = full.coef[p];
      for (int i = 0; i < Lb; ++i) col[i] += f * ciColumn[i];
    }
  });
  std::vector<double> h(static_cast<std::size_t>(m) * static_cast<std::size_t>(m), 0.0);
  // Fills just the lower triangle of H, one column per item, so no two threads write the same
  // element.
  forEachItem(m, threads(), [&](int c) {
    const double* col = u_.data() + at(0, c, Lb);
    for (int i = c; i < m; ++i) {
      const std::size_t r = static_cast<std::size_t>(change.leftOut[static_cast<std::size_t>(i)] - 1);
      double sum = 0.0;
      for (std::size_t p = full.start[r]; p < full.start[r + 1]; ++p) sum += full.coef[p] * col[full.level[p]];
      h[at(i, c, m)] = (i == c ? 1.0 : 0.0) - sum;
    }
  });
  // H stops being positive definite when the records left out take too much away for the update to
  // be computed. Nothing has been put into e_, y_ or leftOut_ yet, so the fallback starts
  // undisturbed.
  if (m > 0 && !choleskyLower(h.data(), m, m, threads())) return false;
  // C^-1 Z_s^T X_s = C^-1 Z^T X - U X_m on the full data's levels (the
  // levels a sample drops lose all their records with it).
  std::vector<double> e0(base.fixedProducts());
  {
    // Each fixed level's column takes its left-out records in their order.
    std::vector<std::vector<int>> records(static_cast<std::size_t>(a));
    // Grouping the left-out records by fixed level first lets each column of e0 be updated by a
    // single thread, with the subtractions in a fixed order.
    for (int c = 0; c < m; ++c) {
      const std::size_t r = static_cast<std::size_t>(change.leftOut[static_cast<std::size_t>(c)] - 1);
      for (std::size_t f = full.fixedStart[r]; f < full.fixedStart[r + 1]; ++f)
        records[static_cast<std::size_t>(full.fixed[f])].push_back(c);
    }
    // This has to come before the triangular solve below, which overwrites u_ with Y; the
    // correction needs the original U.
    forEachItem(a, threads(), [&](int f) {
      double* target = e0.data() + at(0, f, Lb);
      for (const int c : records[static_cast<std::size_t>(f)]) {
        const double* col = u_.data() + at(0, c, Lb);
        for (int i = 0; i < Lb; ++i) target[i] -= col[i];
      }
    });
  }
  // Y = U H^-T; E = C_s^-1 Z_s^T X_s = that + Y (Y^T Z_s^T X_s), Z_s^T X_s
  // put on the full data's levels (zero on those the sample drops).
  solveRightLowerTransposed(h.data(), m, m, u_.data(), std::max(Lb, 1), Lb, threads());
  // t = Y^T (Z_s^T X_s), a small m x a matrix. Going through it avoids ever forming the L x L
  // product Y Y^T here.
  std::vector<double> t(static_cast<std::size_t>(m) * static_cast<std::size_t>(a), 0.0);
  {
    std::vector<double> spread;
    const double* onFull = zx.data();
    // Y still has one row per full level at this point, so the sample's zx has to be spread over
    // those rows. With source {0, 2} the rows 0 and 2 are filled and row 1 stays zero. When the
    // levels agree zx is used as it is, without a copy.
    if (!sameLevels) {
      spread.assign(static_cast<std::size_t>(Lb) * static_cast<std::size_t>(a), 0.0);
      for (int f = 0; f < a; ++f)
        for (int l = 0; l < L; ++l) spread[at(source[static_cast<std::size_t>(l)], f, Lb)] = zx[at(l, f, L)];
      onFull = spread.data();
    }
    multiplyTransposedLeft(u_.data(), std::max(Lb, 1), Lb, m, onFull, std::max(Lb, 1), a, t.data(), std::max(m, 1),
                           threads());
  }
  // With no record left out Y has no columns and e0 is already the sample's E.
  if (m > 0)
    multiplyByRowBlocks(u_.data(), std::max(Lb, 1), Lb, m, t.data(), m, a, 1.0, e0.data(), std::max(Lb, 1), threads());
  leftOut_ = m;
  if (sameLevels) {
    // U is Y already: it becomes y_, and y_'s array is kept for the next
    // sample's U.
    e_ = std::move(e0);
    std::swap(y_, u_);
    return true;
  }
  // Rows of dropped levels are discarded. Such a level has no records left in the sample, so in
  // C_s it is coupled to no other level, and selecting the kept rows and columns of the inverse
  // gives the inverse for the kept levels.
  e_.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(a), 0.0);
  for (int f = 0; f < a; ++f)
    for (int l = 0; l < L; ++l) e_[at(l, f, L)] = e0[at(source[static_cast<std::size_t>(l)], f, Lb)];
  // Y on the sample's levels.
  y_.resize(static_cast<std::size_t>(L) * static_cast<std::size_t>(m));
  forEachItem(m, threads(), [&](int c) {
    const double* from = u_.data() + at(0, c, Lb);
    double* to = y_.data() + at(0, c, L);
    for (int l = 0; l < L; ++l) to[l] = from[source[static_cast<std::size_t>(l)]];
  });
  return true;
}

// Forms W, the pseudo-inverse of A, together with EW and the number of kept directions. It needs
// e_ from one of the two inverse routes. A status other than Ok comes straight from svdPinv and
// leaves ew_ and w_ at zero.
NumericStatus LevelSample::pseudoInverse(const std::vector<double>& zx, const std::vector<double>& xx,
                                         const NumericPolicy& policy, NumericReport* report) {
  const int L = rows_.levels;
  const int a = rows_.fixedLevels;
  a_ = a;
  ew_.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(a), 0.0);
  w_.assign(static_cast<std::size_t>(a) * static_cast<std::size_t>(a), 0.0);
  kept_ = 0;
  // Without fixed levels the correction is empty: kept_ stays 0, and S is just the inverse of the
  // level matrix.
  if (a == 0) return NumericStatus::Ok;
  // A = X^T X - (Z^T X)^T E, symmetric; its pseudo-inverse by the program's
  // rule in single precision decides which directions are kept (and prints
  // what it drops, as the dense path does); W is then formed in double from
  // the same number of leading eigenvalues.
  std::vector<double> A(xx), product(xx.size());
  multiplyTransposedLeft(zx.data(), std::max(L, 1), L, a, e_.data(), std::max(L, 1), a, product.data(), a, threads());
  for (std::size_t k = 0; k < A.size(); ++k) A[k] -= product[k];
  // A is symmetric in theory, but the subtracted product carries rounding errors that differ
  // between the two triangles. Averaging them gives the eigen decomposition an exactly symmetric
  // matrix.
  for (int f = 0; f < a; ++f)
    for (int g = 0; g < f; ++g) A[at(g, f, a)] = A[at(f, g, a)] = 0.5 * (A[at(g, f, a)] + A[at(f, g, a)]);
  // Dividing by the error prior turns A into X^T V^-1 X, the scale on which the dropping rule in
  // policy.svd has to be applied. W itself is built from the undivided A.
  FloatMatrix1 single = floatMatrix(1, a, 1, a);
  for (int f = 0; f < a; ++f)
    for (int g = 0; g < a; ++g) single[f + 1][g + 1] = static_cast<float>(A[at(f, g, a)] / priors_.error);
  FloatVector1 values = floatVector(1, a);
  FloatMatrix1 vectors = floatMatrix(1, a, 1, a);
  if (const NumericStatus status = svdPinv(single, values, vectors, a, policy.svd, report); status != NumericStatus::Ok)
    return status;
  // After svdPinv a dropped direction shows as a zero value, so counting the nonzero ones gives
  // the rank to keep.
  int keep = 0;
  for (int k = 1; k <= a; ++k) keep += values[k] != 0.0f;
  std::vector<double> lambda, v;
  if (!symmetricEigen(A, a, lambda, v)) throw std::runtime_error("the eigen decomposition of X^T V^-1 X failed");
  // Eigenvalues are taken from the end of lambda, where the largest stand: with a = 5 and keep = 3
  // the indices are 4, 3 and 2. The loop stops early at a value that is not positive, since
  // dividing by it would spoil W, so kept_ can be smaller than keep. errorError() later subtracts
  // kept_ as the rank of X.
  for (int k = a - 1; k >= a - keep && k >= 0; --k) {
    const double value = lambda[static_cast<std::size_t>(k)];
    if (!(value > 0.0)) break;
    ++kept_;
    for (int f = 0; f < a; ++f)
      for (int g = 0; g < a; ++g) w_[at(f, g, a)] += v[at(f, k, a)] * v[at(g, k, a)] / value;
  }
  multiplyByRowBlocks(e_.data(), std::max(L, 1), L, a, w_.data(), a, a, 0.0, ew_.data(), std::max(L, 1), threads());
  return NumericStatus::Ok;
}

// One pass over the finished S gives, for each level i, the sum of G~[i][j]^2 over each term, the
// diagonal of G~ and the diagonal of G~ D~ G~. Both triangles of S must be filled, because a whole
// column is read in place of a row.
void LevelSample::traceSums() {
  const int L = rows_.levels;
  termSums_.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(terms_), 0.0);
  gDiag_.assign(static_cast<std::size_t>(L), 0.0);
  gdg_.assign(static_cast<std::size_t>(L), 0.0);
  std::vector<double> inverse(static_cast<std::size_t>(L));
  for (int l = 0; l < L; ++l) inverse[static_cast<std::size_t>(l)] = 1.0 / priors_.level[static_cast<std::size_t>(l)];
  // The levels of each term, consecutive.
  std::vector<int> termEnd(static_cast<std::size_t>(terms_), 0);
  for (int l = 0; l < L; ++l) termEnd[static_cast<std::size_t>(termOf_[static_cast<std::size_t>(l)])] = l + 1;
  // A term without levels still has end 0 here and takes the end of the term before it, which
  // makes its span empty. Terms with 3, 0 and 2 levels give ends 3, 0, 5, which become 3, 3, 5.
  for (int t = 1; t < terms_; ++t)
    termEnd[static_cast<std::size_t>(t)] = std::max(termEnd[static_cast<std::size_t>(t)], termEnd[static_cast<std::size_t>(t - 1)]);
  const double* d = priors_.level.data();
  const double* inv = inverse.data();
  forEachItem(L, threads(), [&](int i) {
    // Row i of the symmetric G~ is its column i:
    // G~[i][j] = [i = j] / d_i - S[i][j] / (d_i d_j); the diagonal term is
    // put right after the off-diagonal form was summed over every j.
    const double* column = s_.column(i);
    const double di = inv[i];
    double* sums = termSums_.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(terms_);
    double dg = 0.0;
    for (int t = 0, j0 = 0; t < terms_; ++t) {
      const int j1 = termEnd[static_cast<std::size_t>(t)];
      double sum = 0.0, weighted = 0.0;
      for (int j = j0; j < j1; ++j) {
        const double g = column[j] * di * inv[j];
        sum += g * g;
        weighted += g * g * d[j];
      }
      sums[t] = sum;
      dg += weighted;
      j0 = j1;
    }
    // The loop squared S[i][i] / d_i^2 where the diagonal needs 1 / d_i minus that value. With d_i
    // = 1 and S[i][i] = 0.25 it added 0.0625, while the diagonal is 0.75 with square 0.5625, so
    // the sum is raised by 0.5. Keeping this outside leaves the inner loop free of a branch.
    const double off = column[i] * di * di;  // -G~[i][i] as summed
    const double diagonal = di - off;
    const int t = termOf_[static_cast<std::size_t>(i)];
    sums[t] += diagonal * diagonal - off * off;
    dg += (diagonal * diagonal - off * off) * d[i];
    gDiag_[static_cast<std::size_t>(i)] = diagonal;
    gdg_[static_cast<std::size_t>(i)] = dg;
  });
}

// The steps depend on each other: rows and priors, then the cross products, then C^-1 and E, then
// W, and the traces last. The sample keeps a pointer to a base it was derived from, so that base
// must outlive its use. A failed factorisation throws; a status from pseudoInverse is returned
// before any trace is summed.
NumericStatus LevelSample::prepare(const RandomDesign& design, const FixedIncidence& fixed, const NumericPolicy& policy,
                                   const LevelBase* base, const LevelSampleChange& change, NumericReport* report,
                                   int givenThreads) {
  threads_ = std::max(1, givenThreads);
  rows_ = RecordRows::of(design, &fixed, policy.fixedForm);
  priors_ = levelPriors(design, policy);
  terms_ = design.randomTermCount;
  // Maps each 0-based level to its 0-based term. The trace sums rely on the levels of a term being
  // consecutive, as termRange gives them.
  termOf_.assign(static_cast<std::size_t>(design.L), 0);
  for (int t = 1; t <= design.randomTermCount; ++t) {
    const LevelRange range = design.termRange(t);
    for (int l = range.first; l <= range.last; ++l) termOf_[static_cast<std::size_t>(l - 1)] = t - 1;
  }
  const int L = design.L;
  const int a = rows_.fixedLevels;
  std::vector<double> zx, xx;
  fixedCrossProducts(zx, xx);
  const int m = static_cast<int>(change.leftOut.size());
  // The downdate works about L^2 m + L m^2; a new factorisation L^3.
  const bool downdate = base && static_cast<double>(m) * static_cast<double>(L + m) < static_cast<double>(L) * static_cast<double>(L);
  // Cleared first so that a reused object does not take its old base or an S formed for an earlier
  // sample as current. They are set again once the new parts are complete.
  base_ = nullptr;
  formed_ = false;
  const bool fromBase = downdate && inverseFromBase(*base, change, zx);
  if (!fromBase && !inverseOfItsOwn(zx)) throw std::runtime_error("the level matrix of a sample is not positive definite");
  if (const NumericStatus status = pseudoInverse(zx, xx, policy, report); status != NumericStatus::Ok) return status;
  if (fromBase) {
    // S = C^-1 (on the sample's levels) + Y Y^T + E (EW)^T, kept in that form.
    base_ = base;
    sameLevels_ = change.levelSource.empty();
    // A program that reads S entry by entry forms it at once and sums its
    // traces from it; the others sum them tile by tile without forming it.
    if (readsEntries(policy)) {
      materialize();
      traceSums();
    } else {
      traceSumsByTiles();
    }
  } else {
    // Here s_ holds the sample's own C^-1, and the fixed-effect part is added to its lower
    // triangle in place. The mirror step must follow before traceSums reads whole columns.
    addProductsLower(s_.a.data(), L, std::max(L, 1), {{e_.data(), std::max(L, 1), ew_.data(), std::max(L, 1), a}}, threads());
    mirrorLower(s_.a.data(), L, std::max(L, 1), threads());
    formed_ = true;
    traceSums();
  }
  return NumericStatus::Ok;
}

// Forms S on demand from the base and the kept factors; once it is formed, further calls return at
// once. It reads base_, source_, y_, e_ and ew_, so none of them may have changed since prepare().
void LevelSample::materialize() {
  if (formed_) return;
  const int L = rows_.levels;
  resizeKeeping(s_, L);
  // C^-1 gathered, + Y Y^T, + E (EW)^T on the lower triangle in one pass
  // over the tiles, then mirrored: the same values as the tiles of the
  // traces.
  addProductsLower(s_.a.data(), L, std::max(L, 1),
                   {{y_.data(), std::max(L, 1), y_.data(), std::max(L, 1), leftOut_},
                    {e_.data(), std::max(L, 1), ew_.data(), std::max(L, 1), rows_.fixedLevels}},
                   threads(), base_->inverse().a.data(), std::max(base_->inverse().n, 1),
                   sameLevels_ ? nullptr : source_.data());
  mirrorLower(s_.a.data(), L, std::max(L, 1), threads());
  formed_ = true;
}

// Gives back the L x L storage of a sample that can be formed again from its factors. The summed
// traces are separate and stay valid.
void LevelSample::releaseMatrix() {
  if (!base_) return;  // S of its own is the sample's only form
  s_ = SquareMatrix();
  formed_ = false;
}

// For const readers that cannot form S themselves. The caller has to call materialize() first,
// otherwise a logic_error is thrown instead of stale or empty storage being read.
void LevelSample::requireMatrix() const {
  if (!formed_) throw std::logic_error("the level matrix S of a sample was read before it was formed");
}

void LevelSample::traceSumsByTiles() {
  const int L = rows_.levels, T = terms_;
  // Rounded up, so a last tile shorter than kTileSize covers the remaining levels; ib and jb below
  // are cut to fit.
  const int tiles = (L + kTileSize - 1) / kTileSize;
  const double* ci = base_->inverse().a.data();
  const int ldc = std::max(base_->inverse().n, 1);
  std::vector<double> inverse(static_cast<std::size_t>(L));
  for (int l = 0; l < L; ++l) inverse[static_cast<std::size_t>(l)] = 1.0 / priors_.level[static_cast<std::size_t>(l)];
  const double* inv = inverse.data();
  const double* d = priors_.level.data();
  // Per lower tile (I, J): sums of G~^2 by term (and weighted by d) of its
  // rows, and of its columns when I > J (the upper tile's rows); reduced
  // per row in tile order afterwards.
  struct Part {
    std::vector<double> rows, rowWeighted, columns, columnWeighted;
  };
  std::vector<std::pair<int, int>> list;
  for (int i = 0; i < tiles; ++i)
    for (int j = 0; j <= i; ++j) list.emplace_back(i, j);
  std::vector<Part> parts(list.size());
  gDiag_.assign(static_cast<std::size_t>(L), 0.0);
  forEachItem(static_cast<int>(list.size()), threads(), [&](int item) {
    const int I = list[static_cast<std::size_t>(item)].first, J = list[static_cast<std::size_t>(item)].second;
    const int i0 = I * kTileSize, ib = std::min(kTileSize, L - i0), j0 = J * kTileSize, jb = std::min(kTileSize, L - j0);
    // The tile of S as materialize() forms it: C^-1 gathered, + Y Y^T, + E (EW)^T, the diagonal tile mirrored.
    std::vector<double> tile(static_cast<std::size_t>(ib) * static_cast<std::size_t>(jb));
    // Starts the tile from the base's inverse. When the sample dropped levels, rows and columns
    // are both looked up through source_, as the kept ones need not be adjacent there.
    for (int c = 0; c < jb; ++c) {
      const int gc = sameLevels_ ? j0 + c : source_[static_cast<std::size_t>(j0 + c)];
      const double* column = ci + at(0, gc, ldc);
      for (int r = 0; r < ib; ++r)
        tile[at(r, c, ib)] = column[sameLevels_ ? i0 + r : source_[static_cast<std::size_t>(i0 + r)]];
    }
    multiplyTransposedInto(y_.data() + i0, L, y_.data() + j0, L, ib, jb, leftOut_, tile.data(), ib);
    multiplyTransposedInto(e_.data() + i0, L, ew_.data() + j0, L, ib, jb, rows_.fixedLevels, tile.data(), ib);
    if (I == J)
      for (int c = 0; c < jb; ++c)
        for (int r = 0; r < c; ++r) tile[at(r, c, ib)] = tile[at(c, r, ib)];
    Part& part = parts[static_cast<std::size_t>(item)];
    const auto g = [&](int r, int c) {
      const double value = tile[at(r, c, ib)] * inv[i0 + r] * inv[j0 + c];
      return (i0 + r == j0 + c ? inv[i0 + r] : 0.0) - value;
    };
    // For each of `lines` rows (or columns) of the tile, the sums of g^2 by
    // the term of the level along it, and of g^2 d.
    const auto lineSums = [&](int lines, int along, int alongStart, bool rows, std::vector<double>& sums,
                              std::vector<double>& weightedSums) {
      sums.assign(static_cast<std::size_t>(lines) * static_cast<std::size_t>(T), 0.0);
      weightedSums.assign(static_cast<std::size_t>(lines), 0.0);
      for (int x = 0; x < lines; ++x) {
        double weighted = 0.0;
        // Walks the levels in runs of one term and books each run once. The inner loop moves y on,
        // and a term that is split by a tile border is put together again in the reduction below.
        for (int y = 0; y < along;) {
          const int t = termOf_[static_cast<std::size_t>(alongStart + y)];
          double sum = 0.0;
          for (; y < along && termOf_[static_cast<std::size_t>(alongStart + y)] == t; ++y) {
            const double v = rows ? g(x, y) : g(y, x);
            sum += v * v;
            weighted += v * v * d[alongStart + y];
          }
          sums[static_cast<std::size_t>(x) * static_cast<std::size_t>(T) + static_cast<std::size_t>(t)] += sum;
        }
        weightedSums[static_cast<std::size_t>(x)] = weighted;
      }
    };
    lineSums(ib, jb, j0, true, part.rows, part.rowWeighted);
    // A diagonal tile already contains both halves of its block, so adding its columns too would
    // count them twice. It is also the one place where the diagonal of G~ is met, and each level
    // belongs to a single diagonal tile, so the threads write separate entries.
    if (I == J) {
      for (int r = 0; r < ib; ++r) gDiag_[static_cast<std::size_t>(i0 + r)] = g(r, r);
      return;
    }
    lineSums(jb, ib, i0, false, part.columns, part.columnWeighted);
  });
  // Row i of block B: its tiles (B, J) for J <= B as rows, then (I, B) for I > B as columns.
  termSums_.assign(static_cast<std::size_t>(L) * static_cast<std::size_t>(T), 0.0);
  gdg_.assign(static_cast<std::size_t>(L), 0.0);
  // Position of tile (i, j) in list, which was filled row by row through the lower triangle: (2,
  // 1) is at 2 * 3 / 2 + 1 = 4, after (0,0), (1,0), (1,1) and (2,0).
  const auto index = [](int i, int j) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(i + 1) / 2 + static_cast<std::size_t>(j); };
  // Parallel over blocks, so each thread writes the rows of its own block, and the parts of a row
  // are added in a fixed order for any number of threads. With three blocks, block 1 takes tiles
  // (1, 0) and (1, 1) as rows and (2, 1) as columns.
  forEachItem(tiles, threads(), [&](int B) {
    const int b0 = B * kTileSize, bb = std::min(kTileSize, L - b0);
    for (int r = 0; r < bb; ++r) {
      double* sums = termSums_.data() + static_cast<std::size_t>(b0 + r) * static_cast<std::size_t>(T);
      double& weighted = gdg_[static_cast<std::size_t>(b0 + r)];
      for (int J = 0; J <= B; ++J) {
        const Part& part = parts[index(B, J)];
        for (int t = 0; t < T; ++t) sums[t] += part.rows[static_cast<std::size_t>(r) * static_cast<std::size_t>(T) + static_cast<std::size_t>(t)];
        weighted += part.rowWeighted[static_cast<std::size_t>(r)];
      }
      for (int I = B + 1; I < tiles; ++I) {
        const Part& part = parts[index(I, B)];
        for (int t = 0; t < T; ++t) sums[t] += part.columns[static_cast<std::size_t>(r) * static_cast<std::size_t>(T) + static_cast<std::size_t>(t)];
        weighted += part.columnWeighted[static_cast<std::size_t>(r)];
      }
    }
  });
}

// Sum of G~[i][j]^2 over a block of 1-based level ranges. When the column range is exactly one
// term the stored sums answer it with one lookup per row; a partial range is summed entry by entry
// through gTilde.
double LevelSample::factorFactor(LevelRange rows, LevelRange levels) const {
  double total = 0.0;
  const int L = rows_.levels;
  const bool wholeTerm = levels.count() > 0 &&
                         [&] {
                           // The range is a whole term if both ends lie in the same term and the
                           // neighbours just outside do not. Levels are 1-based, so index first -
                           // 2 is the level before the range and index last the one after it; the
                           // bounds tests come first because at either edge there is no neighbour.
                           const int t = termOf_[static_cast<std::size_t>(levels.first - 1)];
                           int first = levels.first, last = levels.last;
                           if (termOf_[static_cast<std::size_t>(last - 1)] != t) return false;
                           if (first > 1 && termOf_[static_cast<std::size_t>(first - 2)] == t) return false;
                           if (last < L && termOf_[static_cast<std::size_t>(last)] == t) return false;
                           return true;
                         }();
  for (int i = rows.first; i <= rows.last; ++i) {
    if (wholeTerm) {
      total += termSums_[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(terms_) +
                         static_cast<std::size_t>(termOf_[static_cast<std::size_t>(levels.first - 1)])];
    } else {
      for (int j = levels.first; j <= levels.last; ++j) {
        const double g = gTilde(i - 1, j - 1);
        total += g * g;
      }
    }
  }
  return total / scale2();
}

// Uses the identity Q V Q = Q, which turns Z^T Q Q Z into G~ - G~ D~ G~ apart from the scale, so
// stored diagonals are enough. One level with ratio 1, two unit records and no fixed effect has G~
// = 2/3, giving 2/3 - 4/9 = 2/9 before scaling.
double LevelSample::factorError(LevelRange rows) const {
  double total = 0.0;
  for (int i = rows.first; i <= rows.last; ++i)
    total += gDiag_[static_cast<std::size_t>(i - 1)] - gdg_[static_cast<std::size_t>(i - 1)];
  return total / scale2();
}

// The trace of Q Q without any n x n matrix: n minus the rank of X, minus twice the trace of D~
// G~, plus the trace of D~ G~ D~ G~. One level with ratio 1, two unit records and no fixed effect
// gives 2 - 4/3 + 4/9 = 10/9 before scaling.
double LevelSample::errorError() const {
  double trace = 0.0, squares = 0.0;
  for (int i = 0; i < rows_.levels; ++i) {
    const double d = priors_.level[static_cast<std::size_t>(i)];
    trace += d * gDiag_[static_cast<std::size_t>(i)];
    squares += d * gdg_[static_cast<std::size_t>(i)];
  }
  return (static_cast<double>(rows_.n - kept_) - 2.0 * trace + squares) / scale2();
}

// Levels are paired by position, a with b and p with r, and levels beyond the shorter range of a
// pair are left out. Single entries of G~ are needed, so S is formed first, which is why this
// method is not const.
double LevelSample::covTrace(LevelRange p, LevelRange a, LevelRange b, LevelRange r) {
  materialize();
  const int pairsAB = std::min(a.count(), b.count());
  const int pairsPR = std::min(p.count(), r.count());
  double total = 0.0;
  for (int i = 0; i < pairsAB; ++i)
    for (int pos = 0; pos < pairsPR; ++pos)
      total += gTilde(p.first + pos - 1, a.first + i - 1) * gTilde(r.first + pos - 1, b.first + i - 1);
  return total / scale2();
}

// Like factorError, but for entry (x, y) of G~ - G~ D~ G~, with the levels of the two ranges
// paired by position. gdg_ holds just the diagonal, so the product is worked out anew at a cost of
// L per pair.
double LevelSample::covErrorTrace(LevelRange a, LevelRange b) {
  materialize();
  double total = 0.0;
  const int L = rows_.levels;
  for (int i = 0; a.first + i <= a.last && b.first + i <= b.last; ++i) {
    const int x = a.first + i - 1, y = b.first + i - 1;
    double gdg = 0.0;
    for (int j = 0; j < L; ++j) gdg += gTilde(x, j) * priors_.level[static_cast<std::size_t>(j)] * gTilde(j, y);
    total += gTilde(x, y) - gdg;
  }
  return total / scale2();
}

// Returns Q y per record and Z^T Q y per level for a 1-based y. It first gathers b = Z^T y and X^T
// y, applies S to b, solves for the fixed effects w, and takes both from the residual. It works
// whether or not S has been formed.
LevelProjection LevelSample::project(const FloatVector1& y) const {
  const int n = rows_.n, L = rows_.levels, a = a_;
  std::vector<double> b(static_cast<std::size_t>(L), 0.0), cx(static_cast<std::size_t>(a), 0.0);
  for (int j = 0; j < n; ++j) {
    const double value = y[j + 1];
    for (std::size_t p = rows_.start[static_cast<std::size_t>(j)]; p < rows_.start[static_cast<std::size_t>(j) + 1]; ++p)
      b[static_cast<std::size_t>(rows_.level[p])] += rows_.coef[p] * value;
    for (std::size_t f = rows_.fixedStart[static_cast<std::size_t>(j)]; f < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++f)
      cx[static_cast<std::size_t>(rows_.fixed[f])] += value;
  }
  LevelProjection out;
  out.levelQy.assign(static_cast<std::size_t>(L), 0.0);
  if (formed_) {
    multiplyVector(s_.a.data(), std::max(L, 1), L, L, b.data(), out.levelQy.data(), threads());
  } else {
    // S b = C^-1 b (on the base's levels) + Y (Y^T b) + E ((EW)^T b).
    const SquareMatrix& ci = base_->inverse();
    std::vector<double> bFull(static_cast<std::size_t>(ci.n), 0.0), vFull(static_cast<std::size_t>(ci.n), 0.0);
    // Sample levels are scattered over the base's levels with zeros on the dropped ones.
    // Multiplying by the full C^-1 and reading back the kept rows then equals multiplying by its
    // kept rows and columns.
    for (int l = 0; l < L; ++l) bFull[static_cast<std::size_t>(source_[static_cast<std::size_t>(l)])] = b[static_cast<std::size_t>(l)];
    multiplyVector(ci.a.data(), std::max(ci.n, 1), ci.n, ci.n, bFull.data(), vFull.data(), threads());
    const int m = leftOut_;
    std::vector<double> yb(static_cast<std::size_t>(m), 0.0), ewb(static_cast<std::size_t>(a), 0.0);
    multiplyTransposedLeft(y_.data(), std::max(L, 1), L, m, b.data(), std::max(L, 1), 1, yb.data(), std::max(m, 1),
                           threads());
    multiplyTransposedLeft(ew_.data(), std::max(L, 1), L, a, b.data(), std::max(L, 1), 1, ewb.data(), std::max(a, 1),
                           threads());
    for (int l = 0; l < L; ++l) out.levelQy[static_cast<std::size_t>(l)] = vFull[static_cast<std::size_t>(source_[static_cast<std::size_t>(l)])];
    multiplyByRowBlocks(y_.data(), std::max(L, 1), L, m, yb.data(), std::max(m, 1), 1, 1.0, out.levelQy.data(),
                        std::max(L, 1), threads());
    multiplyByRowBlocks(e_.data(), std::max(L, 1), L, a, ewb.data(), std::max(a, 1), 1, 1.0, out.levelQy.data(),
                        std::max(L, 1), threads());
  }
  // w = W (X^T y - E^T Z^T y).
  std::vector<double> adjusted(static_cast<std::size_t>(a), 0.0), w(static_cast<std::size_t>(a), 0.0);
  multiplyTransposedLeft(e_.data(), std::max(L, 1), L, a, b.data(), std::max(L, 1), 1, adjusted.data(), std::max(a, 1),
                         threads());
  for (int f = 0; f < a; ++f) adjusted[static_cast<std::size_t>(f)] = cx[static_cast<std::size_t>(f)] - adjusted[static_cast<std::size_t>(f)];
  for (int f = 0; f < a; ++f)
    for (int g = 0; g < a; ++g) w[static_cast<std::size_t>(f)] += w_[at(f, g, a)] * adjusted[static_cast<std::size_t>(g)];
  // t~ = D~^-1 (S b - E W X^T y).
  std::vector<double> t(static_cast<std::size_t>(L));
  multiplyVector(ew_.data(), std::max(L, 1), L, a, cx.data(), t.data(), threads());
  // Until here levelQy holds S b. The difference equals C^-1 Z^T (y - X w), and dividing by the
  // ratio gives t, which is Z^T Q y but for the error scale.
  for (int l = 0; l < L; ++l)
    t[static_cast<std::size_t>(l)] =
        (out.levelQy[static_cast<std::size_t>(l)] - t[static_cast<std::size_t>(l)]) / priors_.level[static_cast<std::size_t>(l)];
  out.qy.assign(static_cast<std::size_t>(n), 0.0);
  constexpr int kRecords = 4096;
  // Works in blocks of 4096 records, each writing its own part of qy: 10000 records give 3 blocks,
  // the last one cut off at n. Every record takes off its fixed effects and the predicted effects
  // of its levels; d * t undoes the division made for t.
  forEachItem((n + kRecords - 1) / kRecords, threads(), [&](int part) {
    for (int j = part * kRecords; j < std::min(n, (part + 1) * kRecords); ++j) {
      double r = y[j + 1];
      for (std::size_t f = rows_.fixedStart[static_cast<std::size_t>(j)]; f < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++f)
        r -= w[static_cast<std::size_t>(rows_.fixed[f])];
      for (std::size_t p = rows_.start[static_cast<std::size_t>(j)]; p < rows_.start[static_cast<std::size_t>(j) + 1]; ++p)
        r -= rows_.coef[p] * priors_.level[static_cast<std::size_t>(rows_.level[p])] * t[static_cast<std::size_t>(rows_.level[p])];
      out.qy[static_cast<std::size_t>(j)] = r / priors_.error;
    }
  });
  for (int l = 0; l < L; ++l) out.levelQy[static_cast<std::size_t>(l)] = t[static_cast<std::size_t>(l)] / priors_.error;
  return out;
}

// Writes row `level` (1-based) of Z^T Q into out, which needs room for n floats. Each value is z_j
// applied to column l of S, less EW for the fixed levels of record j, over the level's ratio times
// the error prior.
void LevelSample::uqRow(int level, float* out) const {
  requireMatrix();
  const int l = level - 1, L = rows_.levels;
  const double* column = s_.column(l);
  const double scale = priors_.level[static_cast<std::size_t>(l)] * priors_.error;
  for (int j = 0; j < rows_.n; ++j) {
    double value = 0.0;
    for (std::size_t p = rows_.start[static_cast<std::size_t>(j)]; p < rows_.start[static_cast<std::size_t>(j) + 1]; ++p)
      value += rows_.coef[p] * column[rows_.level[p]];
    for (std::size_t f = rows_.fixedStart[static_cast<std::size_t>(j)]; f < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++f)
      value -= ew_[at(l, rows_.fixed[f], L)];
    out[j] = static_cast<float>(value / scale);
  }
}

// Writes row `record` (1-based) of Q into out, n floats. The vectors p and q collect all that
// depends on record i, so each other record costs just its few levels. One level with ratio 1, two
// unit records and no fixed effect has S = 1/3, giving 1 - 1/3 = 2/3 on the diagonal and -1/3
// beside it, before division by the error prior.
void LevelSample::qRow(int record, float* out) const {
  requireMatrix();
  const int i = record - 1, L = rows_.levels, a = a_;
  // p = S z_i - E W x_i and q = W E^T z_i - W x_i.
  std::vector<double> p(static_cast<std::size_t>(L), 0.0), q(static_cast<std::size_t>(a), 0.0);
  for (std::size_t k = rows_.start[static_cast<std::size_t>(i)]; k < rows_.start[static_cast<std::size_t>(i) + 1]; ++k) {
    const double* column = s_.column(rows_.level[k]);
    for (int l = 0; l < L; ++l) p[static_cast<std::size_t>(l)] += rows_.coef[k] * column[l];
    for (int f = 0; f < a; ++f) q[static_cast<std::size_t>(f)] += rows_.coef[k] * ew_[at(rows_.level[k], f, L)];
  }
  for (std::size_t g = rows_.fixedStart[static_cast<std::size_t>(i)]; g < rows_.fixedStart[static_cast<std::size_t>(i) + 1]; ++g) {
    const int fixed = rows_.fixed[g];
    for (int l = 0; l < L; ++l) p[static_cast<std::size_t>(l)] -= ew_[at(l, fixed, L)];
    for (int f = 0; f < a; ++f) q[static_cast<std::size_t>(f)] -= w_[at(f, fixed, a)];
  }
  for (int j = 0; j < rows_.n; ++j) {
    double value = j == i ? 1.0 : 0.0;
    for (std::size_t k = rows_.start[static_cast<std::size_t>(j)]; k < rows_.start[static_cast<std::size_t>(j) + 1]; ++k)
      value -= rows_.coef[k] * p[static_cast<std::size_t>(rows_.level[k])];
    for (std::size_t g = rows_.fixedStart[static_cast<std::size_t>(j)]; g < rows_.fixedStart[static_cast<std::size_t>(j) + 1]; ++g)
      value += q[static_cast<std::size_t>(rows_.fixed[g])];
    out[j] = static_cast<float>(value / priors_.error);
  }
}

// The full symmetric Z^T Z with both triangles filled, since LevelVarianceSolve::factor looks up
// arbitrary (v, u) pairs in it.
SquareMatrix levelCrossProducts(const RandomDesign& design, int threads) {
  const RecordRows rows = RecordRows::of(design, nullptr, FixedForm::Grouped);
  SquareMatrix n(design.L);
  n.zero(threads);
  for (int j = 0; j < rows.n; ++j)
    for (std::size_t p = rows.start[static_cast<std::size_t>(j)]; p < rows.start[static_cast<std::size_t>(j) + 1]; ++p)
      for (std::size_t q = rows.start[static_cast<std::size_t>(j)]; q < rows.start[static_cast<std::size_t>(j) + 1]; ++q)
        n.at(rows.level[p], rows.level[q]) += rows.coef[p] * rows.coef[q];
  return n;
}

bool LevelVarianceSolve::factor(const RandomDesign& design, const SquareMatrix& crossProducts,
                                const std::vector<LevelCovariance>& pairs, const NumericPolicy& policy, int threads) {
  updates_.clear();
  error_ = static_cast<double>(design.errorPrior());
  // The order of the updates fixes the order of the pivots, as the elimination makes no row
  // exchanges: terms from last to first, levels downwards, then the covariances. Changing it can
  // change both the rounding and whether the factorisation succeeds.
  for (int t = design.randomTermCount; t >= 1; --t) {
    const double prior = design.priors[t];
    // A prior this close to zero adds no updates, so its term has no part in V and K becomes
    // smaller.
    if (std::fabs(prior) <= policy.inverseSkipThreshold) continue;
    const LevelRange range = design.termRange(t);
    for (int l = range.last; l >= range.first; --l) updates_.push_back({l - 1, l - 1, prior});
  }
  // A covariance enters V on both sides of the diagonal, so every matched pair of levels gives two
  // updates, (a, b) and (b, a). Levels are matched by position and the surplus of the longer term
  // has no partner.
  for (const LevelCovariance& pair : pairs) {
    const LevelRange a = design.termRange(pair.termA), b = design.termRange(pair.termB);
    for (int j = 0; a.first + j <= a.last && b.first + j <= b.last; ++j)
      updates_.push_back({a.first + j - 1, b.first + j - 1, pair.alpha});
    for (int j = 0; a.first + j <= a.last && b.first + j <= b.last; ++j)
      updates_.push_back({b.first + j - 1, a.first + j - 1, pair.alpha});
  }
  const int p = static_cast<int>(updates_.size());
  k_ = SquareMatrix(p);
  forEachItem(p, threads, [&](int j) {
    const int u = updates_[static_cast<std::size_t>(j)].u;
    for (int i = 0; i < p; ++i) {
      const Update& row = updates_[static_cast<std::size_t>(i)];
      k_.at(i, j) = (i == j ? 1.0 : 0.0) + row.alpha * crossProducts.at(row.v, u) / error_;
    }
  });
  return luWithoutExchanges(k_.a.data(), p, std::max(p, 1), threads) == p;
}

// Applies V^-1 to c, given per record from index 0, by the Woodbury identity: solve K x = alpha
// Z^T c / error, then return (c - Z x) / error. One level with prior 1, error 1 and two unit
// records has K = 3; for c = (1, 1), x = 2/3 and each result is 1/3. It needs a successful
// factor() on the same design.
std::vector<double> LevelVarianceSolve::solve(const RandomDesign& design, const std::vector<double>& c) const {
  const int p = static_cast<int>(updates_.size());
  const RecordRows rows = RecordRows::of(design, nullptr, FixedForm::Grouped);
  std::vector<double> zc(static_cast<std::size_t>(design.L), 0.0);
  for (int j = 0; j < rows.n; ++j)
    for (std::size_t q = rows.start[static_cast<std::size_t>(j)]; q < rows.start[static_cast<std::size_t>(j) + 1]; ++q)
      zc[static_cast<std::size_t>(rows.level[q])] += rows.coef[q] * c[static_cast<std::size_t>(j)];
  std::vector<double> x(static_cast<std::size_t>(p));
  for (int i = 0; i < p; ++i) {
    const Update& update = updates_[static_cast<std::size_t>(i)];
    x[static_cast<std::size_t>(i)] = update.alpha * zc[static_cast<std::size_t>(update.v)] / error_;
  }
  luSolve(k_.a.data(), p, std::max(p, 1), x.data());
  // The same level can be u in several updates, once for its own variance and again for each
  // covariance, so the solutions are summed by level before the records are visited.
  std::vector<double> byLevel(static_cast<std::size_t>(design.L), 0.0);
  for (int i = 0; i < p; ++i) byLevel[static_cast<std::size_t>(updates_[static_cast<std::size_t>(i)].u)] += x[static_cast<std::size_t>(i)];
  std::vector<double> out(c);
  for (int j = 0; j < rows.n; ++j) {
    for (std::size_t q = rows.start[static_cast<std::size_t>(j)]; q < rows.start[static_cast<std::size_t>(j) + 1]; ++q)
      out[static_cast<std::size_t>(j)] -= rows.coef[q] * byLevel[static_cast<std::size_t>(rows.level[q])];
    out[static_cast<std::size_t>(j)] /= error_;
  }
  return out;
}

// Shifts a value by a relative 2^-15 up or down when MARL_ROUNDING_PROBE is set, to show how far
// results depend on rounding. The sign comes from a hash of the value's single-precision bits and
// the seed, so equal inputs move the same way within a run.
double roundingProbe(double value) {
  // The variable is read once, on the first call, and later changes have no effect. The + 1 makes
  // even the text "0" a working seed, while an unset or empty variable gives 0 and leaves values
  // untouched.
  static const std::uint64_t seed = [] {
    const char* text = std::getenv("MARL_ROUNDING_PROBE");
    return text && *text ? std::strtoull(text, nullptr, 10) * 0x9E3779B97F4A7C15ull + 1 : 0;
  }();
  if (seed == 0 || value == 0.0) return value;
  std::uint64_t bits = 0;
  const float single = static_cast<float>(value);
  std::memcpy(&bits, &single, sizeof single);
  std::uint64_t h = (bits ^ seed) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
  return value * (1.0 + ((h >> 17) & 1 ? 0x1p-15 : -0x1p-15));
}

// Just the exact text "1" counts; "true" or "01" do not force the dense path.
bool denseAskedFor() {
  const char* text = std::getenv("MARL_DENSE");
  return text && std::strcmp(text, "1") == 0;
}

// Picks the level route when its assumptions hold and its estimated work is no greater than the
// dense one; a tie goes to Level. An explicit request, a device, the None builder or unusable
// priors settle it as Dense before any cost is compared.
MinquePath chooseMinquePath(const RandomDesign& full, const NumericPolicy& policy, bool device, int samples,
                            int leftOutPerSample) {
  if (denseAskedFor() || device || policy.builder == MinqueBuilder::None) return MinquePath::Dense;
  if (!levelPriorsUsable(full, policy)) return MinquePath::Dense;
  // With incidence traces a coefficient other than 1 rules the level route out, since it
  // multiplies by the actual coefficients.
  if (policy.incidenceTraces)
    for (int l = 1; l <= full.L; ++l)
      for (int k = 1; k <= full.recordCount[l]; ++k)
        if (full.coefs[l][k] != 1.0f) return MinquePath::Dense;
  // Worked in double because these products pass the int range. For n = 1000, L = 100, 10 samples
  // and 100 left out, dense is 11 * 100 * 10^6 = 1.1 * 10^9 and level is 10^6 + 10 * 10^6 = 1.1 *
  // 10^7, so Level is taken. The min mirrors the choice prepare() makes between updating and
  // factoring anew.
  const double n = full.n, L = full.L, m = leftOutPerSample, g = samples;
  const double dense = (g + 1.0) * L * n * n;
  const double level = L * L * L + g * std::min(L * L * L, L * m * (L + m));
  return level <= dense ? MinquePath::Level : MinquePath::Dense;
}

// OpenBLAS takes a work buffer of 128 MiB (and a page) of address space for
// each thread that calls it at once, allocated on its first call; where the
// allocation fails the library waits for it without end.
constexpr std::size_t kBlasBuffer = std::size_t{129} << 20;

// Limits the thread count so that each thread's library buffer and reserve can still be allocated,
// because a failed allocation would hang instead of reporting an error. Without a limit the
// requested count is returned, raised to at least 1.
int levelThreads(int threads) {
  // A BLAS that takes one call at a time leaves the level space one thread.
  if (!blasTakesConcurrentCalls()) return 1;
  threads = std::max(1, threads);
  const std::optional<std::size_t> left = bytesLeftUnderLimits();
  if (!left) return threads;
  // Half of the remaining space is kept for everything else. The division rounds down, so 0 means
  // that less than twice one thread's share is left, which is the amount the message names as
  // needed.
  const std::size_t fit = *left / 2 / (kBlasBuffer + kThreadReserve);
  if (fit == 0)
    throw RunError(formatText("The limits of this process leave %zu MB of address space, less than the level-space "
                              "computation needs for one thread of its linear algebra library (about %zu MB). Raise the "
                              "limit, or set MARL_DENSE=1 for the dense computation. Quit Analysis! \n",
                              *left >> 20, (2 * (kBlasBuffer + kThreadReserve)) >> 20));
  return static_cast<int>(std::min<std::size_t>(fit, static_cast<std::size_t>(threads)));
}

}  // namespace marl
