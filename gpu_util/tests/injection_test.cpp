// Failure injection: each inverse runs on the host backend with its k-th
// device operation failing, for every k, and must end as that step's check
// says: the CUDA checks with their numbers on standard error and status -1
// (255), CULA failures on standard output and status 1. The expected steps
// are listed in call order; each expands to the outcomes of its operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_core/gpu_checks.h"
#include "gpu_util/matrixInv.h"
#include "platform/cula.h"
#include "tests/support/process_runner.h"

namespace {

struct Outcome {
  int exitCode;
  std::string out, err;
};
using Outcomes = std::vector<Outcome>;

const std::string kOutOfMemory = "out of memory";
const std::string kInvalidArgument = "invalid argument";
const std::string kLaunchFailure = "unspecified launch failure";
const std::string kBadConfiguration = "invalid configuration argument";
const std::string kBlasFailed = "the function failed to launch on the GPU";

const char* sherman() { return marl::shermanModulePath(); }

Outcome safeCall(int number, const std::string& error, const char* module = sherman()) {
  return {255, "", std::string(module) + "(" + std::to_string(number) + ") : cudaSafeCall() Runtime API error : " +
                       error + ".\n"};
}
Outcome cutil(int number, const std::string& text, const std::string& error) {
  return {255, "", std::string(sherman()) + "(" + std::to_string(number) + ") : cutilCheckMsg() CUTIL CUDA error : " +
                       text + " : " + error + ".\n"};
}
const Outcome kCompletes{0, "", ""};

// The steps, each giving the outcomes of its operations in order.
Outcomes alloc(int number) { return {safeCall(number, kOutOfMemory)}; }
Outcomes call(int number) { return {safeCall(number, kInvalidArgument)}; }
Outcomes upload(int allocNumber, int copyNumber) { return {alloc(allocNumber)[0], call(copyNumber)[0]}; }
// A kernel launch, the synchronisation and the pending error.
Outcomes kernel(int sync, int error, const std::string& text) {
  return {cutil(error, text, kBadConfiguration), safeCall(sync, kLaunchFailure), cutil(error, text, kLaunchFailure)};
}
// A cuBLAS call checked as a step: its status goes to the error's number.
Outcomes blas(int sync, int error, const std::string& text) {
  return {cutil(error, text, kBlasFailed), safeCall(sync, kLaunchFailure), cutil(error, text, kLaunchFailure)};
}
// A cuBLAS call of which only the status is checked; its synchronisation is not.
Outcomes blasStatus(int number, const std::string& text) { return {cutil(number, text, kBlasFailed), kCompletes}; }
// CULA: opening the solver, then its routines.
Outcomes cula(int routines) {
  Outcomes outcomes = {{1, std::string(culaGetStatusString(culaInsufficientRuntime)) + "\n", ""}};
  outcomes.insert(outcomes.end(), static_cast<std::size_t>(routines), {1, "Runtime error (719)\n", ""});
  return outcomes;
}
// The tiled product's launch and its own launch check, then the step's checks.
Outcomes tiled(int sync, int error) {
  const Outcome failure{1, "", "\n FAILURE in " + std::string(marl::gpuBlas3ModulePath()) + ", line 283\n"};
  return {failure, failure, safeCall(sync, kLaunchFailure),
          cutil(error, "gpu_sgemmNN() execution failed", kLaunchFailure)};
}

Outcomes join(std::initializer_list<Outcomes> steps) {
  Outcomes all;
  for (const Outcomes& step : steps) all.insert(all.end(), step.begin(), step.end());
  return all;
}

const std::string kProduct = "cublasSgemm() execution failed";
const std::string kSolve = "cublasStrsm() execution failed";
const std::string kAddI = "matrixAddI_GPU() execution failed";

// The LU inverse: pivots, CULA's factorisation and row interchanges, the two solves.
Outcomes luSteps(int allocPivots, int fillPivots, const Outcomes& lower, const Outcomes& upper) {
  return join({alloc(allocPivots), call(fillPivots), cula(2), lower, upper});
}

void runTable(const std::string& routine, const Outcomes& table) {
  const auto count = marl::test::runProcess({GPU_UTIL_DRIVER, "count", routine});
  ASSERT_EQ(count.exitCode, 0) << count.err;
  ASSERT_EQ(std::stoul(count.out), table.size()) << "the table must list every operation of " << routine;
  for (std::size_t k = 1; k <= table.size() + 1; ++k) {
    SCOPED_TRACE(routine + ", failing operation " + std::to_string(k));
    const Outcome& expected = k <= table.size() ? table[k - 1] : kCompletes;
    const auto result = marl::test::runProcess({GPU_UTIL_DRIVER, "host", routine, std::to_string(k)});
    EXPECT_EQ(result.exitCode, expected.exitCode);
    EXPECT_EQ(result.out, expected.out);
    EXPECT_EQ(result.err, expected.err);
  }
}

// The steps both group-summed forms take from V^-1 on: the one-block form's
// numbers, which the block-wise form has `offset` higher.
Outcomes projectionSteps(int offset) {
  auto at = [offset](int number) { return number + offset; };
  return join({upload(at(360), at(362)), alloc(at(365)), call(at(366)),
               kernel(at(369), at(370), "getQv() execution failed"), alloc(at(373)), call(at(374)),
               kernel(at(377), at(378), "getW() execution failed"), alloc(at(382)), alloc(at(384)), alloc(at(386)),
               cula(1), call(at(440)), kernel(at(447), at(448), "invv() execution failed"),
               kernel(at(451), at(452), "getPinv() execution failed"), call(at(456)), alloc(at(460)),
               tiled(at(463), at(464))});
}

}  // namespace

