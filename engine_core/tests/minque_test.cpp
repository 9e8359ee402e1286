/*
 * Tests the dense MINQUE preparation on samples small enough to recompute with plain dense
 * matrices. prepareProjection forms Q, writeUQRows puts the rows (Q z_l)^T into a scratch file,
 * and getMinqueMatrix or its variance form takes the traces from them; prepareMinque and
 * prepareMinqueSample run the whole chain and leave the inverse in s.minque. Quadratic forms then
 * use rows and Q from the files, some of them from the current file position, so seeks matter.
 * Further tests cover the device path on a host backend, the byte layout of several samples in one
 * file, and the errors that scratch files throw.
 */
#include "engine_core/minque.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine_core/device_ops_host.h"
#include "engine_core/gpu_probe.h"
#include "engine_core/projection.h"
#include "engine_core/quad_forms.h"
#include "platform/cuda_runtime_layer.h"
#include "tests/support/dense_reference.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_table.h"

using namespace marl;
using namespace marl::test;

namespace {

const NumericPolicy& policy(const char* name) { return policyOf(name); }

std::vector<float> floatsOf(const std::string& bytes) {
  std::vector<float> v(bytes.size() / sizeof(float));
  std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
  return v;
}

// n records in two environments (first and second half); term A: 3 levels,
// record r in level (r-1)%3+1, record 5 with coefficient 0.5; term B: 2
// levels by parity.
MinqueSample smallSample(const NumericPolicy& policy, int n = 8) {
  // For n = 8, A holds records 1, 4, 7 in level 1, 2, 5, 8 in level 2 and 3, 6 in level 3; B has
  // the even records in its first level and the odd ones in its second. That makes 5 levels and,
  // with the error, 3 components. An odd n gives the extra record to the second environment: 3 and
  // 4 for n = 7.
  TermEntries a(3), b(2);
  for (int r = 1; r <= n; ++r) {
    a[(r - 1) % 3].push_back({r, r == 5 ? 0.5f : 1.0f});
    b[r % 2].push_back({r, 1.0f});
  }
  std::vector<int> env1, env2;
  for (int r = 1; r <= n; ++r) (r <= n / 2 ? env1 : env2).push_back(r);
  MinqueSample s(policy);
  s.design = makeDesign(n, {a, b}, {1.0f, 1.0f, 1.0f});
  s.fixed = makeFixed({env1, env2});
  return s;
}

// Dense component matrices V_i in component order (terms, covariances, error).
std::vector<Dense> components(const MinqueSample& s) {
  // Callers pick a component by its index from 0: with terms A and B and one covariance, 0 and 1
  // are the terms, 2 is the covariance and 3 the error.
  std::vector<Dense> v;
  for (int t = 1; t <= s.design.randomTermCount; ++t) v.push_back(termCovariance(s.design, t));
  for (const CovariancePair& c : s.covariances) {
    const Dense za = termColumns(s.design, c.termA);
    const Dense zb = termColumns(s.design, c.termB);
    v.push_back(za * transpose(zb) + zb * transpose(za));
  }
  v.push_back(Dense::identity(s.n()));
  return v;
}

// Uses the priors the sample has at the time of the call, so after a preparation it follows the
// priors which that preparation left behind.
Dense denseQ(const MinqueSample& s) { return projection(varianceMatrix(s.design), fixedColumns(s.fixed, s.n())); }

// Measures the largest deviation against the largest wanted entry, not entry by entry, so small
// entries are not held to a relative precision of their own. `want` needs at least one nonzero
// entry, since its maximum is the divisor.
double relativeDiff(const Dense& got, const Dense& want) {
  double scale = 0;
  for (int i = 1; i <= want.rows(); ++i)
    for (int j = 1; j <= want.cols(); ++j) scale = std::fmax(scale, std::fabs(want(i, j)));
  return maxAbsDiff(got, want) / scale;
}

FloatVector1 traitVector(int n, std::initializer_list<float> values) {
  FloatVector1 y = floatVector(1, n);
  int i = 0;
  for (float v : values) y[++i] = v;
  return y;
}

// Rows of a UQRow or QSampleBlock region: `count` rows of `len` + 1 floats from float `at`.
Dense rowsFrom(const std::vector<float>& f, size_t at, int count, int len) {
  // Each row begins with an element 0 that carries no data and must be zero, so rows are len + 1
  // floats apart. In a block with n = 8 the 8 rows of Q take floats 0 to 71, and the inverse
  // starts at float 72.
  Dense d(count, len);
  for (int i = 1; i <= count; ++i) {
    EXPECT_EQ(f[at], 0.0f) << "element 0 of row " << i;
    for (int j = 1; j <= len; ++j) d(i, j) = f[at + static_cast<size_t>(j)];
    at += static_cast<size_t>(len) + 1;
  }
  return d;
}

// A runtime reporting one ordinary device.
GpuRuntimeQueries oneDeviceRuntime() {
  return {[](int& count) {
            count = 1;
            return cuda::kSuccess;
          },
          [](int, cuda::DeviceInfo& info) {
            info = {"Test device", std::size_t{1} << 30, 7, 5};
            return cuda::kSuccess;
          }};
}

// The sample's V^-1 goes through the device path on the host backend.
struct HostDevice {
  GpuRuntimeQueries runtime = oneDeviceRuntime();
  HostDeviceOps ops;
  // The sample gets pointers to the two members, so the HostDevice must live until the last
  // preparation of that sample has ended.
  void attach(MinqueSample& s) { s.device = {&runtime, &ops}; }
};

}  // namespace

