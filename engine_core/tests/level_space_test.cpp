/*
 * Checks the level-space computation against dense double-precision matrices built from the same
 * design. makeFixture draws a random design, subSample cuts a jackknife sample out of it, and
 * expectMatchesDense puts one prepared LevelSample's traces, projections and rows beside the dense
 * Q. Later tests demand identical results for different thread counts, agreement with the dense
 * MINQUE preparation and its scratch files, and a variance solve that reports lost definiteness
 * where the dense updates do. The tiled Cholesky, inverse and LU routines are tested on their own.
 * A LevelSample is prepared before it is queried, and materialize changes its state, so the order
 * of calls matters.
 */
#include "engine_core/level_space.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "tests/support/dense_reference.h"
#include "engine_core/minque.h"
#include "engine_core/ordered_work.h"
#include "tests/support/program_table.h"
#include "engine_core/projection.h"
#include "engine_core/scratch_file.h"
#include "engine_core/tiled_algebra.h"

using namespace marl;
using namespace marl::test;

namespace {

// Three terms on n records in `environments` groups of consecutive records:
// G (genotypes), GE (genotype within environment), B (blocks of 5 records);
// record 7 with coefficient 0.5 in G; level 4 of G has no record; the last
// fixed level has no record.
struct Fixture {
  RandomDesign design;
  FixedIncidence fixed;
};

Fixture makeFixture(int n, int genotypes, int environments, std::vector<float> priors, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(1, genotypes);
  TermEntries g(static_cast<std::size_t>(genotypes)), ge(static_cast<std::size_t>(genotypes * environments)),
      b(static_cast<std::size_t>((n + 4) / 5));
  std::vector<std::vector<int>> env(static_cast<std::size_t>(environments) + 1);
  for (int r = 1; r <= n; ++r) {
    int geno = pick(rng);
    if (geno == 4 && genotypes > 4) geno = 5;
    // Integer division cuts the records into consecutive groups of nearly equal size: 40 records
    // in 3 environments give records 1-14, 15-27 and 28-40.
    const int e = (r - 1) * environments / n;
    g[static_cast<std::size_t>(geno - 1)].push_back({r, r == 7 ? 0.5f : 1.0f});
    // GE has a level for every genotype in every environment, so a combination that was not drawn
    // is an empty level too. With 6 genotypes, genotype 2 in the third environment (e = 2) goes to
    // index 2 * 6 + 2 - 1 = 13.
    ge[static_cast<std::size_t>(e * genotypes + geno - 1)].push_back({r, 1.0f});
    b[static_cast<std::size_t>((r - 1) / 5)].push_back({r, 1.0f});
    env[static_cast<std::size_t>(e)].push_back(r);
  }
  return {makeDesign(n, {g, ge, b}, priors), makeFixed(env)};
}

// The records kept (1-based, ascending) renumbered 1..n'; level `dropped`
// (0: none) left out of the design.
Fixture subSample(const Fixture& full, const std::vector<int>& kept, int dropped = 0) {
  const RandomDesign& d = full.design;
  // 0 marks a record left out; a kept one is numbered by its place in `kept`. With records 13 to
  // 18 of 60 left out, record 19 becomes 13.
  std::vector<int> number(static_cast<std::size_t>(d.n) + 1, 0);
  for (std::size_t i = 0; i < kept.size(); ++i) number[static_cast<std::size_t>(kept[i])] = static_cast<int>(i) + 1;
  std::vector<TermEntries> terms;
  for (int t = 1; t <= d.randomTermCount; ++t) {
    TermEntries term;
    const LevelRange range = d.termRange(t);
    for (int l = range.first; l <= range.last; ++l) {
      // Only the level named by `dropped` disappears and shifts the numbers of the levels after
      // it. A level that merely lost its records stays as an empty level, so the sample's
      // numbering still matches the full design's.
      if (l == dropped) continue;
      LevelEntries entries;
      for (int k = 1; k <= d.recordCount[l]; ++k)
        if (number[static_cast<std::size_t>(d.records[l][k])] > 0)
          entries.push_back({number[static_cast<std::size_t>(d.records[l][k])], d.coefs[l][k]});
      term.push_back(entries);
    }
    terms.push_back(term);
  }
  std::vector<float> priors;
  for (int c = 1; c <= d.randomTermCount + 1; ++c) priors.push_back(d.priors[c]);
  std::vector<std::vector<int>> env;
  for (int f = 1; f <= full.fixed.a; ++f) {
    std::vector<int> records;
    for (int k = 1; k <= full.fixed.recordCount[f]; ++k)
      if (number[static_cast<std::size_t>(full.fixed.records[f][k])] > 0)
        records.push_back(number[static_cast<std::size_t>(full.fixed.records[f][k])]);
    env.push_back(records);
  }
  return {makeDesign(static_cast<int>(kept.size()), terms, priors), makeFixed(env)};
}

// Z with the columns of the terms side by side, column l being level l of the whole design.
// Coefficients are added, so a record entered twice in a level would count with the sum.
Dense allColumns(const RandomDesign& d) {
  Dense z(d.n, d.L);
  for (int l = 1; l <= d.L; ++l)
    for (int k = 1; k <= d.recordCount[l]; ++k) z(d.records[l][k], l) += d.coefs[l][k];
  return z;
}

Dense denseQ(const Fixture& f, double factor = 1.0) {
  return scaled(projection(varianceMatrix(f.design), fixedColumns(f.fixed, f.design.n), {1e-9, 0}), factor);
}

FloatVector1 trait(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> normal(50.0f, 4.0f);
  FloatVector1 y = floatVector(1, n);
  for (int i = 1; i <= n; ++i) y[i] = normal(rng);
  return y;
}

// The divisor is at least 1, so small values are compared by absolute difference: 200 and 201 give
// 1/201, about 0.005, while 0.001 and 0.002 give 0.001 and not 0.5. Two zeros cause no division by
// zero.
double relative(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::max(std::fabs(a), std::fabs(b))); }

