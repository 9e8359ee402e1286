#pragma once
// The MINQUE quantities of one data sample computed in the space of its L
// random levels instead of its n records.
//
// With Z the n x L design of the random levels, D the level priors, theta_e
// the error prior and X the fixed incidence, V = theta_e (I + Z D~ Z^T) with
// D~ = D / theta_e, and with C = D~^-1 + Z^T Z (L x L):
//   V~^-1 = I - Z C^-1 Z^T,   E = C^-1 Z^T X,   A = X^T V~^-1 X = X^T X - X^T Z E,
//   W = A^- (the program's pseudo-inverse rule), S = C^-1 + E W E^T,
//   Z^T Q Z = (D~^-1 - D~^-1 S D~^-1) / theta_e = G~ / theta_e,
//   Z^T Q Q Z = (G~ - G~ D~ G~) / theta_e^2,
//   tr(Q Q) = ((n - rank W) - 2 tr(D~ G~) + tr(D~ G~ D~ G~)) / theta_e^2,
//   Z^T Q y = D~^-1 (S Z^T y - E W X^T y) / theta_e,
//   Q y = (y - X w - Z D~ (theta_e Z^T Q y)) / theta_e with w = W (X^T y - E^T Z^T y),
//   Q Z = (Z S - X W E^T) D~^-1 / theta_e.
// Every MINQUE entry, quadratic form and scratch row follows from S, E and W
// (L x L, L x a, a x a) and vectors of n. Everything is in double: G~ = I - S
// for unit priors cancels where S is near I, which single precision would not
// survive.
//
// A jackknife sample leaves m records out: C loses their rows,
// C_s = C - Z_m^T Z_m, and C_s^-1 = C^-1 + Y Y^T with Y = C^-1 Z_m^T H^-T,
// H H^T = I - Z_m C^-1 Z_m^T (Woodbury on an m x m system), instead of a new
// factorisation; a sample that drops a level (the block jackknife) keeps the
// others' rows and columns of it.
//
// The work is split into tiles (tiled_algebra.h): results are the same for
// any thread count.

#include <cstddef>
#include <memory>
#include <vector>

#include "run_support/arrays.h"
#include "engine_core/numeric_policy.h"
#include "engine_core/numeric_report.h"
#include "engine_core/numeric_status.h"
#include "engine_core/random_design.h"
#include "engine_core/shared_work.h"
#include "engine_core/tiled_algebra.h"

namespace marl {

// The random levels (0-based, with their coefficients) and the fixed levels
// (0-based) of every record of a sample, record by record, levels in level
// order.
struct RecordRows {
  int n = 0;
  int levels = 0;
  int fixedLevels = 0;
  std::vector<std::size_t> start;  // n + 1: entries of record j at start[j] .. start[j + 1] - 1
  std::vector<int> level;
  std::vector<double> coef;
  std::vector<std::size_t> fixedStart;  // n + 1
  std::vector<int> fixed;

  static RecordRows of(const RandomDesign& design, const FixedIncidence* fixed, FixedForm form);
};

// The level priors of a sample's MINQUE: D~ (per level) and theta_e.
struct LevelPriors {
  std::vector<double> level;  // theta(term of l) / theta_e, every level
  double error = 1.0;         // theta_e
};

// Whether every term prior is above the program's skip threshold and the
// error prior positive: the level space needs D~^-1.
bool levelPriorsUsable(const RandomDesign& design, const NumericPolicy& policy);
LevelPriors levelPriors(const RandomDesign& design, const NumericPolicy& policy);

// What every jackknife sample of a run starts from: C^-1 of the full data
// and C^-1 Z^T X.
class LevelBase {
 public:
  // False when C is not positive definite (it always is with positive priors).
  bool build(const RandomDesign& full, const FixedIncidence& fixed, const NumericPolicy& policy, int threads);
  const SquareMatrix& inverse() const { return inverse_; }
  const std::vector<double>& fixedProducts() const { return e_; }  // C^-1 Z^T X, L x a
  const RecordRows& rows() const { return rows_; }
  std::size_t bytes() const { return inverse_.bytes(); }

