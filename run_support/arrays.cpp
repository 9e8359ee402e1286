/*
 * Allocates zero-filled memory for index ranges lo..hi and gives typed vectors and matrices over
 * it. Each factory below only picks an element type and failure messages; the containers'
 * constructors then call allocBlock, which checks the range and its byte size before it asks for
 * memory. The replaceable allocator is shared program-wide state, so a change affects later
 * allocations.
 */
#include "run_support/arrays.h"

#include <cstdint>
#include <limits>

#include "run_support/run_error.h"

namespace marl {
namespace {
AllocFunction gAlloc = nullptr;
}

void setAllocFunction(AllocFunction fn) { gAlloc = fn; }

namespace detail {

void* allocBlock(long lo, long hi, std::size_t size, const char* failMessage) {
  // hi == lo - 1 is an empty range; anything below it is no range at all.
  if (hi < lo - 1) throw AllocationFailure(failMessage);
  // Subtracting as unsigned avoids signed overflow on very wide ranges. For lo 1 and hi 0 the
  // difference wraps round and the + 1 brings count to 0.
  const std::uint64_t count = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
  if (count > std::numeric_limits<std::size_t>::max() / size) throw AllocationFailure(failMessage);
  // At least one element: calloc(0) may return NULL, which is no failure.
  const std::size_t elements = count == 0 ? 1 : static_cast<std::size_t>(count);
  // A hook's block must be zero-filled and releasable with std::free, which is how the containers
  // give it back.
  void* block = gAlloc ? gAlloc(elements, size) : std::calloc(elements, size);
  if (!block) throw AllocationFailure(failMessage);
  return block;
}

}  // namespace detail

FloatVector1 floatVector(long nl, long nh) { return FloatVector1(nl, nh, "allocation failure in dvector()"); }
DoubleVector1 doubleVector(long nl, long nh) { return DoubleVector1(nl, nh, "allocation failure in dvector()"); }
IntVector1 ivector(long nl, long nh) { return IntVector1(nl, nh, "allocation failure in ivector()"); }

FloatMatrix1 floatMatrix(long nrl, long nrh, long ncl, long nch) {
  return FloatMatrix1(nrl, nrh, ncl, nch, "allocation failure 1 in dmatrix()", "allocation failure 2 in dmatrix()");
}
IntMatrix1 imatrix(long nrl, long nrh, long ncl, long nch) {
  return IntMatrix1(nrl, nrh, ncl, nch, "allocation failure 1 in imatrix()", "allocation failure 2 in imatrix()");
}
// A len[i] of -1 gives an empty row; anything lower throws.
IntMatrix1 imatrix(long nrh, long ncl, const IntVector1& len) {
  return IntMatrix1(nrh, ncl, len, "allocation failure 1 in imatrix()", "allocation failure 2 in imatrix()");
}

}  // namespace marl