// Every level-space quantity against the dense double-precision Q: the
// traces and projections before S is formed (a downdated sample keeps it
// implicit), then again with S formed, the covariance traces and the rows.
void expectMatchesDense(LevelSample& level, const Fixture& f, const Dense& q, double tolerance) {
  const RandomDesign& d = f.design;
  const Dense z = allColumns(d);
  // The entry g(i, j) is z_i^T Q z_j, so the trace of Q V_s Q V_t, with V_t = Z_t Z_t^T, is the
  // sum of the squared entries in the block of rows s and columns t. Against the error component,
  // whose matrix is the identity, it becomes the sum of squares of the columns Q z_l of the term.
  const Dense g = transpose(z) * q * z;
  const Dense qz = q * z;
  for (int s = 1; s <= d.randomTermCount; ++s)
    for (int t = 1; t <= d.randomTermCount; ++t) {
      double expected = 0;
      for (int i = d.termRange(s).first; i <= d.termRange(s).last; ++i)
        for (int j = d.termRange(t).first; j <= d.termRange(t).last; ++j) expected += g(i, j) * g(i, j);
      EXPECT_LT(relative(level.factorFactor(d.termRange(s), d.termRange(t)), expected), tolerance) << s << " " << t;
    }
  for (int t = 1; t <= d.randomTermCount; ++t) {
    double expected = 0;
    for (int l = d.termRange(t).first; l <= d.termRange(t).last; ++l)
      for (int r = 1; r <= d.n; ++r) expected += qz(r, l) * qz(r, l);
    EXPECT_LT(relative(level.factorError(d.termRange(t)), expected), tolerance) << t;
  }
  EXPECT_LT(relative(level.errorError(), trace(q * q)), tolerance);
  const FloatVector1 y = trait(d.n, 3);
  const Dense qy = q * column(y, d.n);
  const Dense zqy = transpose(z) * qy;
  // The same trait is projected in both states, and materialize may not move the result beyond the
  // tolerance. The projection's vectors count from 0 and the dense ones from 1, hence l - 1 and r
  // - 1.
  for (const bool formed : {false, true}) {
    if (formed) level.materialize();
    const LevelProjection p = level.project(y);
    for (int l = 1; l <= d.L; ++l) EXPECT_LT(relative(p.levelQy[static_cast<std::size_t>(l - 1)], zqy(l, 1)), tolerance) << l;
    for (int r = 1; r <= d.n; ++r) EXPECT_LT(relative(p.qy[static_cast<std::size_t>(r - 1)], qy(r, 1)), tolerance) << r;
  }
  // A covariance between G and the first levels of GE, and a partial range.
  const LevelRange gr = d.termRange(1), ger = d.termRange(2), br = d.termRange(3);
  double cov = 0, covError = 0;
  // Level i of G is paired with level i of GE, and the shorter term sets the number of pairs: 6
  // and 18 levels give 6 pairs. covTrace sums g(block, G level) * g(block, GE level) over pairs
  // and blocks; covErrorTrace multiplies the paired columns of QZ instead.
  const int pairs = std::min(gr.count(), ger.count());
  for (int i = 0; i < pairs; ++i) {
    for (int r = 0; r < std::min(br.count(), br.count()); ++r) cov += g(br.first + r, gr.first + i) * g(br.first + r, ger.first + i);
    for (int rec = 1; rec <= d.n; ++rec) covError += qz(rec, gr.first + i) * qz(rec, ger.first + i);
  }
  EXPECT_LT(relative(level.covTrace(br, gr, ger, br), cov), tolerance);
  EXPECT_LT(relative(level.covErrorTrace(gr, ger), covError), tolerance);
  // Both ends are included, so this is levels 3 to 6 of GE, a range that starts inside the term.
  // GE must have at least 6 levels here.
  const LevelRange part{ger.first + 2, ger.first + 5};
  double partial = 0;
  for (int i = gr.first; i <= gr.last; ++i)
    for (int j = part.first; j <= part.last; ++j) partial += g(i, j) * g(i, j);
  EXPECT_LT(relative(level.factorFactor(gr, part), partial), tolerance);
  // Rows of the scratch files.
  std::vector<float> row(static_cast<std::size_t>(d.n));
  // uqRow writes Q z_l and qRow a row of Q, as n floats with no leading element 0. Being single
  // precision, they are held to an absolute 1e-6 and not to the caller's tolerance.
  for (int l = 1; l <= d.L; ++l) {
    level.uqRow(l, row.data());
    for (int r = 1; r <= d.n; ++r) EXPECT_NEAR(row[static_cast<std::size_t>(r - 1)], qz(r, l), 1e-6) << l << " " << r;
  }
  for (int i = 1; i <= d.n; ++i) {
    level.qRow(i, row.data());
    for (int r = 1; r <= d.n; ++r) EXPECT_NEAR(row[static_cast<std::size_t>(r - 1)], q(i, r), 1e-6) << i << " " << r;
  }
}

