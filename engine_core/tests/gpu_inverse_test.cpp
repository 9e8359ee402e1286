/*
 * Tests the one-block and two-block device inverses without needing a device, by running them on
 * HostDeviceOps. The numerical tests turn levels into lists, invert V, which is the identity plus
 * the levels' cross products, and compare the 1-based result with hand-worked values, a dense
 * inverse or the CPU inverses. The injection tests start the driver once per device operation,
 * make that operation fail, and compare exit code and both streams with a table. Together they fix
 * the result, the order of the device operations and the number each check reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_core/device_ops_host.h"
#include "engine_core/gpu_checks.h"
#include "engine_core/gpu_inverse.h"
#include "engine_core/gpu_probe.h"
#include "engine_core/projection.h"
#include "platform/cuda_runtime_layer.h"
#include "tests/support/closeness.h"
#include "tests/support/gpu_test_design.h"
#include "tests/support/process_runner.h"
#include "tests/support/program_table.h"
#include "tests/support/way_out.h"

using marl::test::denseInverse;
using marl::test::Level;
using marl::test::makeLevelLists;

namespace {

using Dense = std::vector<std::vector<double>>;

// The backend is new for this call, so the held-block count after the inverse covers this inverse
// alone. A block that tslSupInv fails to release shows up here in whichever test called the
// helper.
marl::FloatMatrix1 hostSupInv(const std::vector<Level>& levels, int n) {
  const auto lists = makeLevelLists(levels);
  auto result = marl::floatMatrix(1, n, 1, n);
  marl::HostDeviceOps ops;
  marl::tslSupInv(ops, lists.counts, lists.records, lists.coefs, result, n, lists.L);
  EXPECT_EQ(ops.heldBlocks(), 0u) << "a device block left after the inverse";
  return result;
}

// The coefficients that makeLevelLists also builds are not handed on: the two-block inverse works
// from counts and records, so levels given here should have coefficients of 1 to be comparable
// with a reference.
marl::FloatMatrix1 hostRegSupInv(const std::vector<Level>& block1, const std::vector<Level>& block2, int n) {
  const auto lists1 = makeLevelLists(block1), lists2 = makeLevelLists(block2);
  auto result = marl::floatMatrix(1, n, 1, n);
  marl::HostDeviceOps ops;
  marl::tslRegSupInv(ops, lists1.counts, lists1.records, lists2.counts, lists2.records, result, n, lists1.L,
                     lists2.L);
  EXPECT_EQ(ops.heldBlocks(), 0u) << "a device block left after the inverse";
  return result;
}

// V^-1 by the CPU inverse at priors 1, the levels as one term. A record
// listed twice for a level keeps its last value, as on the device.
marl::FloatMatrix1 cpuInverseAtPriorsOne(const std::vector<Level>& levels, int n) {
  marl::test::TermEntries term;
  for (const Level& level : levels) {
    marl::test::LevelEntries entries;
    for (const auto& [record, coef] : level) {
      // Removing the earlier entry before appending makes the last value win: (1, 0.3), (2, 2),
      // (1, 0.5) becomes (2, 2), (1, 0.5). Appending alone would leave record 1 in the level
      // twice.
      std::erase_if(entries, [&](const auto& e) { return e.first == record; });
      entries.emplace_back(record, coef);
    }
    term.push_back(entries);
  }
  const marl::RandomDesign design = marl::test::makeDesign(n, {term}, {1.0f, 1.0f});
  auto result = marl::floatMatrix(1, n, 1, n);
  marl::shermanInverseCPU(design, result, marl::NumericPolicy{});
  return result;
}

}  // namespace

TEST(GpuInverseHost, OneBlockExample) {
  // The upper left block is the inverse of [[2, 1], [1, 2]], whose determinant is 3: records 1 and
  // 2 share a level, which adds 1 to their four elements of the identity.
  const Dense expected = {{2.0 / 3, -1.0 / 3, 0}, {-1.0 / 3, 2.0 / 3, 0}, {0, 0, 1}};
  const auto result = hostSupInv(marl::test::threeRecordExample(), 3);
  marl::test::expectClose(result, marl::test::fromRows(expected), {.absolute = 1e-6});
  EXPECT_EQ(result[3][3], 1.0f);  // a record in no level keeps its identity row
  EXPECT_EQ(result[3][1], 0.0f);
  EXPECT_EQ(result[1][3], 0.0f);
}

TEST(GpuInverseHost, TwoBlockExample) {
  // Record 1 is in one level of each block, so its diagonal element is 1 + 1 + 1 = 3 and inverts
  // to 1/3. Record 2 is in no level and keeps 1.
  const auto result = hostRegSupInv({{{1, 1.0f}}}, {{{1, 1.0f}}}, 2);
  marl::test::expectClose(result, marl::test::fromRows({{1.0 / 3, 0}, {0, 1}}), {.absolute = 1e-6});
}

TEST(GpuInverseHost, RecordListedTwiceKeepsItsLastCoefficient) {
  // z = (0.5, 2): V = [[1.25, 1], [1, 5]], not the (1 + 0.3^2 + ...) of summed entries.
  const std::vector<Level> levels = {{{1, 0.3f}, {2, 2.0f}, {1, 0.5f}}};
  // The reference gets the level with the repetition already resolved, so agreement shows that 0.5
  // replaced 0.3 and was not added to it as 0.8.
  marl::test::expectClose(hostSupInv(levels, 2), marl::test::fromRows(denseInverse(2, {{{{1, 0.5f}, {2, 2.0f}}}})),
                          {.absolute = 1e-6});
}

TEST(GpuInverseHost, EmptyAndZeroLevelsContributeNothing) {
  // Empty levels stand before and after a level that lists records, so a count of zero must not
  // shift which records belong to the next level. V stays the identity, and the tolerance of 0
  // allows no rounding at all.
  const std::vector<Level> levels = {{}, {{1, 0.0f}, {2, 0.0f}}, {}};
  marl::test::expectClose(hostSupInv(levels, 2), marl::test::fromRows({{1, 0}, {0, 1}}), {.absolute = 0.0});
}

TEST(GpuInverseHost, MatchesDenseInverseOnRandomDesigns) {
  struct Case {
    int n, L;
    unsigned seed;
  };
  // The sizes include a single record with a single level as well as designs with far more records
  // than levels, where the product alone is singular and the added identity makes V invertible.
  for (const Case c : {Case{1, 1, 1}, Case{17, 5, 2}, Case{40, 12, 3}, Case{257, 9, 4}}) {
    SCOPED_TRACE(c.n);
    const auto levels = marl::test::randomLevels(c.n, c.L, c.seed, false);
    const auto device = hostSupInv(levels, c.n);
    marl::test::expectClose(device, marl::test::fromRows(denseInverse(c.n, {levels})), {.absolute = 1e-5});
    // A second reference, computed by the CPU code from the same levels. ASSERT_NEAR leaves the
    // test at the first mismatch; with n = 257 a wrong inverse could otherwise report up to 66049
    // elements.
    const auto cpu = cpuInverseAtPriorsOne(levels, c.n);
    for (int i = 1; i <= c.n; ++i)
      for (int j = 1; j <= c.n; ++j) ASSERT_NEAR(device[i][j], cpu[i][j], 1e-5) << "element " << i << ", " << j;
  }
}

TEST(GpuInverseHost, TwoBlocksMatchDenseInverse) {
  // The blocks differ in number of levels and in seed, so mixing up their counts or records would
  // change the result.
  const auto block1 = marl::test::randomLevels(33, 6, 5, true), block2 = marl::test::randomLevels(33, 4, 6, true);
  marl::test::expectClose(hostRegSupInv(block1, block2, 33), marl::test::fromRows(denseInverse(33, {block1, block2})),
                          {.absolute = 1e-5});
}

TEST(GpuInverseHost, DiagonalIsVsDiagonalPlusOne) {
  // Before the solve: V's diagonal is exactly z_r^2 + 1 for every record.
  for (int n : {1, 17, 257}) {
    SCOPED_TRACE(n);
    // One level lists all n records with coefficient 0.5, so U has a single row and each element
    // of the product is 0.5 * 0.5 = 0.25.
    std::vector<Level> levels = {{}};
    for (int r = 1; r <= n; ++r) levels[0].emplace_back(r, 0.5f);
    const auto lists = makeLevelLists(levels);
    // The buffer must start at zero because the scatter routine fills in listed records and leaves
    // the other elements to the caller.
    std::vector<float> U(static_cast<std::size_t>(n), 0.0f);
    marl::scatterLevelRows(lists.counts, lists.records, lists.coefs, U.data(), 1, n);
    marl::HostDeviceOps ops;
    void* block = nullptr;
    // ASSERT, not EXPECT, since the steps below write through the pointer. The size is widened
    // before the multiplication so that n * n is not computed in int.
    ASSERT_EQ(ops.allocate(&block, static_cast<std::size_t>(n) * n * sizeof(float)), 0);
    auto* V = static_cast<float*>(block);
    // Forms U'U with inner dimension 1, the number of levels. The factor 0.0f for the old contents
    // matters because the block has not been initialised.
    ops.sgemm('t', 'n', n, n, 1, 1.0f, U.data(), 1, U.data(), 1, 0.0f, V, n);
    ops.launchMatrixAddI(marl::kernels::matrixAddIShape(n), V, n);
    // 0.25 and 1.25 are exact in binary, so equality can be required. The host backend's block is
    // ordinary memory, which is why the test can read V directly; on the diagonal, row and column
    // order give the same index.
    for (int r = 0; r < n; ++r) EXPECT_EQ(V[static_cast<std::size_t>(r) * n + r], 1.25f);
    ops.release(block);
  }
}

TEST(GpuInverseHost, ScatterAndCopyLayouts) {
  // U is L x n column-major with leading dimension L.
  const auto lists = makeLevelLists({{{2, 3.0f}}, {{1, 4.0f}, {3, 5.0f}}});
  std::vector<float> U(2 * 3, 0.0f);
  marl::scatterLevelRows(lists.counts, lists.records, lists.coefs, U.data(), 2, 3);
  // An entry goes to U[(record - 1) * L + (level - 1)]. With L = 2, record 2 of level 1 lands at
  // index 2, record 1 of level 2 at index 1 and record 3 of level 2 at index 5.
  EXPECT_EQ(U, (std::vector<float>{0, 4, 3, 0, 0, 5}));
  std::fill(U.begin(), U.end(), 0.0f);
  marl::scatterIncidenceRows(lists.counts, lists.records, U.data(), 2, 3);
  // The same three positions as before, now holding 1 in place of the coefficients.
  EXPECT_EQ(U, (std::vector<float>{0, 1, 1, 0, 0, 1}));

  // result[i][j] = R[(i - 1) n + (j - 1)]: no mirroring.
  const float R[4] = {1, 2, 3, 4};
  auto result = marl::floatMatrix(1, 2, 1, 2);
  marl::copyToRowMatrix(R, result, 2);
  // R is deliberately unsymmetric: index (1 - 1) * 2 + (2 - 1) = 1 holds 2 and index 2 holds 3. A
  // real inverse is symmetric, so a transposed copy would go unnoticed in the other tests.
  EXPECT_EQ(result[1][2], 2.0f);
  EXPECT_EQ(result[2][1], 3.0f);
}

TEST(GpuInverseHostDeathTest, RefusesRecordsOutsideTheSample) {
  // With n = 3 and one level, record 4 would fall at index 3 of a three-element U, so the inverse
  // has to refuse it before scattering.
  EXPECT_EXIT(marl::test::runAsProgram([] { hostSupInv({{{4, 1.0f}}}, 3); }), testing::ExitedWithCode(1),
              "level 1 lists record 4");
}

TEST(GpuInverseHostDeathTest, HostBlockFailureEndsWithAllocationMessage) {
  // Lists and result are built with the normal allocator, before the failing one is installed. The
  // replacement happens inside the child process, so the allocation that fails belongs to the
  // inverse and the parent keeps its allocator for the second case.
  const auto lists = makeLevelLists(marl::test::threeRecordExample());
  auto result = marl::floatMatrix(1, 3, 1, 3);
  marl::HostDeviceOps ops;
  auto noMemory = [](std::size_t, std::size_t) -> void* { return nullptr; };
  EXPECT_EXIT(marl::test::runAsProgram([&] {
                marl::setAllocFunction(noMemory);
                marl::tslSupInv(ops, lists.counts, lists.records, lists.coefs, result, 3, lists.L);
              }),
      testing::ExitedWithCode(1), "allocation failure in tslSupInv\\(\\)");
  EXPECT_EXIT(marl::test::runAsProgram([&] {
                marl::setAllocFunction(noMemory);
                marl::tslRegSupInv(ops, lists.counts, lists.records, lists.counts, lists.records, result, 3, 1, 1);
              }),
      testing::ExitedWithCode(1), "allocation failure in tslRegSupInv\\(\\)");
}

namespace {

// How a driver run is expected to end. Runtime and Pending are messages on standard error with
// exit code 255, Cula is a line on standard output with exit code 1, and None is a normal end with
// no output.
enum class Check { Runtime, Pending, Cula, None };

// One row of an injection table. The operation is the 1-based position at which the backend fails,
// while number is the value printed in parentheses after the module path; it is unused for Cula
// and None.
struct InjectionCase {
  int operation;
  Check check;
  int number;
  std::string text;  // step text of a pending-error check, or the CULA line
  std::string error;
};

// For operation 1 of the one-block table this gives the module path, then "(234) : cudaSafeCall()
// Runtime API error : out of memory.". A pending error also carries its step text. Cula and None
// give an empty string, so any output on standard error fails those rows.
std::string expectedStderr(const InjectionCase& c) {
  const std::string where = std::string(marl::shermanModulePath()) + "(" + std::to_string(c.number) + ") : ";
  if (c.check == Check::Runtime) return where + "cudaSafeCall() Runtime API error : " + c.error + ".\n";
  if (c.check == Check::Pending) return where + "cutilCheckMsg() CUTIL CUDA error : " + c.text + " : " + c.error + ".\n";
  return "";
}

void runInjectionTable(const char* command, const std::vector<InjectionCase>& cases) {
  for (const InjectionCase& c : cases) {
    SCOPED_TRACE(std::string(command) + " failing operation " + std::to_string(c.operation));
    // A new process for each row is needed because most failures end the driver, and it also
    // restarts the operation count.
    const auto result =
        marl::test::runProcess({GPU_DRIVER, command, "host", std::to_string(c.operation)});
    EXPECT_EQ(result.err, expectedStderr(c));
    switch (c.check) {
      case Check::Runtime:
      case Check::Pending:
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, "");
        break;
      case Check::Cula:
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.text);
        break;
      case Check::None:
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        break;
    }
  }
}

const std::string kOutOfMemory = "out of memory";
const std::string kInvalidArgument = "invalid argument";
const std::string kLaunchFailure = "unspecified launch failure";
const std::string kBadConfiguration = "invalid configuration argument";
const std::string kBlasFailed = "the function failed to launch on the GPU";
const std::string kProduct = "cublasSgemm() execution failed";
const std::string kSolve = "culaDeviceSgesv() execution failed";
// Derived from the library's status text plus the newline that checkCulaStatus prints, so a change
// in the wording does not break the table.
const std::string kCulaInit = std::string(culaGetStatusString(culaInsufficientRuntime)) + "\n";
const std::string kCulaSolve = "Runtime error (719)\n";

}  // namespace

// Operations are counted in the order they run, so adding or removing a device call in tslSupInv
// shifts the rows after it. One step can own several rows: 4, 5 and 6 are the product's own
// status, its synchronisation and the error left pending. The printed numbers need not rise with
// the operations, as 245 before 244 shows.
TEST(GpuInverseInjection, OneBlockChecksEveryStepWithItsNumber) {
  const std::string addI = "matrixAddI_GPU() execution failed", identity = "initIdentityGPU() execution failed";
  runInjectionTable("sup-inv", {
                                   {1, Check::Runtime, 234, "", kOutOfMemory},
                                   {2, Check::Runtime, 236, "", kInvalidArgument},
                                   {3, Check::Runtime, 241, "", kOutOfMemory},
                                   {4, Check::Pending, 245, kProduct, kBlasFailed},  // cuBLAS status
                                   {5, Check::Runtime, 244, "", kLaunchFailure},
                                   {6, Check::Pending, 245, kProduct, kLaunchFailure},
                                   {7, Check::Pending, 250, addI, kBadConfiguration},  // launch
                                   {8, Check::Runtime, 249, "", kLaunchFailure},
                                   {9, Check::Pending, 250, addI, kLaunchFailure},
                                   {10, Check::Runtime, 255, "", kOutOfMemory},
                                   {11, Check::Runtime, 257, "", kInvalidArgument},
                                   {12, Check::Pending, 265, identity, kBadConfiguration},
                                   {13, Check::Runtime, 264, "", kLaunchFailure},
                                   {14, Check::Pending, 265, identity, kLaunchFailure},
                                   {15, Check::Runtime, 269, "", kOutOfMemory},
                                   {16, Check::Runtime, 270, "", kInvalidArgument},
                                   {17, Check::Cula, 0, kCulaInit, ""},
                                   {18, Check::Cula, 0, kCulaSolve, ""},
                                   {19, Check::Runtime, 299, "", kLaunchFailure},
                                   {20, Check::Pending, 300, kSolve, kLaunchFailure},
                                   {21, Check::Runtime, 305, "", kInvalidArgument},
                                   {22, Check::None, 0, "", ""},
                               });
}

// Row 12 can be worked by hand. The driver lists record 1 once in each block with n = 2, so the
// products sum to [[2, 0], [0, 0]]; without the added identity the second pivot is 0, which gives
// "Data error (2)". Row 16 expects the failed identity launch at 217 with the solver's step text,
// because no check between the two picks it up.
TEST(GpuInverseInjection, TwoBlockChecksEveryStepWithItsNumber) {
  runInjectionTable("reg-sup-inv", {
                                       {1, Check::Runtime, 145, "", kOutOfMemory},
                                       {2, Check::Runtime, 147, "", kInvalidArgument},
                                       {3, Check::Runtime, 150, "", kOutOfMemory},
                                       {4, Check::Runtime, 152, "", kInvalidArgument},
                                       {5, Check::Runtime, 157, "", kOutOfMemory},
                                       {6, Check::Pending, 161, kProduct, kBlasFailed},
                                       {7, Check::Runtime, 160, "", kLaunchFailure},
                                       {8, Check::Pending, 161, kProduct, kLaunchFailure},
                                       {9, Check::Pending, 165, kProduct, kBlasFailed},
                                       {10, Check::Runtime, 164, "", kLaunchFailure},
                                       {11, Check::Pending, 165, kProduct, kLaunchFailure},
                                       // The kernels' synchronisations are not tested. A failed
                                       // matrixAddI_GPU leaves V singular here, which the solver
                                       // reports; a failed initIdentityGPU surfaces after the solve.
                                       {12, Check::Cula, 0, "Data error (2)\n", ""},
                                       {13, Check::None, 0, "", ""},
                                       {14, Check::Runtime, 176, "", kOutOfMemory},
                                       {15, Check::Runtime, 178, "", kInvalidArgument},
                                       {16, Check::Pending, 217, kSolve, kBadConfiguration},
                                       {17, Check::None, 0, "", ""},
                                       {18, Check::Runtime, 189, "", kOutOfMemory},
                                       {19, Check::Runtime, 190, "", kInvalidArgument},
                                       {20, Check::Cula, 0, kCulaInit, ""},
                                       {21, Check::Cula, 0, kCulaSolve, ""},
                                       {22, Check::Runtime, 216, "", kLaunchFailure},
                                       {23, Check::Pending, 217, kSolve, kLaunchFailure},
                                       {24, Check::Runtime, 220, "", kInvalidArgument},
                                       {25, Check::None, 0, "", ""},
                                   });
}

TEST(GpuInverseCuda, FailsAtFirstAllocationWithoutADevice) {
  if (marl::tslGPUnum() > 0) GTEST_SKIP() << "a CUDA device is present";
  const std::string text = marl::cuda::runtimeBuilt() ? "CUDA driver version is insufficient for CUDA runtime version"
                                                      : "no CUDA-capable device is detected";
  // The numbers are those of row 1 in the two injection tables, so the real backend must stop at
  // the same first allocation as the host one.
  for (const auto& [command, number] : {std::pair{"sup-inv", 234}, std::pair{"reg-sup-inv", 145}}) {
    SCOPED_TRACE(command);
    const auto result = marl::test::runProcess({GPU_DRIVER, command, "cuda"});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, std::string(marl::shermanModulePath()) + "(" + std::to_string(number) +
                              ") : cudaSafeCall() Runtime API error : " + text + ".\n");
  }
}

TEST(GpuInverseHost, SolverReportsZeroPivotAsDataError) {
  marl::HostDeviceOps ops;
  float a[4] = {1, 1, 1, 1}, b[4] = {1, 0, 0, 1};
  int ipiv[2] = {};
  // The arguments are valid, so the solver must refuse because culaInitialize has not been called
  // yet. The same call is repeated after initialisation.
  EXPECT_EQ(ops.culaDeviceSgesv(2, 2, a, 2, ipiv, b, 2), culaNotInitialized);
  ASSERT_EQ(ops.culaInitialize(), culaNoError);
  EXPECT_EQ(ops.culaDeviceSgesv(2, 2, a, 2, ipiv, b, 2), culaDataError);
  // The info is read through the global function, not through ops, so the host backend has to
  // record its failures in the same place as the CULA layer. Here 1 - 1 * 1 = 0 at pivot 2.
  EXPECT_EQ(culaGetErrorInfo(), 2);
  ops.culaShutdown();
}

TEST(GpuInverseHost, TwoBlocksEqualTheTrialInverseOnTheCpu) {
  // The random levels of a trial (two crossed factors) as block 1, its fixed
  // levels (interleaved varieties) as block 2.
  constexpr int n = 24;
  // Ten random levels are 4 for the first factor and 6 for the second, since (r - 1) / 4 runs from
  // 0 to 5. Record 6, for example, joins random levels 1 and 5 and fixed level 0, counted from 0.
  std::vector<Level> random(10), fixed(3);
  for (int r = 1; r <= n; ++r) {
    random[static_cast<std::size_t>((r - 1) % 4)].emplace_back(r, 1.0f);
    random[static_cast<std::size_t>(4 + (r - 1) / 4)].emplace_back(r, 1.0f);
    fixed[static_cast<std::size_t>(r % 3)].emplace_back(r, 1.0f);
  }
  // Both factors go into one term, which works because their priors would be 1 alike; the device
  // inverse has no priors to pass.
  marl::test::TermEntries term;
  for (const Level& level : random) term.push_back({level.begin(), level.end()});
  const marl::RandomDesign design = marl::test::makeDesign(n, {term}, {1.0f, 1.0f});
  // The fixed levels are reduced to record numbers, which loses nothing because their coefficients
  // are all 1.
  std::vector<std::vector<int>> fixedRecords;
  for (const Level& level : fixed) {
    fixedRecords.emplace_back();
    for (const auto& entry : level) fixedRecords.back().push_back(entry.first);
  }
  auto cpu = marl::floatMatrix(1, n, 1, n);
  marl::trialInverseCPU(design, marl::test::makeFixed(fixedRecords), cpu, marl::test::policyOf("trialr_varcomp1C"));
  // The device side sees random and fixed levels simply as two blocks added to the identity, so
  // agreement means the CPU trial inverse weights its fixed levels by 1 as well.
  const marl::FloatMatrix1 device = hostRegSupInv(random, fixed, n);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) ASSERT_NEAR(device[i][j], cpu[i][j], 1e-5) << "element " << i << ", " << j;
}
