#pragma once
// Inputs of the library's tests: the four inverses as one set of callables
// (the library's routines on a backend, or the exports of the loaded
// library), the small designs the process-level tests run them on, and the
// dense double-precision definitions of their results.

#include <functional>
#include <string>
#include <vector>

#include "engine_core/device_ops.h"
#include "run_support/arrays.h"
#include "tests/support/dense_reference.h"
#include "tests/support/gpu_test_design.h"

namespace marl::test {

struct Inverses {
  std::function<void(const IntVector1&, const IntMatrix1&, const FloatMatrix1&, FloatMatrix1&, int, int)> supInv;
  std::function<void(const IntVector1&, const IntMatrix1&, const IntVector1&, const IntMatrix1&, FloatMatrix1&, int,
                     int, int)>
      regSupInv;
  using Grouped = std::function<void(const IntVector1&, const IntMatrix1&, const FloatMatrix1&, FloatMatrix1&, int,
                                     int, const IntVector1&, FloatMatrix1&, int)>;
  Grouped bigQ, bigQ2B;
};

// The library's routines on one backend.
Inverses onBackend(DeviceOps& ops);
// The exports of the library file at `path`, loaded with dlopen (and kept);
// a library or export that cannot be had ends the program with status 2.
Inverses exportsOf(const char* path);

// Records 1..n in consecutive groups of the given sizes (their sum may be
// below n), with the levels of one block of coefficients.
struct GroupedDesign {
  int n = 0;
  std::vector<Level> levels;
  std::vector<int> groupSizes;
};

struct GroupedResult {
  FloatMatrix1 Q;  // n x n
  FloatMatrix1 W;  // G x G, the pseudo-inverse
};

GroupedResult runGrouped(const Inverses::Grouped& routine, const GroupedDesign& design);

// Q and W+ from their definitions in double precision: V = I + sum z z',
// W = X'V^-1 X, W+ = sum over W's eigenpairs (s, v) of v v'/s where |s| >
// 1e-4 and v v' s otherwise, Q = V^-1 - V^-1 X W+ X'V^-1.
struct DenseGrouped {
  Dense Q, W;
};
DenseGrouped denseGrouped(const GroupedDesign& design);

// The designs of the process-level tests, by routine name: "sup-inv",
// "reg-sup-inv", "big-q", "big-q-2b".
void runDesign(const Inverses& inverses, const std::string& routine);

}  // namespace marl::test