TEST(LevelSpace, EveryQuantityEqualsTheDenseComputation) {
  struct Case {
    const char* program;
    std::vector<float> priors;
    double factor;  // of the dense Q
  };
  for (const Case& c : {Case{"vcomp1C", {1, 1, 1, 1}, 1.0}, Case{"covcomp1C", {0.5f, 2.0f, 1.5f, 0.7f}, 1.0},
                        Case{"seedagrocov", {1, 1, 1, 1}, 0.5}, Case{"trialr_covcomp1C", {1, 1, 1, 1}, 1.0}}) {
    SCOPED_TRACE(c.program);
    const NumericPolicy& policy = policyOf(c.program);
    // Three environments and an empty fourth fixed level.
    const Fixture f = makeFixture(40, 6, 3, c.priors);
    LevelSample level;
    ASSERT_EQ(level.prepare(f.design, f.fixed, policy, nullptr, {}, nullptr, 3), NumericStatus::Ok);
    // Each of the three filled environments adds an independent column. The column of the empty
    // fourth level is zero and adds no direction, so 3 of the 4 remain.
    EXPECT_EQ(level.keptFixedDirections(), 3);
    expectMatchesDense(level, f, denseQ(f, c.factor), 1e-9);
  }
}

TEST(LevelSpace, JackknifeSamplesDowndateTheFullData) {
  const NumericPolicy& policy = policyOf("vcomp1C");
  const Fixture full = makeFixture(60, 7, 2, {1, 1, 1, 1}, 11);
  LevelBase base;
  ASSERT_TRUE(base.build(full.design, full.fixed, policy, 2));
  struct Case {
    const char* name;
    std::vector<int> leftOut;
    int droppedLevel;
  };
  std::vector<int> block;  // the records of the first block level
  const int firstBlock = full.design.termRange(3).first;
  for (int k = 1; k <= full.design.recordCount[firstBlock]; ++k) block.push_back(full.design.records[firstBlock][k]);
  // Records 13 to 18 cut into two blocks (11-15 and 16-20) without emptying either, record 31 is
  // the first of the second environment, and the third case is a downdate by no records. The last
  // case removes records 1 to 5 together with their block level, 7 + 14 + 1 = 22, so the levels
  // after it move up by one.
  for (const Case& c : {Case{"cell of 6 records", {13, 14, 15, 16, 17, 18}, 0}, Case{"one record", {31}, 0},
                        Case{"nothing", {}, 0}, Case{"a block and its level", block, firstBlock}}) {
    SCOPED_TRACE(c.name);
    std::vector<int> kept;
    for (int r = 1; r <= full.design.n; ++r)
      if (std::find(c.leftOut.begin(), c.leftOut.end(), r) == c.leftOut.end()) kept.push_back(r);
    const Fixture sample = subSample(full, kept, c.droppedLevel);
    // levelSource[i - 1] is the full-data level behind level i of the sample: with level 22
    // dropped, sample level 22 comes from full level 23. The list stays empty when no level is
    // dropped, as both numberings then agree.
    LevelSampleChange change{c.leftOut, {}};
    if (c.droppedLevel > 0)
      for (int l = 1; l <= full.design.L; ++l)
        if (l != c.droppedLevel) change.levelSource.push_back(l);
    LevelSample downdated, own;
    ASSERT_EQ(downdated.prepare(sample.design, sample.fixed, policy, &base, change, nullptr, 3), NumericStatus::Ok);
    ASSERT_EQ(own.prepare(sample.design, sample.fixed, policy, nullptr, {}, nullptr, 1), NumericStatus::Ok);
    expectMatchesDense(downdated, sample, denseQ(sample), 1e-9);
    // expectMatchesDense has formed S in `downdated` by now, so errorError is read here in the
    // other state than before. It is compared with a sample built directly from the kept records
    // on one thread.
    EXPECT_LT(relative(downdated.errorError(), own.errorError()), 1e-11);
  }
}

