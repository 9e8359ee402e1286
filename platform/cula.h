#pragma once
// Our CULA layer: the dense LAPACK routines the device inverses run on device
// memory (column-major, LAPACK argument conventions), backed by cuSOLVER.
//
// Every call returns a culaStatus. culaGetErrorInfo() gives the detail of the
// last failing call: minus the number of the bad argument (argument error),
// LAPACK's positive info (data error: for the LU routines the index of the
// first exactly zero pivot), or the library or runtime code (BLAS, runtime
// and set-up errors). Without the CUDA runtime in the build culaInitialize
// reports culaNoHardware and the device routines culaNotInitialized.

enum culaStatus : int {
  culaNoError = 0,
  culaNotInitialized = 1,
  culaNoHardware = 2,
  culaInsufficientRuntime = 3,
  culaInsufficientComputeCapability = 4,
  culaInsufficientMemory = 5,
  culaFeatureNotImplemented = 6,
  culaArgumentError = 7,
  culaDataError = 8,
  culaBlasError = 9,
  culaRuntimeError = 10,
};

using culaInfo = int;

// Opens the solver on the current device. Calling it again while open is a no-op.
culaStatus culaInitialize();
// Closes the solver; safe when it was never opened or is already closed.
void culaShutdown();

// LU with partial pivoting of the n x n matrix a, then the solution of the
// nrhs right-hand sides in b, in place (LAPACK sgesv). ipiv: n device ints,
// one-based as in LAPACK.
culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb);
// LU with partial pivoting of the m x n matrix a (LAPACK sgetrf).
culaStatus culaDeviceSgetrf(int m, int n, float* a, int lda, int* ipiv);
// The row interchanges ipiv[k1..k2] (one-based, device ints) applied in
// order to the n columns of a (LAPACK slaswp); incx 1 only.
culaStatus culaDeviceSlaswp(int n, float* a, int lda, int k1, int k2, const int* ipiv, int incx);
// Singular value decomposition a = U S V^T (LAPACK sgesvd); m >= n only
// (m < n gives culaFeatureNotImplemented).
culaStatus culaDeviceSgesvd(char jobu, char jobvt, int m, int n, float* a, int lda, float* s, float* u, int ldu,
                            float* vt, int ldvt);

culaInfo culaGetErrorInfo();
const char* culaGetStatusString(culaStatus status);

// Records a failure as the result of the last call, for other implementations
// of these routines (the host form of the device path) and for tests; returns
// the status.
culaStatus culaRecordFailure(culaStatus status, culaInfo info);