TEST(PrepareMinqueSample, WritesRowsAndBlockOfTheLayoutSizes) {
  for (const char* name : {"vcomp1R", "hetero1R"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    MinqueSample s = smallSample(policy(name));
    {
      ScratchFile rows(dir.file("MATRIX.UQ2"), ScratchFile::Mode::Create);
      ScratchFile blocks(dir.file("MATRIX.UQ4"), ScratchFile::Mode::Create);
      testing::internal::CaptureStderr();
      ASSERT_EQ(prepareMinqueSample(s, rows, blocks, ScratchSlot{}), NumericStatus::Ok);
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err, policy(name).matDone ? "Mat Done! \n" : "");
    }
    const std::vector<float> uq = floatsOf(readFile(dir.file("MATRIX.UQ2")));
    const std::vector<float> block = floatsOf(readFile(dir.file("MATRIX.UQ4")));
    // The 5 rows of 9 floats make 45 floats or 180 bytes. The block holds Q in 8 rows of 9 floats
    // and the 3 x 3 inverse in 3 rows of 4, which is 72 + 12 = 84 floats or 336 bytes.
    ASSERT_EQ(uq.size() * 4, 180u);
    ASSERT_EQ(block.size() * 4, 336u);

    const Dense q = denseQ(s);
    Dense qz(5, 8);  // row l = (Q z_l)^T
    // Because Q is symmetric, z^T Q equals (Q z)^T, so the rows of these products are the rows in
    // the file: term A in rows 1 to 3 and term B in rows 4 and 5.
    const Dense zt = transpose(termColumns(s.design, 1));
    const Dense zt2 = transpose(termColumns(s.design, 2));
    const Dense qz1 = zt * q, qz2 = zt2 * q;
    for (int j = 1; j <= 8; ++j) {
      for (int l = 1; l <= 3; ++l) qz(l, j) = qz1(l, j);
      for (int l = 1; l <= 2; ++l) qz(3 + l, j) = qz2(l, j);
    }
    EXPECT_LT(relativeDiff(rowsFrom(uq, 0, 5, 8), qz), 1e-4);
    EXPECT_LT(relativeDiff(rowsFrom(block, 0, 8, 8), q), 1e-4);
    const Dense mInverse = inverse(minqueMatrix(q, components(s)));
    EXPECT_LT(relativeDiff(rowsFrom(block, 8 * 9, 3, 3), mInverse), 1e-3);
  }
}