 private:
  SquareMatrix inverse_;
  std::vector<double> e_;
  RecordRows rows_;
};

// How a jackknife sample differs from the full data of its base.
struct LevelSampleChange {
  std::vector<int> leftOut;      // full-data record numbers (1-based) the sample leaves out
  std::vector<int> levelSource;  // full-data level (1-based) of sample level l at l - 1; empty: the same levels
};

// Z^T Q y (levels, 0-based) and Q y (records, 0-based) of one trait.
struct LevelProjection {
  std::vector<double> levelQy;
  std::vector<double> qy;
};

class LevelSample {
 public:
  // Prepares the sample of `design` and `fixed`: from `base` and `change`
  // (base null: a factorisation of its own), then E, W, S and the sums of
  // the MINQUE entries. The pseudo-inverse of A reports its dropped values
  // as svdPinv does (into `report`).
  NumericStatus prepare(const RandomDesign& design, const FixedIncidence& fixed, const NumericPolicy& policy,
                        const LevelBase* base, const LevelSampleChange& change, NumericReport* report, int threads);

  int n() const { return rows_.n; }
  int levels() const { return rows_.levels; }
  int keptFixedDirections() const { return kept_; }
  void setThreads(int threads) { threads_ = threads; }
  // Threads from the run's share of the cores, asked at each step (none:
  // the threads given to prepare()).
  void shareCores(const CoreShare* share) { share_ = share; }

  // A sample downdated from its base keeps S as the base's C^-1 (on the
  // sample's levels) plus Y Y^T + E (EW)^T, and forms its traces tile by tile;
  // the rows of the scratch files and the covariance traces need S itself
  // (L x L), formed here and released again.
  void materialize();
  void releaseMatrix();
  // Whether the program's MINQUE matrix reads S entry by entry (covariance
  // components), so that every sample forms it.
  static bool readsEntries(const NumericPolicy& policy);
  // The bytes a sample of L levels that leaves m records out holds (with S
  // formed or not).
  static std::size_t bytes(int levels, int leftOut, int fixedLevels, bool materialized);

  // Entries of M (tr(Q V_i Q V_j)), 1-based level ranges of the sample.
  double factorFactor(LevelRange rows, LevelRange levels) const;  // ||Z_rows^T Q Z_levels||^2
  double factorError(LevelRange rows) const;                      // ||Q Z_rows||^2
  double errorError() const;                                      // tr(Q Q)
  // sum_i sum_r (z_{P,r}^T Q z_{A,i}) (z_{R,r}^T Q z_{B,i}), positions paired up to the shorter range.
  // (Both form S.)
  double covTrace(LevelRange p, LevelRange a, LevelRange b, LevelRange r);
  // sum_i (Q z_{A,i})^T (Q z_{B,i}).
  double covErrorTrace(LevelRange a, LevelRange b);

  // The projections of a trait (elements 1..n of y).
  LevelProjection project(const FloatVector1& y) const;

  // (Q z_l)[j] for records j = 1..n into out[0..n - 1]; level 1-based. S
  // must be formed.
  void uqRow(int level, float* out) const;
  // Row i (1-based) of Q into out[0..n - 1]. S must be formed.
  void qRow(int record, float* out) const;

 private:
  // Z^T X (L x a) and X^T X (a x a) of the sample.
  void fixedCrossProducts(std::vector<double>& zx, std::vector<double>& xx) const;
  // C^-1 of the sample's own C into S (both triangles), and E.
  bool inverseOfItsOwn(const std::vector<double>& zx);
  // From the full data's C^-1: Y (C_s^-1 = C^-1 on the sample's levels
  // + Y Y^T) into y_, E, and the full data's level of each sample level.
  // False when H is not positive definite.
  bool inverseFromBase(const LevelBase& base, const LevelSampleChange& change, const std::vector<double>& zx);
  // W from A = X^T X - (Z^T X)^T E, and E W.
  NumericStatus pseudoInverse(const std::vector<double>& zx, const std::vector<double>& xx, const NumericPolicy& policy,
                              NumericReport* report);
  // The sums of the MINQUE entries from S formed, or tile by tile from the
  // base's C^-1, Y Y^T and E (EW)^T.
  void traceSums();
  void traceSumsByTiles();
  // G~[i][j], 0-based, of S formed.
  double gTilde(int i, int j) const {
    const double s = s_.at(i, j) / (priors_.level[static_cast<std::size_t>(i)] * priors_.level[static_cast<std::size_t>(j)]);
    return i == j ? 1.0 / priors_.level[static_cast<std::size_t>(i)] - s : -s;
  }
  void requireMatrix() const;
  double scale2() const { return priors_.error * priors_.error; }