TEST(LevelSpace, ResultsAreTheSameForAnyThreadCount) {
  // More levels than one tile, so that the tiles are shared.
  const NumericPolicy& policy = policyOf("covcomp1C");
  // This gives 150 + 600 + 280 = 1030 levels: genotypes, genotypes in 4 environments, and 1400
  // records in blocks of 5. The assertion below stops the test if a larger tile size would leave
  // too few tiles to share.
  const Fixture full = makeFixture(1400, 150, 4, {1, 1, 1, 1}, 5);
  ASSERT_GT(full.design.L, 2 * kTileSize);
  std::vector<int> leftOut, kept;
  // Records 301 to 370 are left out. They fill blocks 61 to 74, which stay in the sample as empty
  // levels, and they lie across the border between the first two environments, after record 350.
  for (int r = 1; r <= full.design.n; ++r) (r > 300 && r <= 370 ? leftOut : kept).push_back(r);
  const Fixture sample = subSample(full, kept);
  const FloatVector1 y = trait(sample.design.n, 9);
  std::vector<std::vector<float>> rows;
  std::vector<double> values;
  // 0: the threads of each step from a share of 16 cores whose other
  // samples come and go meanwhile.
  for (const int threads : {1, 4, 16, 0}) {
    LevelBase base;
    ASSERT_TRUE(base.build(full.design, full.fixed, policy, std::max(threads, 1)));
    CoreShare cores(16);
    const CoreShare::Turn turn(cores);
    std::atomic<bool> done{false};
    // This thread loops only in the round with threads == 0 and ends at once in the others.
    // Opening 0 to 15 further turns and dropping them again changes the share while prepare runs;
    // with the turn above, at most 16 exist at a time.
    std::thread others([&] {
      for (int round = 0; threads == 0 && !done; ++round) {
        std::vector<std::unique_ptr<CoreShare::Turn>> turns;
        for (int k = 0; k < round % 16; ++k) turns.push_back(std::make_unique<CoreShare::Turn>(cores));
        std::this_thread::yield();
      }
    });
    LevelSample level;
    // The share is handed over before prepare so that it already governs that call. The thread
    // argument is then 1, from std::max(0, 1).
    if (threads == 0) level.shareCores(&cores);
    const NumericStatus status =
        level.prepare(sample.design, sample.fixed, policy, &base, {leftOut, {}}, nullptr, std::max(threads, 1));
    // The helper is stopped and joined before the status is asserted: a failing ASSERT returns
    // from the test, and destroying a thread that is still joinable terminates the whole program.
    done = true;
    others.join();
    ASSERT_EQ(status, NumericStatus::Ok);
    std::vector<double> now{level.errorError(), level.factorError(sample.design.termRange(2)),
                            level.factorFactor(sample.design.termRange(1), sample.design.termRange(3))};
    const LevelProjection p = level.project(y);
    now.insert(now.end(), p.levelQy.begin(), p.levelQy.end());
    now.insert(now.end(), p.qy.begin(), p.qy.end());
    std::vector<float> row(static_cast<std::size_t>(sample.design.n));
    level.materialize();
    now.push_back(level.project(y).qy[5]);
    level.uqRow(17, row.data());
    if (values.empty()) {
      values = now;
      rows.push_back(row);
      LevelSample own;
      ASSERT_EQ(own.prepare(sample.design, sample.fixed, policy, nullptr, {}, nullptr, 8), NumericStatus::Ok);
      EXPECT_LT(relative(own.errorError(), now[0]), 1e-10);
      EXPECT_LT(relative(own.factorError(sample.design.termRange(2)), now[1]), 1e-10);
      EXPECT_LT(relative(own.factorFactor(sample.design.termRange(1), sample.design.termRange(3)), now[2]), 1e-10);
      EXPECT_LT(relative(own.factorFactor(sample.design.termRange(2), sample.design.termRange(2)),
                         level.factorFactor(sample.design.termRange(2), sample.design.termRange(2))),
                1e-10);
    } else {
      // Compared exactly, with no tolerance: the order of the floating-point operations behind a
      // result may not depend on the number of threads. A change that adds up partial sums per
      // thread can fail here even though its error is tiny.
      EXPECT_EQ(now, values) << threads << " threads";
      EXPECT_EQ(row, rows.front()) << threads << " threads";
    }
  }
}

