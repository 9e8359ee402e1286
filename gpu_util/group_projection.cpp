#include "gpu_util/group_projection.h"

#include "gpu_util/lu_inverse.h"

namespace marl::gpu_util {
namespace {

using kernels::Index;

constexpr const char* kIdentityOldFailed = "initIdentityGPU_old() execution failed";
constexpr const char* kCutFailed = "getB_U() execution failed";
constexpr const char* kIntegrateFailed = "integrate_V() execution failed";
constexpr const char* kIntegrateTFailed = "integrate_T_V() execution failed";
constexpr const char* kGroupSumsFailed = "getQv() execution failed";
constexpr const char* kGroupMatrixFailed = "getW() execution failed";
constexpr const char* kInvvFailed = "invv() execution failed";
constexpr const char* kPinvFailed = "getPinv() execution failed";
constexpr const char* kTiledFailed = "gpu_sgemmNN() execution failed";
constexpr const char* kGetQFailed = "getQ() execution failed";

// Check numbers of the steps both routines take from V^-1 on.
struct ProjectionChecks {
  int allocStarts, copyStarts;
  int allocQv, fillQv;
  KernelChecks groupSums;
  int allocW, fillW;
  KernelChecks groupMatrix;
  int allocS, allocU, allocVT;
  int clearW;
  KernelChecks invv, pinv;
  int copyPinv;
  int allocT;
  KernelChecks tiled;
};

constexpr ProjectionChecks kBigQProjection{
    360, 362, 365, 366, {369, 370, kGroupSumsFailed}, 373, 374, {377, 378, kGroupMatrixFailed}, 382, 384, 386,
    440, {447, 448, kInvvFailed}, {451, 452, kPinvFailed}, 456, 460, {463, 464, kTiledFailed}};

constexpr ProjectionChecks k2BProjection{
    850, 852, 855, 856, {859, 860, kGroupSumsFailed}, 863, 864, {867, 868, kGroupMatrixFailed}, 872, 874, 876,
    930, {937, 938, kInvvFailed}, {941, 942, kPinvFailed}, 946, 950, {953, 954, kTiledFailed}};

// Qv = V^-1 X (n x G) and T = W+ Qv' (G x n) on the device, for the final
// product Q = V^-1 - Qv' T; W+ is copied into Wresult on the way.
struct GroupProducts {
  float* Qv;
  float* T;
};

GroupProducts groupProducts(DeviceOps& ops, int n, int G, const float* dVinv, const int* groupStart, float* Wresult,
                            const ProjectionChecks& checks) {
  const std::size_t startBytes = static_cast<std::size_t>(G + 1) * sizeof(int);
  int* dStarts = allocateChecked<int>(ops, startBytes, checks.allocStarts);
  cudaSafeCall(ops.copyToDevice(dStarts, groupStart, startBytes), checks.copyStarts);

  // The group sums add into Qv and W, so both start from zero.
  float* dQv = allocateChecked<float>(ops, floatBytes(n, G), checks.allocQv);
  cudaSafeCall(ops.fillZero(dQv, floatBytes(n, G)), checks.fillQv);
  ops.launchGetQv(lineShape(Index{n} * G), dQv, dVinv, dStarts, n, G);
  afterKernel(ops, checks.groupSums);
  float* dW = allocateChecked<float>(ops, floatBytes(G, G), checks.allocW);
  cudaSafeCall(ops.fillZero(dW, floatBytes(G, G)), checks.fillW);
  ops.launchGetW(lineShape(Index{G} * G), dW, dQv, dStarts, G);
  afterKernel(ops, checks.groupMatrix);
  ops.release(dStarts);

  // W+ = VT' diag(S+) VT from W = U S VT; S+ inverts the values above 1e-4.
  float* dS = allocateChecked<float>(ops, floatBytes(G, 1), checks.allocS);
  float* dU = allocateChecked<float>(ops, floatBytes(G, G), checks.allocU);
  float* dVT = allocateChecked<float>(ops, floatBytes(G, G), checks.allocVT);
  checkCulaStatus(ops.culaInitialize());
  checkCulaStatus(ops.culaDeviceSgesvd('A', 'A', G, G, dW, G, dS, dU, G, dVT, G));
  ops.culaShutdown();
  cudaSafeCall(ops.fillZero(dW, floatBytes(G, G)), checks.clearW);
  ops.launchInvv(lineShape(G), dS, G);
  afterKernel(ops, checks.invv);
  ops.launchGetPinv(planeShape(G, G), dW, dVT, dS, G);
  afterKernel(ops, checks.pinv);
  cudaSafeCall(ops.copyToHost(Wresult, dW, floatBytes(G, G)), checks.copyPinv);
  ops.release(dS);
  ops.release(dU);
  ops.release(dVT);

  float* dT = allocateChecked<float>(ops, floatBytes(G, n), checks.allocT);
  sgemmNN_GPU(ops, G, n, G, 1.0f, dW, G, dQv, G, 0.0f, dT, G);
  afterKernel(ops, checks.tiled);
  ops.release(dW);
  return {dQv, dT};
}

// One of the four blocks Z_ab of the records of block a and the levels of
// block b, cut out of U (whose rows on the device are the records, L levels
// long); column-major levels x records, like U.
struct BlockCut {
  int recordFrom, records, levelFrom, levels;
  int alloc;
  KernelChecks cut;
};

float* cutBlock(DeviceOps& ops, const float* dU, int n, int L, const BlockCut& block) {
  float* out = allocateChecked<float>(ops, floatBytes(block.records, block.levels), block.alloc);
  ops.launchGetBU2d(planeShape(block.levels, block.records), out, block.records, block.levels, dU, n, L,
                    block.recordFrom, block.levelFrom);
  afterKernel(ops, block.cut);
  return out;
}

// C = A1'B1 + A2'B2 (+ I) for the level blocks of two record blocks: rows x
// cols, the first term over levels1 levels, the second over levels2.
struct GramPair {
  const float *A1, *B1;
  int levels1;
  const float *A2, *B2;
  int levels2;
};
struct PairChecks {
  int alloc;
  KernelChecks first, second;
  bool addIdentity;
  KernelChecks identity;
};

float* blockGram(DeviceOps& ops, int rows, int cols, const GramPair& p, const PairChecks& checks) {
  float* C = allocateChecked<float>(ops, floatBytes(rows, cols), checks.alloc);
  const int ld1 = leading(p.levels1), ld2 = leading(p.levels2);
  checkedProduct(ops, 't', 'n', rows, cols, p.levels1, 1.0f, p.A1, ld1, p.B1, ld1, 0.0f, C, leading(rows),
                 checks.first);
  checkedProduct(ops, 't', 'n', rows, cols, p.levels2, 1.0f, p.A2, ld2, p.B2, ld2, 1.0f, C, leading(rows),
                 checks.second);
  if (checks.addIdentity) {
    ops.launchMatrixAddI(lineShape(rows), C, rows);
    afterKernel(ops, checks.identity);
  }
  return C;
}

}  // namespace

int supInvBigQGPU(DeviceOps& ops, const float* U, float* result, int n, int L, const int* groupStart, float* Wresult,
                  int G) {
  float* dV = formVariance(ops, n, U, L, nullptr, 0,
                           {.block1 = {321, 323, {329, 330, kProductFailed}, 330},
                            .allocV = 326,
                            .addIdentity = {333, 334, kMatrixAddIFailed}});
  float* dVinv = deviceIdentity(ops, n, {338, 340, {342, 343, kInitIdentityFailed}});
  invertByLu(ops, n, dV, dVinv, {346, 347, 352, {351, 352, kSolveFailed}, 356, {355, 356, kSolveFailed}});

  const GroupProducts p = groupProducts(ops, n, G, dVinv, groupStart, Wresult, kBigQProjection);
  checkedProduct(ops, 'T', 'n', n, n, G, 1.0f, p.Qv, G, p.T, G, 0.0f, dV, n, {467, 468, kProductFailed});
  ops.launchGetQ(planeShape(n, n), dVinv, dV, n);
  afterKernel(ops, {471, 472, kGetQFailed});
  cudaSafeCall(ops.copyToHost(result, dVinv, floatBytes(n, n)), 478);
  for (float* block : {dV, dVinv, p.Qv, p.T}) ops.release(block);
  return 0;
}

int supInvBigQ2BGPU(DeviceOps& ops, const float* U, float* result, int n, int L, const int* groupStart,
                    float* Wresult, int G) {
  const int n1 = n / 2, n2 = n - n1, l1 = L / 2, l2 = L - l1;
  float* dU = upload(ops, U, floatBytes(L, n), 650, 652);
  float* u11 = cutBlock(ops, dU, n, L, {0, n1, 0, l1, 655, {657, 658, kCutFailed}});
  float* u12 = cutBlock(ops, dU, n, L, {0, n1, l1, l2, 661, {663, 664, kCutFailed}});
  float* u21 = cutBlock(ops, dU, n, L, {n1, n2, 0, l1, 667, {669, 670, kCutFailed}});
  float* u22 = cutBlock(ops, dU, n, L, {n1, n2, l1, l2, 673, {675, 676, kCutFailed}});
  ops.release(dU);

  // The blocks of V: V11 = I + Z1 Z1', V12 = Z1 Z2', V22 = I + Z2 Z2'.
  const KernelChecks noIdentity{};
  float* v11 = blockGram(ops, n1, n1, {u11, u11, l1, u12, u12, l2},
                         {680, {682, 683, kProductFailed}, {685, 686, kProductFailed}, true,
                          {688, 689, kMatrixAddIFailed}});
  float* v12 = blockGram(ops, n1, n2, {u11, u21, l1, u12, u22, l2},
                         {692, {694, 695, kProductFailed}, {697, 698, kProductFailed}, false, noIdentity});
  float* v22 = blockGram(ops, n2, n2, {u21, u21, l1, u22, u22, l2},
                         {701, {703, 704, kProductFailed}, {706, 707, kProductFailed}, true,
                          {709, 710, kMatrixAddIFailed}});
  for (float* block : {u11, u12, u21, u22}) ops.release(block);

  // B11 = V11^-1, then with T12 = V11^-1 V12 the Schur complement
  // S22 = V22 - V12' T12 (in place of V22) and B22 = S22^-1.
  const int ld1 = leading(n1), ld2 = leading(n2);
  float* b11 = deviceIdentity(ops, n1, {714, 715, {717, 718, kIdentityOldFailed}, IdentityKernel::Diagonal});
  invertByLu(ops, n1, v11, b11, {721, 722, 727, {726, 727, kSolveFailed}, 731, {730, 731, kSolveFailed}});
  float* t12 = allocateChecked<float>(ops, floatBytes(n1, n2), 735);
  checkedProduct(ops, 'n', 'n', n1, n2, n1, 1.0f, b11, ld1, v12, ld1, 0.0f, t12, ld1, {737, 738, kProductFailed});
  checkedProduct(ops, 't', 'n', n2, n2, n1, -1.0f, v12, ld1, t12, ld1, 1.0f, v22, ld2, {741, 742, kProductFailed});
  float* b22 = deviceIdentity(ops, n2, {745, 746, {748, 749, kIdentityOldFailed}, IdentityKernel::Diagonal});
  invertByLu(ops, n2, v22, b22, {752, 753, 758, {757, 758, kSolveFailed}, 762, {761, 762, kSolveFailed}});

  // B12 = -T12 B22, B11 = V11^-1 - B12 T12' (= V11^-1 + V11^-1 V12 B22 V21 V11^-1).
  float* b12 = allocateChecked<float>(ops, floatBytes(n1, n2), 766);
  checkedProduct(ops, 'n', 'n', n1, n2, n2, -1.0f, t12, ld1, b22, ld2, 0.0f, b12, ld1, {768, 769, kProductFailed});
  checkedProduct(ops, 'n', 't', n1, n1, n2, -1.0f, b12, ld1, t12, ld1, 1.0f, b11, ld1, {772, 773, kProductFailed});

  // V^-1 = [B11 B12; B12' B22] into the mapped result. The blocks are
  // column-major, the kernels place row-major blocks: a block's columns go
  // to the kernels' rows.
  void* mapped = nullptr;
  cudaSafeCall(ops.mappedDevicePointer(&mapped, result), 777);
  float* dVinv = static_cast<float*>(mapped);
  ops.launchIntegrateV2D(planeShape(n1, n1), dVinv, n, b11, n1, n1, 0, 0);
  afterKernel(ops, {780, 781, kIntegrateFailed});
  ops.launchIntegrateV2D(planeShape(n1, n2), dVinv, n, b12, n2, n1, n1, 0);
  afterKernel(ops, {784, 785, kIntegrateFailed});
  ops.launchIntegrateTV2D(planeShape(n2, n1), dVinv, n, b12, n2, n1, 0, n1);
  afterKernel(ops, {788, 789, kIntegrateTFailed});
  ops.launchIntegrateV2D(planeShape(n2, n2), dVinv, n, b22, n2, n2, n1, n1);
  afterKernel(ops, {792, 793, kIntegrateFailed});
  for (float* block : {v11, v12, v22, t12, b11, b12, b22}) ops.release(block);

  // Q = V^-1 - Qv' T straight into the mapped result: no n x n device matrix.
  const GroupProducts p = groupProducts(ops, n, G, dVinv, groupStart, Wresult, k2BProjection);
  checkedProduct(ops, 'T', 'n', n, n, G, -1.0f, p.Qv, G, p.T, G, 1.0f, dVinv, n, {973, 974, kProductFailed});
  ops.release(p.Qv);
  ops.release(p.T);
  return 0;
}

}  // namespace marl::gpu_util