TEST(LibraryInjection, OneBlockInverse) {
  // This form checks only cuBLAS's status after the product, and no kernel:
  // a failed matrixAddI_GPU leaves V = U'U, singular for this design, and a
  // failed identity kernel a zero result that no check sees.
  runTable("sup-inv", join({upload(241, 243), alloc(248), blasStatus(251, kProduct),
                            {{1, "Data error (2)\n", ""}, kCompletes},  // matrixAddI_GPU, synchronisation
                            alloc(260), call(262), {kCompletes, kCompletes},  // initIdentityGPU
                            luSteps(273, 274, blasStatus(290, kSolve), blasStatus(296, kSolve)), call(305)}));
}

TEST(LibraryInjection, TwoBlockInverse) {
  runTable("reg-sup-inv",
           join({upload(151, 153), upload(156, 158), alloc(163), blas(166, 167, kProduct), blas(170, 171, kProduct),
                 {{1, "Data error (2)\n", ""}, kCompletes}, alloc(182), call(184), {kCompletes, kCompletes},
                 luSteps(195, 196, blasStatus(210, kSolve), blasStatus(216, kSolve)), call(226)}));
}

TEST(LibraryInjection, GroupSummedInverse) {
  runTable("big-q",
           join({upload(321, 323), alloc(326), blas(329, 330, kProduct), kernel(333, 334, kAddI), alloc(338),
                 call(340), kernel(342, 343, "initIdentityGPU() execution failed"),
                 luSteps(346, 347, blas(351, 352, kSolve), blas(355, 356, kSolve)), projectionSteps(0),
                 blas(467, 468, kProduct), kernel(471, 472, "getQ() execution failed"), call(478)}));
}

TEST(LibraryInjection, BlockwiseGroupSummedInverse) {
  const char* module = marl::gpu_util::matrixInvModulePath();
  const std::string cut = "getB_U() execution failed", identity = "initIdentityGPU_old() execution failed";
  const std::string integrate = "integrate_V() execution failed";
  runTable("big-q-2b",
           join({{safeCall(172, kInvalidArgument, module), safeCall(184, kOutOfMemory, module)},
                 upload(650, 652), alloc(655), kernel(657, 658, cut), alloc(661), kernel(663, 664, cut), alloc(667),
                 kernel(669, 670, cut), alloc(673), kernel(675, 676, cut),
                 alloc(680), blas(682, 683, kProduct), blas(685, 686, kProduct), kernel(688, 689, kAddI),
                 alloc(692), blas(694, 695, kProduct), blas(697, 698, kProduct),
                 alloc(701), blas(703, 704, kProduct), blas(706, 707, kProduct), kernel(709, 710, kAddI),
                 alloc(714), call(715), kernel(717, 718, identity),
                 luSteps(721, 722, blas(726, 727, kSolve), blas(730, 731, kSolve)),
                 alloc(735), blas(737, 738, kProduct), blas(741, 742, kProduct),
                 alloc(745), call(746), kernel(748, 749, identity),
                 luSteps(752, 753, blas(757, 758, kSolve), blas(761, 762, kSolve)),
                 alloc(766), blas(768, 769, kProduct), blas(772, 773, kProduct), call(777),
                 kernel(780, 781, integrate), kernel(784, 785, integrate),
                 kernel(788, 789, "integrate_T_V() execution failed"), kernel(792, 793, integrate),
                 projectionSteps(490), blas(973, 974, kProduct), {safeCall(204, kInvalidArgument, module)}}));
}