TEST(LevelSpace, MinqueMatrixAgreesWithTheDensePreparation) {
  struct Case {
    const char* program;
    std::vector<CovariancePair> covariances;
    FoldedCovariances folded;
  };
  for (const Case& c : {Case{"vcomp1C", {}, {}}, Case{"vcomp0C", {{1, 2}}, {}}, Case{"hetero1R", {}, {}},
                        Case{"seedagrocov", {}, {{{1, 2}}, {3}}}}) {
    SCOPED_TRACE(c.program);
    const NumericPolicy& policy = policyOf(c.program);
    const auto setUp = [&](MinqueSample& s) {
      Fixture f = makeFixture(48, 5, 2, {1, 1, 1, 1}, 21);
      s.design = std::move(f.design);
      s.fixed = std::move(f.fixed);
      s.covariances = c.covariances;
      s.folded = c.folded;
    };
    MinqueSample dense(policy), level(policy);
    setUp(dense);
    setUp(level);
    NumericReport denseReport, levelReport;
    dense.report = &denseReport;
    level.report = &levelReport;
    ScratchFile rows(::testing::TempDir() + "level_minque_rows", ScratchFile::Mode::Create);
    ASSERT_EQ(prepareMinque(dense, rows), NumericStatus::Ok);
    ASSERT_EQ(prepareLevelMinque(level, nullptr, {}), NumericStatus::Ok);
    const int d = dense.components();
    // The tolerance is tied to the largest entry of the dense matrix, since entries near zero can
    // carry rounding errors of the size that belongs to the large ones.
    double largest = 0;
    for (int i = 1; i <= d; ++i)
      for (int j = 1; j <= d; ++j) largest = std::max(largest, std::fabs(static_cast<double>(dense.minque[i][j])));
    for (int i = 1; i <= d; ++i)
      for (int j = 1; j <= d; ++j) EXPECT_NEAR(level.minque[i][j], dense.minque[i][j], 1e-4 * largest) << i << " " << j;
    EXPECT_EQ(levelReport.console, denseReport.console);
  }
}