TEST(MinqueMatrix, EqualsDenseTracesWithCovarianceComponent) {
  // Terms A and B of 3 levels paired as a covariance component, term C of 2.
  const int n = 12;
  // A is spread over the records and B takes them in runs of 4, so paired levels share some
  // records but not all. Record 4, with coefficient 0.5 in A, exposes traces that drop the
  // coefficient.
  TermEntries a(3), b(3), c(2);
  for (int r = 1; r <= n; ++r) {
    a[(r - 1) % 3].push_back({r, r == 4 ? 0.5f : 1.0f});
    b[(r - 1) / 4].push_back({r, 1.0f});
    c[r % 2].push_back({r, 1.0f});
  }
  for (const char* name : {"hetero0R", "condit0"}) {
    SCOPED_TRACE(name);
    MinqueSample s(policy(name));
    s.design = makeDesign(n, {a, b, c}, {1.0f, 0.8f, 1.3f, 1.1f});
    s.fixed = makeFixed({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    s.covariances = {{1, 2}};
    const Dense q = denseQ(s);
    const Dense want = minqueMatrix(q, components(s));
    TempDir dir;
    ScratchFile rows(dir.file("MATRIX.UQ2"), ScratchFile::Mode::Create);
    // The offset is 3 rows of 13 floats, 156 bytes. Writer and trace reader must get the same
    // slot, or the traces would come from bytes that are not this sample's rows.
    const ScratchSlot slot{.rowByte = 3 * uqRowBytes(n)};  // behind another sample's rows
    ASSERT_EQ(prepareProjection(s), NumericStatus::Ok);
    writeUQRows(s, rows, slot);
    // Leaves the matrix itself in s.minque, not its inverse, hence the direct comparison with
    // minqueMatrix. The 5 components are the three terms, the covariance and the error.
    getMinqueMatrix(s, rows, slot);
    EXPECT_LT(relativeDiff(fromMatrix(s.minque, 5, 5), want), 1e-4);
  }
}

TEST(MinqueMatrix, VarianceFormHasNoCovarianceRows) {
  TempDir dir;
  // One file serves the four programs. Each round writes the same 5 rows of 9 floats from the
  // start again before it reads, so no rows of an earlier round are used.
  ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
  for (const char* name : {"hetero1C", "locuscond1F", "locusgxe", "vcomp1C"}) {
    SCOPED_TRACE(name);
    MinqueSample s = smallSample(policy(name));
    ASSERT_EQ(prepareProjection(s), NumericStatus::Ok);
    writeUQRows(s, rows, ScratchSlot{});
    getMinqueMatrixVar(s, rows, ScratchSlot{});
    EXPECT_LT(relativeDiff(fromMatrix(s.minque, 3, 3), minqueMatrix(denseQ(s), components(s))), 1e-4);
  }
}

TEST(MinqueMatrix, IncidenceTracesCountEveryCoefficientAsOne) {
  MinqueSample s = smallSample(policy("trial_multi"));  // record 5 has the coefficient 0.5 in term A
  TempDir dir;
  ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
  ASSERT_TRUE(s.policy.incidenceTraces);
  ASSERT_EQ(prepareProjection(s), NumericStatus::Ok);
  writeUQRows(s, rows, ScratchSlot{});
  getMinqueMatrixVar(s, rows, ScratchSlot{});
  // Rows hold Q z with the coefficient; the traces' second factor uses 1.
  Dense ones = termColumns(s.design, 1);
  // This changes a single entry: record 5 in level 2 of A goes from 0.5 to 1. The others are 0 or
  // 1 already.
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 3; ++j) ones(i, j) = ones(i, j) != 0 ? 1.0 : 0.0;
  const Dense q = denseQ(s);
  const Dense za = termColumns(s.design, 1);
  const Dense want = transpose(za) * q * ones;  // z_k^T Q 1_l
  double sum = 0;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) sum += want(i, j) * want(i, j);
  EXPECT_NEAR(s.minque[1][1], sum, 1e-4 * sum);
}

