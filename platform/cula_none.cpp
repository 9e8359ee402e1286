// CPU-only build: no solver can be opened.
#include "platform/cula_internal.h"

using namespace marl::cula_detail;

// Always fails with detail 0, as there is no runtime code to report.
culaStatus culaInitialize() { return culaRecordFailure(culaNoHardware, 0); }

// Nothing is ever opened here, so there is nothing to release.
void culaShutdown() {}

// The argument checks come first, as in the CUDA build, so a bad argument gives the same status
// and position in both. Valid arguments end in culaNotInitialized, even for n = 0, just as with a
// closed solver there.
culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) {
  const culaStatus status = checkSgesvArguments(n, nrhs, a, lda, ipiv, b, ldb);
  return status != culaNoError ? status : culaRecordFailure(culaNotInitialized, 0);
}

culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv) {
  const culaStatus status = checkSgetrfArguments(m, n, a, lda, ipiv);
  return status != culaNoError ? status : culaRecordFailure(culaNotInitialized, 0);
}

culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx) {
  const culaStatus status = checkSlaswpArguments(n, a, lda, k1, k2, ipiv, incx);
  return status != culaNoError ? status : culaRecordFailure(culaNotInitialized, 0);
}

// u and vt are unnamed because neither the checks nor this build use them.
culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float*, int ldu, float*,
                            int ldvt) {
  const culaStatus status = checkSgesvdArguments(jobu, jobvt, m, n, a, lda, s, ldu, ldvt);
  return status != culaNoError ? status : culaRecordFailure(culaNotInitialized, 0);
}