TEST(LevelSpace, FilesHaveTheDenseLayout) {
  const NumericPolicy& policy = policyOf("vcomp1R");
  MinqueSample dense(policy), level(policy);
  for (MinqueSample* s : {&dense, &level}) {
    Fixture f = makeFixture(30, 4, 2, {1, 1, 1, 1}, 2);
    s->design = std::move(f.design);
    s->fixed = std::move(f.fixed);
  }
  const std::string dir = ::testing::TempDir();
  ScratchFile denseRows(dir + "dense_rows", ScratchFile::Mode::Create), denseBlocks(dir + "dense_blocks", ScratchFile::Mode::Create);
  ScratchFile levelRows(dir + "level_rows", ScratchFile::Mode::Create), levelBlocks(dir + "level_blocks", ScratchFile::Mode::Create);
  // Both files start behind a gap, 3 rows of 31 floats (372 bytes) for the rows and 40 bytes for
  // the block, so a writer that ignored its slot would give another file size or other contents.
  const ScratchSlot slot{uqRowBytes(30) * 3, 40};
  ASSERT_EQ(prepareMinqueSample(dense, denseRows, denseBlocks, slot), NumericStatus::Ok);
  ASSERT_EQ(prepareLevelMinque(level, nullptr, {}), NumericStatus::Ok);
  writeLevelUQRows(level, levelRows, slot);
  writeLevelSampleBlock(level, levelBlocks, slot);
  for (auto* files : {&denseRows, &denseBlocks, &levelRows, &levelBlocks}) files->flush();
  EXPECT_EQ(levelRows.size(), denseRows.size());
  EXPECT_EQ(levelBlocks.size(), denseBlocks.size());
  const auto floats = [](ScratchFile& file) {
    // Floats take 4 bytes. The seek is needed because the file has just been written and is not at
    // its start; reading from byte 0 also compares the gap before the slot.
    std::vector<float> v(static_cast<std::size_t>(file.size() / 4));
    file.seek(0);
    file.readFloats(v.data(), v.size());
    return v;
  };
  const std::vector<float> dr = floats(denseRows), lr = floats(levelRows), db = floats(denseBlocks), lb = floats(levelBlocks);
  ASSERT_EQ(dr.size(), lr.size());
  for (std::size_t i = 0; i < dr.size(); ++i) EXPECT_NEAR(lr[i], dr[i], 2e-5) << i;
  ASSERT_EQ(db.size(), lb.size());
  for (std::size_t i = 0; i < db.size(); ++i) EXPECT_NEAR(lb[i], db[i], 2e-4 * std::max(1.0f, std::fabs(db[i]))) << i;
}