TEST(QuadForms, EqualDenseFormsAndSetOnlyTheLevelsRead) {
  const int n = 12;
  TermEntries a(3), b(3);
  for (int r = 1; r <= n; ++r) {
    a[(r - 1) % 3].push_back({r, r == 4 ? 0.5f : 1.0f});
    b[(r - 1) / 4].push_back({r, 1.0f});
  }
  MinqueSample s(policy("hetero0R"));
  s.design = makeDesign(n, {a, b}, {1.0f, 0.8f, 1.1f});
  s.fixed = makeFixed({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
  s.covariances = {{1, 2}};
  const FloatVector1 y = traitVector(n, {3.1f, 2.4f, 5.0f, 4.2f, 3.3f, 2.9f, 6.1f, 5.5f, 4.0f, 3.6f, 5.2f, 4.8f});
  const FloatVector1 y2 = traitVector(n, {1.0f, 0.5f, 2.0f, 1.5f, 1.1f, 0.9f, 2.2f, 2.5f, 1.3f, 1.6f, 1.7f, 2.1f});
  const Dense q = denseQ(s);
  const std::vector<Dense> v = components(s);
  // The general form u1^T Q V_i Q u2. For a term it equals the sum over its levels of (z_l^T Q
  // u1)(z_l^T Q u2), which can be had from the stored rows without forming V_i.
  auto form = [&](const FloatVector1& u1, int i, const FloatVector1& u2) {
    return (transpose(column(u1, n)) * q * v[static_cast<size_t>(i)] * q * column(u2, n))(1, 1);
  };
  TempDir dir;
  ScratchFile rows(dir.file("MATRIX.UQ2"), ScratchFile::Mode::Create);
  ScratchFile blocks(dir.file("MATRIX.UQ4"), ScratchFile::Mode::Create);
  ASSERT_EQ(prepareMinqueSample(s, rows, blocks, ScratchSlot{}), NumericStatus::Ok);

  FloatVector1 levelQy = floatVector(1, s.design.L);
  levelQy.fill(99.0f);
  // factorQuadForm reads on from the current file position, so the caller seeks to the first row
  // of the range. Level 4 is the first of B and lies behind 3 rows of 13 floats, at byte 156.
  rows.seek(uqRowByte(ScratchSlot{}, n, 4));
  EXPECT_NEAR(factorQuadForm(s, rows, s.design.termRange(2), y, &levelQy), form(y, 1, y), 1e-4);
  const Dense zy = transpose(termColumns(s.design, 2)) * q * column(y, n);
  for (int l = 1; l <= 3; ++l) EXPECT_EQ(levelQy[l], 99.0f);
  for (int l = 4; l <= 6; ++l) EXPECT_NEAR(levelQy[l], zy(l - 3, 1), 1e-5);

  // covQuadForm gives one half, the sum of (z_a^T Q y)(z_b^T Q y) over the pairs. The component
  // holds Z_a Z_b^T and its transpose, which contribute equally for the same y, hence the factor
  // 2. It gets the slot and the ranges, so no seek comes before it.
  EXPECT_NEAR(2.0f * covQuadForm(s, rows, ScratchSlot{}, s.design.termRange(1), s.design.termRange(2), y),
              form(y, 2, y), 1e-4);
  // Q lies at the start of the block. The error component is the identity, so the form is the
  // squared length of Q y; the Mem variant works from the sample without the file.
  blocks.seek(0);
  EXPECT_NEAR(errorQuadForm(s, blocks, y), form(y, 3, y), 1e-4);
  EXPECT_NEAR(errorQuadFormMem(s, y), form(y, 3, y), 1e-4);

  rows.seek(0);
  EXPECT_NEAR(factorCrossQuadForm(s, rows, s.design.termRange(1), y, y2), form(y, 0, y2), 1e-4);
  blocks.seek(0);
  EXPECT_NEAR(errorCrossQuadForm(s, blocks, y, y2), form(y, 3, y2), 1e-4);
  EXPECT_NEAR(errorCrossQuadFormMem(s, y, y2), form(y, 3, y2), 1e-4);
}

TEST(PairedRanges, UnequalLengthsPairOnlyUpToTheShorter) {
  // Term A of 3 levels against term B of 2: only levels 1-1 and 2-2 pair.
  MinqueSample s = smallSample(policy("hetero0R"));
  TempDir dir;
  ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
  ASSERT_EQ(prepareProjection(s), NumericStatus::Ok);
  writeUQRows(s, rows, ScratchSlot{});
  const Dense q = denseQ(s);
  const Dense za = termColumns(s.design, 1), zb = termColumns(s.design, 2);
  Dense za2(8, 2);  // the first two columns of A
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 2; ++j) za2(i, j) = za(i, j);
  const FloatVector1 y = traitVector(8, {3.1f, 2.4f, 5.0f, 4.2f, 3.3f, 2.9f, 6.1f, 5.5f});
  const LevelRange a = s.design.termRange(1), b = s.design.termRange(2);
  EXPECT_NEAR(covErrorTrace(s, rows, ScratchSlot{}, a, b), trace(q * za2 * transpose(zb) * q), 1e-5);
  EXPECT_NEAR(covQuadForm(s, rows, ScratchSlot{}, a, b, y),
              (transpose(column(y, 8)) * q * za2 * transpose(zb) * q * column(y, 8))(1, 1), 1e-4);
  // covTrace(P = A, A, B, R = B): positions of P and R pair up to B's 2 levels.
  Dense zb2 = zb;
  // Two pairs (A, B) against two pairs (P, R) give a sum of 4 products (z_p^T Q z_a)(z_b^T Q z_r).
  EXPECT_NEAR(covTrace(s, rows, ScratchSlot{}, a, a, b, b),
              trace(q * za2 * transpose(zb) * q * zb2 * transpose(za2)), 1e-4);
}

TEST(MinqueEstimates, BalancedOneWayGivesAnova) {
  // 4 levels x 3 records, one fixed level.
  const int levels = 4, k = 3, n = levels * k;
  TermEntries a(levels);
  std::vector<int> all;
  for (int r = 1; r <= n; ++r) {
    a[(r - 1) / k].push_back({r, 1.0f});
    all.push_back(r);
  }
  const FloatVector1 y = traitVector(n, {10.2f, 11.5f, 9.8f, 14.1f, 13.0f, 15.2f, 8.7f, 9.9f, 10.4f, 12.6f, 11.1f, 13.3f});
  // Level means 10.5, 14.1, 9.667 and 12.333 around a grand mean of 11.65 give ssa = 35.177 and
  // sse = 8.053. With 3 and 8 degrees of freedom msa is 11.726 and mse 1.007, so the expected
  // components are (11.726 - 1.007) / 3 = 3.573 and 1.007.
  double grand = 0, ssa = 0, sse = 0;
  for (int r = 1; r <= n; ++r) grand += y[r] / n;
  for (int l = 0; l < levels; ++l) {
    double mean = 0;
    for (int j = 1; j <= k; ++j) mean += y[l * k + j] / k;
    ssa += k * (mean - grand) * (mean - grand);
    for (int j = 1; j <= k; ++j) sse += (y[l * k + j] - mean) * (y[l * k + j] - mean);
  }
  const double mse = sse / (levels * (k - 1));
  const double msa = ssa / (levels - 1);
  const double anova[2] = {(msa - mse) / k, mse};

  struct Case {
    const char* program;
    float priorA, priorE;
  };
  // In a balanced one-way design the MINQUE estimates do not depend on the priors, so the cases
  // with 0.3 and 2 must reach the same ANOVA values as those with 1 and 1.
  for (const Case c : {Case{"hetero1C", 1, 1}, Case{"hetero1C", 0.3f, 2}, Case{"vcomp1C", 1, 1},
                       Case{"vcomp1C", 0.3f, 2}, Case{"covcomp1C", 0.3f, 2}}) {
    SCOPED_TRACE(std::string(c.program) + " priors " + std::to_string(c.priorA) + ", " + std::to_string(c.priorE));
    MinqueSample s(policy(c.program));
    s.design = makeDesign(n, {a}, {c.priorA, c.priorE});
    s.fixed = makeFixed({all});
    TempDir dir;
    ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
    ASSERT_EQ(prepareMinque(s, rows), NumericStatus::Ok);
    // factorQuadForm starts at the current position, and the rows of the single term begin at byte
    // 0.
    rows.rewind();
    const float q[2] = {factorQuadForm(s, rows, s.design.termRange(1), y, nullptr), errorQuadFormMem(s, y)};
    for (int i = 1; i <= 2; ++i) {
      // s.minque holds the inverse after prepareMinque, so multiplying it by the quadratic forms
      // solves for the components.
      const double theta = s.minque[i][1] * double(q[0]) + s.minque[i][2] * double(q[1]);
      EXPECT_NEAR(theta, anova[i - 1], 1e-4 * std::fabs(anova[i - 1]) + 1e-5) << "component " << i;
    }
  }
}

TEST(PrepareMinque, ResetsPriorsOnlyWhereTheProgramDoes) {
  for (const char* name : {"vcomp0C", "hetero1C"}) {
    SCOPED_TRACE(name);
    MinqueSample s = smallSample(policy(name));
    s.design.priors[1] = 0.3f;
    s.design.priors[3] = 2.0f;
    TempDir dir;
    ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
    ASSERT_EQ(prepareMinque(s, rows), NumericStatus::Ok);
    const bool reset = policy(name).resetPriors;
    EXPECT_EQ(s.design.priors[1], reset ? 1.0f : 0.3f);
    EXPECT_EQ(s.design.priors[3], reset ? 1.0f : 2.0f);
    // denseQ takes the priors now in the sample, so this fails if Q was formed with other priors
    // than those left there.
    EXPECT_LT(relativeDiff(fromMatrix(s.q, 8, 8), denseQ(s)), 1e-4);
  }
}

TEST(DevicePath, GivesTheCpuRowsAndMatrixAtPriorsOne) {
  // Block form (rows, M^- and Q written to scratch) and cell form (vcomp0C
  // resets the priors 0.3 and 2 to 1 before the inverse).
  for (const char* name : {"vcomp1R", "vcomp0C"}) {
    SCOPED_TRACE(name);
    const NumericPolicy& p = policy(name);
    const bool block = !p.resetPriors;
    auto prepare = [&](MinqueSample& s, TempDir& dir) {
      ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
      ScratchFile blocks(dir.file("MATRIX.UQ5"), ScratchFile::Mode::Create);
      testing::internal::CaptureStderr();
      const NumericStatus status = block ? prepareMinqueSample(s, rows, blocks, ScratchSlot{}) : prepareMinque(s, rows);
      testing::internal::GetCapturedStderr();
      EXPECT_EQ(status, NumericStatus::Ok);
    };
    // The CPU sample keeps its priors of 1. In the cell form the device sample starts from 0.3 and
    // 2, so equal results show that the reset comes before the inverse.
    MinqueSample cpu = smallSample(p), gpu = smallSample(p);
    if (!block) {
      gpu.design.priors[1] = 0.3f;
      gpu.design.priors[3] = 2.0f;
    }
    TempDir cpuDir, gpuDir;
    prepare(cpu, cpuDir);
    HostDevice device;
    device.attach(gpu);
    prepare(gpu, gpuDir);
    // Equal numbers would also come from a silent use of the CPU path, so the operation count has
    // to show that the device operations ran.
    EXPECT_GT(device.ops.operations(), 0) << "the device path did not run";

    const std::vector<float> cpuRows = floatsOf(readFile(cpuDir.file("MATRIX.UQ3")));
    const std::vector<float> gpuRows = floatsOf(readFile(gpuDir.file("MATRIX.UQ3")));
    ASSERT_EQ(gpuRows.size(), cpuRows.size());
    EXPECT_LT(relativeDiff(rowsFrom(gpuRows, 0, 5, 8), rowsFrom(cpuRows, 0, 5, 8)), 1e-5);
    EXPECT_LT(relativeDiff(fromMatrix(gpu.q, 8, 8), fromMatrix(cpu.q, 8, 8)), 1e-5);
    EXPECT_LT(relativeDiff(fromMatrix(gpu.minque, 3, 3), fromMatrix(cpu.minque, 3, 3)), 1e-4);
    if (block) {
      EXPECT_EQ(readFile(gpuDir.file("MATRIX.UQ5")).size(), readFile(cpuDir.file("MATRIX.UQ5")).size());
    }
  }
}

TEST(DevicePathDeathTest, PriorOtherThanOneFailsTheDebugCheck) {
#ifdef NDEBUG
  GTEST_SKIP() << "the prior check is a debug assertion";
#else
  MinqueSample s = smallSample(policy("hetero1C"));
  // A policy that resets priors would turn 0.3 back into 1 before the inverse, and the check would
  // have nothing to catch.
  ASSERT_FALSE(s.policy.resetPriors);
  s.design.priors[2] = 0.3f;
  HostDevice device;
  device.attach(s);
  TempDir dir;
  EXPECT_DEATH(
      {
        ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
        (void)prepareMinque(s, rows);
      },
      "the device inverse takes no priors");
#endif
}

TEST(ScratchLayout, SamplesOfDifferentSizeAreStoredApart) {
  // Three sizes: the third slot follows from both samples before it, not
  // from the size of the last one.
  const NumericPolicy& p = policy("vcomp1R");
  TempDir dir;
  MinqueSample samples[] = {smallSample(p, 8), smallSample(p, 6), smallSample(p, 7)};
  ScratchLayout layout(3);
  std::vector<ScratchSlot> slots;
  for (MinqueSample& s : samples) slots.push_back(layout.add(s.n(), 5));
  EXPECT_EQ(slots[1].rowByte, 5u * 9 * 4);
  EXPECT_EQ(slots[1].blockByte, (3u * 4 + 8 * 9) * 4);
  // The rows start at 5 * (9 + 7) * 4 = 320 bytes, behind 180 bytes of the sample of 8 records and
  // 140 of the sample of 6. Counting the last size twice would give 280, inside the second
  // sample's rows.
  EXPECT_EQ(slots[2].rowByte, 5u * (9 + 7) * 4);
  EXPECT_EQ(slots[2].blockByte, (2 * 3u * 4 + 8 * 9 + 6 * 7) * 4);
  {
    ScratchFile rows(dir.file("MATRIX.UQ3"), ScratchFile::Mode::Create);
    ScratchFile blocks(dir.file("MATRIX.UQ5"), ScratchFile::Mode::Create);
    for (std::size_t i = 0; i < slots.size(); ++i)
      ASSERT_EQ(prepareMinqueSample(samples[i], rows, blocks, slots[i]), NumericStatus::Ok);
  }
  // Each sample alone, from the start of its own files.
  const std::string rowsAll = readFile(dir.file("MATRIX.UQ3"));
  const std::string blocksAll = readFile(dir.file("MATRIX.UQ5"));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // The sample is prepared a second time and the files are compared byte for byte, so a repeated
    // preparation must give identical floats at another file position.
    MinqueSample& s = samples[i];
    const int n = s.n();
    const ScratchSlot& slot = slots[i];
    TempDir alone;
    {
      ScratchFile rows(alone.file("r"), ScratchFile::Mode::Create);
      ScratchFile blocks(alone.file("b"), ScratchFile::Mode::Create);
      ASSERT_EQ(prepareMinqueSample(s, rows, blocks, ScratchSlot{}), NumericStatus::Ok);
    }
    EXPECT_EQ(rowsAll.substr(slot.rowByte, 5 * uqRowBytes(n)), readFile(alone.file("r"))) << "n = " << n;
    EXPECT_EQ(blocksAll.substr(slot.blockByte, sampleBlockBytes(n, 3)), readFile(alone.file("b"))) << "n = " << n;
    // The generalized inverse reads back from the block.
    ScratchFile blocks(dir.file("MATRIX.UQ5"), ScratchFile::Mode::Read);
    FloatMatrix1 g = floatMatrix(1, 3, 1, 3);
    // The reader needs n to find the inverse, which stands behind the n rows of Q: for n = 8, 288
    // bytes after the start of the slot. The stored floats are read back, not recomputed, so they
    // must be exactly equal.
    readMinqueInverse(blocks, slot, n, 3, g);
    for (int r = 1; r <= 3; ++r)
      for (int c = 1; c <= 3; ++c) EXPECT_EQ(g[r][c], s.minque[r][c]);
  }
}