  RecordRows rows_;
  LevelPriors priors_;
  std::vector<int> termOf_;  // 0-based term of every level
  int terms_ = 0;
  int threads_ = 1;
  const CoreShare* share_ = nullptr;
  int threads() const { return share_ ? share_->part() : threads_; }
  SquareMatrix s_;              // C^-1, then S (when formed)
  bool formed_ = false;         // s_ holds S
  LargeVector u_;               // work of the downdate (kept for the next sample)
  LargeVector y_;               // Y, L x leftOut_ (downdated samples)
  int leftOut_ = 0;
  const LevelBase* base_ = nullptr;  // the base a downdated sample keeps its C^-1 in
  std::vector<int> source_;          // the base's level of each sample level
  bool sameLevels_ = true;
  int a_ = 0;                   // fixed levels
  std::vector<double> e_;       // E, L x a
  std::vector<double> ew_;      // E W, L x a
  std::vector<double> w_;       // W, a x a
  int kept_ = 0;
  std::vector<double> termSums_;  // L x terms: sum over j of term t of G~[i][j]^2
  std::vector<double> gDiag_;     // G~[i][i]
  std::vector<double> gdg_;       // (G~ D~ G~)[i][i]
};

// Z^T Z of a design (L x L, both triangles), shared by the solves below.
SquareMatrix levelCrossProducts(const RandomDesign& design, int threads);

// V^-1 c for V = theta_e I + sum of theta_t Z_t Z_t^T over the terms above
// the program's skip threshold + sum of alpha_p (Z_a Z_b^T + Z_b Z_a^T) over
// covariance pairs p = (a, b) whose levels pair by position (up to the
// shorter term), without forming V: with the rank-one updates u_k v_k^T
// alpha_k in the order the dense Sherman-Morrison inverse takes them
// (terms F..1, levels last..first; then per pair every a-b position, then
// every b-a one), K = I + diag(alpha) V^T U / theta_e and
// V^-1 c = (c - U K^-1 diag(alpha) V^T c / theta_e) / theta_e.
// The k-th pivot of K (no row exchanges) is the k-th Sherman-Morrison
// denominator of the dense path, so `factor` fails where that path meets a
// denominator that is not positive.
struct LevelCovariance {
  int termA = 0;
  int termB = 0;
  double alpha = 0.0;
};

class LevelVarianceSolve {
 public:
  // False when a pivot is not positive (V is then no positive definite
  // matrix reached through positive denominators).
  bool factor(const RandomDesign& design, const SquareMatrix& crossProducts, const std::vector<LevelCovariance>& pairs,
              const NumericPolicy& policy, int threads);
  // V^-1 c for c over records 1..n at 0..n - 1.
  std::vector<double> solve(const RandomDesign& design, const std::vector<double>& c) const;
  std::size_t bytes() const { return k_.bytes(); }

 private:
  struct Update {
    int u = 0;  // level (0-based) of u_k
    int v = 0;  // level of v_k
    double alpha = 0.0;
  };
  std::vector<Update> updates_;
  SquareMatrix k_;  // LU factors of K
  double error_ = 1.0;
};

// Test hook: with MARL_ROUNDING_PROBE=<seed> in the environment, the value
// moved by 2^-15 of itself, up or down by a pattern drawn from the seed and
// the value (so the same for any thread count); unset, the value itself.
// The MINQUE matrices and the level-space quadratic forms pass through it,
// so that a test can see how far rounding at single precision moves a
// run's results.
double roundingProbe(double value);

// The path that computes the MINQUE of a run's samples.
enum class MinquePath { Dense, Level };

// MARL_DENSE=1 asks for the dense n x n path.
bool denseAskedFor();

// The rule: the level space unless MARL_DENSE=1, a device runs the inverse,
// a prior is at or below the program's threshold, the traces take
// incidences while a coefficient is not 1, or its estimated work is larger:
// the dense path works L n^2 per sample, the level space L^3 for the full
// data and min(L^3, L^2 m + L m^2) for a sample that leaves m records out.
MinquePath chooseMinquePath(const RandomDesign& full, const NumericPolicy& policy, bool device, int samples,
                            int leftOutPerSample);

// Threads that may compute in the level space at once, at most `threads`
// (one where the BLAS takes one call at a time):
// each takes the BLAS library's work buffer besides its stack and arena,
// so that a process limit on address space or data bounds them (half of
// what is left, as for workers). Where not one fits, the run stops with a
// message (the dense path, MARL_DENSE=1, needs no such buffer).
int levelThreads(int threads);

}  // namespace marl