// V = theta_e I + sum theta_t Z_t Z_t^T + alpha (Z_a Z_b^T + Z_b Z_a^T), and
// the smallest denominator of the rank-one updates in the dense path's order.
struct DenseUpdates {
  Dense v{0, 0};
  double smallestDenominator = 1e300;
};

DenseUpdates denseUpdates(const RandomDesign& d, int termA, int termB, double alpha, double skip) {
  const int n = d.n;
  const Dense z = allColumns(d);
  Dense v = scaled(Dense::identity(n), d.errorPrior());
  DenseUpdates out;
  const auto update = [&](int g, int h, double weight) {  // weight z_g z_h^T
    Dense u(n, 1), w(n, 1);
    for (int r = 1; r <= n; ++r) {
      u(r, 1) = z(r, g);
      w(r, 1) = z(r, h);
    }
    // det(V + weight z_g z_h^T) = det(V) * denominator, so a denominator at or below zero means
    // that V has stopped being positive definite. For a full block of 5 records V is still 1.2 I:
    // prior 0.3 gives 1 + 0.3 * 5 / 1.2 = 2.25, -0.04 gives 0.83, and -3 gives -11.5.
    const double denominator = 1.0 + weight * (transpose(w) * inverse(v) * u)(1, 1);
    out.smallestDenominator = std::min(out.smallestDenominator, denominator);
    v = v + scaled(u * transpose(w), weight);
  };
  // Terms and levels run from last to first and the covariance pairs follow, because the
  // denominators depend on the order even though the final V does not. A term whose prior is
  // within the threshold is left out of V altogether.
  for (int t = d.randomTermCount; t >= 1; --t) {
    if (std::fabs(d.priors[t]) <= skip) continue;
    for (int l = d.termRange(t).last; l >= d.termRange(t).first; --l) update(l, l, d.priors[t]);
  }
  const LevelRange a = d.termRange(termA), b = d.termRange(termB);
  const int pairs = std::min(a.count(), b.count());
  for (int j = 0; j < pairs; ++j) update(a.first + j, b.first + j, alpha);
  for (int j = 0; j < pairs; ++j) update(b.first + j, a.first + j, alpha);
  out.v = v;
  return out;
}

TEST(LevelSpace, VarianceSolveFollowsTheDenseUpdates) {
  const NumericPolicy& policy = policyOf("condit0");
  struct Case {
    const char* name;
    std::vector<float> priors;
    double alpha;
    bool denominatorsPositive;
  };
  for (const Case& c : {Case{"positive priors and a covariance", {0.8f, 0.5f, 0.3f, 1.2f}, 0.2, true},
                        Case{"a term skipped at the threshold", {0.8f, 1e-11f, 0.3f, 1.2f}, 0.0, true},
                        Case{"a negative last term", {0.8f, 0.5f, -0.04f, 1.2f}, 0.0, true},
                        Case{"a negative last term past definiteness", {0.8f, 0.5f, -3.0f, 1.2f}, 0.0, false},
                        Case{"a covariance past definiteness", {0.8f, 0.5f, 0.3f, 1.2f}, 2.5, false}}) {
    SCOPED_TRACE(c.name);
    const Fixture f = makeFixture(36, 4, 2, c.priors, 3);
    const DenseUpdates dense = denseUpdates(f.design, 1, 2, c.alpha, policy.inverseSkipThreshold);
    LevelVarianceSolve solve;
    const bool positive = solve.factor(f.design, levelCrossProducts(f.design, 3), {{1, 2, c.alpha}}, policy, 3);
    // Confirms that the case does what its name says before the solver is judged by it.
    ASSERT_EQ(dense.smallestDenominator > 0.0, c.denominatorsPositive) << dense.smallestDenominator;
    EXPECT_EQ(positive, c.denominatorsPositive);
    if (!positive) continue;
    std::vector<double> values(static_cast<std::size_t>(f.design.n));
    for (int r = 1; r <= f.design.n; ++r) values[static_cast<std::size_t>(r - 1)] = std::sin(r) + 0.1 * r;
    const std::vector<double> solved = solve.solve(f.design, values);
    Dense c1(f.design.n, 1);
    for (int r = 1; r <= f.design.n; ++r) c1(r, 1) = values[static_cast<std::size_t>(r - 1)];
    const Dense x = inverse(dense.v) * c1;
    for (int r = 1; r <= f.design.n; ++r) EXPECT_NEAR(solved[static_cast<std::size_t>(r - 1)], x(r, 1), 1e-9) << r;
  }
}