TEST(ScratchLayout, EqualSizesGiveTheClassicOffsets) {
  const int n = 8, d = 3, levels = 5;
  ScratchLayout layout(d);
  for (int b = 0; b < 4; ++b) {
    const ScratchSlot slot = layout.add(n, levels);
    // One sample's block is 12 + 72 = 84 floats (336 bytes) and its rows are 45 floats (180
    // bytes), so the slots are multiples of these. Level 3 of the second sample is row 5 + 2 = 7
    // counted from 0, at byte 7 * 36 = 252.
    EXPECT_EQ(slot.blockByte, static_cast<std::uint64_t>(b) * (d * (d + 1) + n * (n + 1)) * 4);
    EXPECT_EQ(slot.rowByte, static_cast<std::uint64_t>(b) * levels * (n + 1) * 4);
    EXPECT_EQ(uqRowByte(slot, n, 3), static_cast<std::uint64_t>(b * levels + 2) * (n + 1) * 4);
  }
}

// The message of the RunError that `body` throws ("" when it throws none).
template <class Body>
std::string runErrorOf(Body body, MessageStream* stream = nullptr) {
  // Only a RunError is caught; another exception leaves the function and fails the test. `stream`
  // is written just when one is caught, and otherwise keeps the caller's value.
  try {
    body();
  } catch (const RunError& error) {
    if (stream) *stream = error.stream();
    return error.what();
  }
  return {};
}

