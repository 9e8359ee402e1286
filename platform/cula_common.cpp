/*
 * Holds what both builds of the layer share: the detail of the last failure, the status texts and
 * the argument checks. A check returns culaNoError or records the first bad argument through
 * argumentError and culaRecordFailure, where culaGetErrorInfo finds it. The checks look only at
 * sizes, letters and null pointers and never read the matrices, which may be in device memory.
 */
#include <algorithm>
#include <cctype>

#include "platform/cula_internal.h"

namespace {

struct CulaErrorState {
  culaInfo lastInfo = 0;
};

CulaErrorState& errorState() {
  static CulaErrorState state;
  return state;
}

// The detail is the negated position: a negative nrhs in culaDeviceSgesv is argument 2 and gives
// -2.
culaStatus argumentError(int position) { return culaRecordFailure(culaArgumentError, -position); }

bool isJob(char job) {
  const char j = static_cast<char>(std::toupper(static_cast<unsigned char>(job)));
  return j == 'A' || j == 'S' || j == 'O' || j == 'N';
}

}  // namespace

// The routines return culaNoError without coming through here, so a success leaves the detail of
// the earlier failure in place.
culaStatus culaRecordFailure(culaStatus status, culaInfo info) {
  errorState().lastInfo = info;
  return status;
}

culaInfo culaGetErrorInfo() { return errorState().lastInfo; }

const char* culaGetStatusString(culaStatus status) {
  switch (status) {
    case culaNoError: return "No error";
    case culaNotInitialized: return "CULA has not been initialized";
    case culaNoHardware: return "No CUDA hardware is available";
    case culaInsufficientRuntime: return "The CUDA runtime or driver is insufficient";
    case culaInsufficientComputeCapability: return "The device's compute capability is insufficient";
    case culaInsufficientMemory: return "Insufficient device memory";
    case culaFeatureNotImplemented: return "The requested feature is not implemented";
    case culaArgumentError: return "Invalid argument";
    case culaDataError: return "Data error";
    case culaBlasError: return "BLAS error";
    case culaRuntimeError: return "Runtime error";
  }
  // Reached only by a value outside the enumeration, such as an int cast to culaStatus.
  return "Unknown CULA status";
}

namespace marl::cula_detail {

culaStatus checkSgesvArguments(int n, int nrhs, const float* a, int lda, const int* ipiv, const float* b, int ldb) {
  if (n < 0) return argumentError(1);
  if (nrhs < 0) return argumentError(2);
  // A null pointer is accepted where the sizes leave nothing to read, here when n is 0.
  if (!a && n > 0) return argumentError(3);
  if (lda < std::max(1, n)) return argumentError(4);
  if (!ipiv && n > 0) return argumentError(5);
  if (!b && n > 0 && nrhs > 0) return argumentError(6);
  if (ldb < std::max(1, n)) return argumentError(7);
  return culaNoError;
}

culaStatus checkSgetrfArguments(int m, int n, const float* a, int lda, const int* ipiv) {
  if (m < 0) return argumentError(1);
  if (n < 0) return argumentError(2);
  if (!a && m > 0 && n > 0) return argumentError(3);
  if (lda < std::max(1, m)) return argumentError(4);
  if (!ipiv && m > 0 && n > 0) return argumentError(5);
  return culaNoError;
}

culaStatus checkSlaswpArguments(int n, const float* a, int lda, int k1, int k2, const int* ipiv, int incx) {
  if (n < 0) return argumentError(1);
  if (!a && n > 0) return argumentError(2);
  if (lda < std::max(1, k2)) return argumentError(3);
  if (k1 < 1) return argumentError(4);
  // k2 equal to k1 - 1 is a valid empty range: k1 = 1 with k2 = 0 passes, and ipiv may then be
  // null.
  if (k2 < k1 - 1) return argumentError(5);
  if (!ipiv && k2 >= k1) return argumentError(6);
  if (incx != 1) return argumentError(7);
  return culaNoError;
}

culaStatus checkSgesvdArguments(char jobu, char jobvt, int m, int n, const float* a, int lda, const float* s, int ldu,
                                int ldvt) {
  const char ju = static_cast<char>(std::toupper(static_cast<unsigned char>(jobu)));
  const char jvt = static_cast<char>(std::toupper(static_cast<unsigned char>(jobvt)));
  if (!isJob(ju)) return argumentError(1);
  // Both jobs cannot be 'O', since each would write its vectors over a.
  if (!isJob(jvt) || (ju == 'O' && jvt == 'O')) return argumentError(2);
  if (m < 0) return argumentError(3);
  if (n < 0) return argumentError(4);
  if (!a && m > 0 && n > 0) return argumentError(5);
  if (lda < std::max(1, m)) return argumentError(6);
  if (!s && m > 0 && n > 0) return argumentError(7);
  // Positions follow culaDeviceSgesvd, whose u and vt are arguments 8 and 10 but are not passed
  // here; hence ldu is 9 and ldvt 11.
  if (ldu < 1 || ((ju == 'A' || ju == 'S') && ldu < m)) return argumentError(9);
  // For m = 3 and n = 5, 'A' needs ldvt of at least 5 and 'S' at least 3; other jobs need only 1.
  if (ldvt < 1 || (jvt == 'A' && ldvt < n) || (jvt == 'S' && ldvt < std::min(m, n))) return argumentError(11);
  return culaNoError;
}

}  // namespace marl::cula_detail