// ---- tiled algebra ----

TEST(TiledAlgebra, CholeskyInverseAndLuOverSeveralTiles) {
  const int n = 2 * kTileSize + 37;
  std::mt19937 rng(4);
  std::normal_distribution<double> normal;
  SquareMatrix b(n), a(n);
  for (double& x : b.a) x = normal(rng);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = i == j ? n : 0.0;
      for (int k = 0; k < 8; ++k) sum += b.at(i, k) * b.at(j, k);
      a.at(i, j) = sum;
    }
  SquareMatrix l = a, inverse(n);
  ASSERT_TRUE(choleskyLower(l.a.data(), n, n, 5));
  inverseFromCholesky(l.a.data(), n, n, inverse.a.data(), n, 5);
  double worst = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = 0;
      for (int k = 0; k < n; ++k) sum += a.at(i, k) * inverse.at(k, j);
      worst = std::max(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
    }
  EXPECT_LT(worst, 1e-12);
  // LU without exchanges solves a x = r; a leading minor made negative at 300 stops it there.
  SquareMatrix lu = a;
  std::vector<double> x(static_cast<std::size_t>(n), 1.0), r(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) r[static_cast<std::size_t>(i)] += a.at(i, j) * x[static_cast<std::size_t>(j)];
  // The return value is n when the factorization is complete; a smaller value is the pivot,
  // counted from 0, where it stopped.
  ASSERT_EQ(luWithoutExchanges(lu.a.data(), n, n, 3), n);
  luSolve(lu.a.data(), n, n, r.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(r[static_cast<std::size_t>(i)], 1.0, 1e-10);
  SquareMatrix bad = a;
  // The leading 300 rows and columns are unchanged, so pivots 0 to 299 stay positive. Elimination
  // subtracts a nonnegative amount from the diagonal entry, which leaves pivot 300 at or below
  // -5n.
  bad.at(300, 300) = -5.0 * n;
  EXPECT_EQ(luWithoutExchanges(bad.a.data(), n, n, 3), 300);
}

}  // namespace

// MARL_EXPECT_SERIAL_BLAS=1: the test runs against OpenBLAS built without
// threads (see CMakeLists.txt), which gives wrong numbers when several
// threads call it; the level space then keeps to one thread.
TEST(LevelThreads, OneWhereTheBlasTakesOneCallAtATime) {
  // The variable may be unset, so the pointer is tested before a string is made of it. Any value
  // other than 1 expects the full 16 threads.
  const char* serial = std::getenv("MARL_EXPECT_SERIAL_BLAS");
  if (bytesLeftUnderLimits()) GTEST_SKIP() << "a process limit bounds the threads";
  EXPECT_EQ(levelThreads(16), serial && std::string(serial) == "1" ? 1 : 16);
}
