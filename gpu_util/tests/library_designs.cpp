/*
 * Runs the same small designs either on the library's routines over a given backend or on the
 * exports of a loaded library, and computes the results they should give. onBackend and exportsOf
 * both fill an Inverses, and runGrouped and runDesign call through it without knowing which side
 * is behind it. denseGrouped takes the same GroupedDesign but works in double precision from the
 * definitions, without those callables. The callables of onBackend refer to the backend they were
 * given, so it must outlive them.
 */
#include "gpu_util/tests/library_designs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "gpu_util/matrixInv.h"

namespace marl::test {
namespace {

// Shifts a zero-based vector to the 1-based form the routines take: element i goes to index i + 1.
IntVector1 intVector(const std::vector<int>& values) {
  IntVector1 v = ivector(1, static_cast<long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<long>(i) + 1] = values[i];
  return v;
}

// W+ by the rule: P = pinv(W) over |s| > 1e-4, plus the small part of W
// itself, (I - W P) W (I - P W), which is sum v v' s over |s| <= 1e-4.
Dense groupPseudoInverse(const Dense& W) {
  const Dense P = symmetricPseudoInverse(W, {1e-4, 0});
  const Dense I = Dense::identity(W.rows());
  // I - W P projects onto the eigenvectors left out of P. For W = diag(4, 1e-6), P is diag(0.25,
  // 0) and the projector diag(0, 1), so the sum is diag(0.25, 1e-6).
  return P + (I - W * P) * W * (I - P * W);
}

// dlsym returns a bare address, so nothing checks that Function matches the export's real
// signature; the aliases in exportsOf have to follow the library's declarations.
template <class Function>
Function exported(void* library, const char* name) {
  auto* function = reinterpret_cast<Function>(dlsym(library, name));
  if (!function) {
    std::fprintf(stderr, "no export %s\n", name);
    std::exit(2);
  }
  return function;
}

}  // namespace

Inverses exportsOf(const char* path) {
  // RTLD_NOW resolves the library's undefined functions at load, so one that is missing fails here
  // and not in the middle of a run. The handle is not closed because the returned function
  // pointers lead into the library.
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    std::exit(2);
  }
  using SupInv = void (*)(const IntVector1&, const IntMatrix1&, const FloatMatrix1&, FloatMatrix1&, int, int);
  using RegSupInv = void (*)(const IntVector1&, const IntMatrix1&, const IntVector1&, const IntMatrix1&,
                             FloatMatrix1&, int, int, int);
  using Grouped = void (*)(const IntVector1&, const IntMatrix1&, const FloatMatrix1&, FloatMatrix1&, int, int,
                           const IntVector1&, FloatMatrix1&, int);
  // The order follows the members of Inverses. The two grouped forms have the same type, so
  // swapping them would still compile. The plain names are found only if the library exports them
  // with C linkage.
  return {exported<SupInv>(library, "tslSupInv"), exported<RegSupInv>(library, "tslRegSupInv"),
          exported<Grouped>(library, "tslSupInv_BigQ"), exported<Grouped>(library, "tslSupInv_BigQ_2B")};
}

// Each callable captures ops by reference and adds it as the first argument, which gives the
// backend routines the same signatures as the exports.
Inverses onBackend(DeviceOps& ops) {
  namespace util = gpu_util;
  return {
      [&ops](const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef, FloatMatrix1& out, int n,
             int L) { util::tslSupInv(ops, counts, obs, coef, out, n, L); },
      [&ops](const IntVector1& counts1, const IntMatrix1& obs1, const IntVector1& counts2, const IntMatrix1& obs2,
             FloatMatrix1& out, int n, int L1, int L2) {
        util::tslRegSupInv(ops, counts1, obs1, counts2, obs2, out, n, L1, L2);
      },
      [&ops](const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef, FloatMatrix1& out, int n,
             int L, const IntVector1& sizes, FloatMatrix1& outW, int G) {
        util::tslSupInv_BigQ(ops, counts, obs, coef, out, n, L, sizes, outW, G);
      },
      [&ops](const IntVector1& counts, const IntMatrix1& obs, const FloatMatrix1& coef, FloatMatrix1& out, int n,
             int L, const IntVector1& sizes, FloatMatrix1& outW, int G) {
        util::tslSupInv_BigQ_2B(ops, counts, obs, coef, out, n, L, sizes, outW, G);
      },
  };
}

GroupedResult runGrouped(const Inverses::Grouped& routine, const GroupedDesign& design) {
  const LevelLists lists = makeLevelLists(design.levels);
  const int G = static_cast<int>(design.groupSizes.size());
  // Both results are allocated here at full size, n x n and G x G; the routine only fills them.
  GroupedResult result{floatMatrix(1, design.n, 1, design.n), floatMatrix(1, G, 1, G)};
  routine(lists.counts, lists.records, lists.coefs, result.Q, design.n, lists.L, intVector(design.groupSizes),
          result.W, G);
  return result;
}

DenseGrouped denseGrouped(const GroupedDesign& design) {
  const Dense Vinv = fromRows(denseInverse(design.n, {design.levels}));
  const int G = static_cast<int>(design.groupSizes.size());
  Dense X(design.n, G);
  int record = 0;
  // The record counter runs on across groups: sizes {2, 2} put records 1 and 2 in column 1 and
  // records 3 and 4 in column 2. The sizes must not sum to more than n, or the row index leaves X.
  for (int j = 1; j <= G; ++j)
    for (int k = 0; k < design.groupSizes[static_cast<std::size_t>(j) - 1]; ++k) X(++record, j) = 1.0;
  // V^-1 is symmetric, so the transpose of this product serves as X'V^-1 below.
  const Dense VinvX = Vinv * X;
  const Dense Wplus = groupPseudoInverse(transpose(X) * VinvX);
  return {Vinv - VinvX * Wplus * transpose(VinvX), Wplus};
}

// The results are dropped: callers look at how the process behaves, not at the numbers. An unknown
// name throws, so a misspelt routine cannot pass as a run.
void runDesign(const Inverses& inverses, const std::string& routine) {
  if (routine == "sup-inv") {
    const LevelLists lists = makeLevelLists(threeRecordExample());
    auto out = floatMatrix(1, 3, 1, 3);
    inverses.supInv(lists.counts, lists.records, lists.coefs, out, 3, lists.L);
  } else if (routine == "reg-sup-inv") {
    const LevelLists block = makeLevelLists({{{1, 1.0f}}});
    auto out = floatMatrix(1, 2, 1, 2);
    // The same block is given twice, so record 1 has 1 + 1 + 1 = 3 on the diagonal of V.
    inverses.regSupInv(block.counts, block.records, block.counts, block.records, out, 2, 1, 1);
  } else if (routine == "big-q" || routine == "big-q-2b") {
    const GroupedDesign design{4, {{{1, 1.0f}, {2, 0.5f}}, {{3, 1.0f}, {4, 2.0f}}}, {2, 2}};
    runGrouped(routine == "big-q" ? inverses.bigQ : inverses.bigQ2B, design);
  } else {
    throw std::invalid_argument("unknown routine " + routine);
  }
}

}  // namespace marl::test