TEST(ScratchFile, FaultsThrowTheMessageNamingTheFile) {
  TempDir dir;
  const std::string path = dir.file("MATRIX.UQ2");
  MinqueSample s = smallSample(policy("hetero1R"));
  {
    ScratchFile rows(path, ScratchFile::Mode::Create);
    ASSERT_EQ(prepareProjection(s), NumericStatus::Ok);
    writeUQRows(s, rows, ScratchSlot{});
  }
  // The 100 bytes hold two rows of 36 bytes and 28 bytes of the third. The trace over term A needs
  // three rows, so the file ends in the middle of the last one.
  writeFile(path, readFile(path).substr(0, 100));
  EXPECT_THAT(runErrorOf([&] {
                ScratchFile rows(path, ScratchFile::Mode::Read);
                factorErrorTrace(s, rows, s.design.termRange(1));
              }),
              testing::MatchesRegex("Unexpected end of the scratch file .*MATRIX\\.UQ2\n"));
  EXPECT_THAT(runErrorOf([&] { ScratchFile(dir.file("MATRIX.UQ5"), ScratchFile::Mode::Read); }),
              testing::MatchesRegex("Cannot open the scratch file .*MATRIX\\.UQ5 \\(No such file or directory\\)\n"));
  MessageStream stream = MessageStream::Error;
  EXPECT_EQ(runErrorOf(
                [&] {
                  // The directory does not exist, so the file can be neither opened nor created.
                  // The message and stream given to the constructor take the place of the default
                  // text.
                  ScratchFile(dir.file("missing/MATRIX.UQ4"), ScratchFile::Mode::Update,
                              "Can't Open Matrix File. Quit Analysis! \n", MessageStream::Output);
                },
                &stream),
            "Can't Open Matrix File. Quit Analysis! \n");
  EXPECT_EQ(stream, MessageStream::Output);
}
