// cuBLAS and cuSOLVER, opened when a program first calls them.
//
// Only a program that runs on a device calls these libraries, and loading
// them costs hundreds of megabytes, so no program links them: the functions
// the system uses are defined here and forward to the library opened at run
// time. A library that cannot be opened makes its functions return the
// library's "not initialized" status, which every caller checks.

#include <cublas_v2.h>
#include <cusolverDn.h>
#include <dlfcn.h>

#include <mutex>

namespace {

// A shared library that is opened at the first symbol lookup and never closed, so function
// pointers taken from it stay valid until the process ends.
struct LazyLibrary {
  const char* soname;
  const char* fallback;
  void* handle = nullptr;
  // Lets one thread open the library while other first callers wait. A failed attempt also counts
  // as done, so it is not repeated and handle stays null for good.
  std::once_flag opened;

  void* symbol(const char* name) {
    std::call_once(opened, [this] {
      // RTLD_NOW binds the library's references at once, so an unresolved one fails here and not
      // in the middle of a computation. RTLD_LOCAL keeps its symbols from serving libraries loaded
      // later.
      handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
      if (!handle) handle = dlopen(fallback, RTLD_NOW | RTLD_LOCAL);
    });
    // Looking up through the handle searches the opened library, not the whole program. A global
    // search could find the forwarder of the same name defined below, which would then call
    // itself.
    return handle ? dlsym(handle, name) : nullptr;
  }
};

// One object per library, so a program that calls only the cuBLAS forwarders does not open
// cuSOLVER through this code.
LazyLibrary gCublas{MARL_CUBLAS_SONAME, "libcublas.so"};
LazyLibrary gCusolver{MARL_CUSOLVER_SONAME, "libcusolver.so"};

// Function is a plain function type, not a pointer type, so the result is a pointer to it. Null
// passes through both when the library did not open and when it lacks the symbol.
template <class Function>
Function* resolve(LazyLibrary& library, const char* name) {
  return reinterpret_cast<Function*>(library.symbol(name));
}

}  // namespace

// Defines `name` with its declared type, forwarding to the opened library.
#define MARL_FORWARD(library, failure, result, name, parameters, arguments)                  \
  extern "C" result name parameters {                                                        \
    static result(*const function) parameters = resolve<result parameters>(library, #name); \
    return function ? function arguments : failure;                                          \
  }

// Each forwarder looks up its function on its first call and keeps the pointer in a local static,
// whose initialization is thread-safe; later calls cost only a null test. The parentheses around
// the parameter and argument lists keep their commas inside one macro argument. The _v2 names are
// spelled out because #name turns the token into text unexpanded, and that text must be the
// exported symbol: the first cublasCreate_v2 call opens cuBLAS and looks up "cublasCreate_v2".
MARL_FORWARD(gCublas, CUBLAS_STATUS_NOT_INITIALIZED, cublasStatus_t, cublasCreate_v2, (cublasHandle_t * handle),
             (handle))
MARL_FORWARD(gCublas, CUBLAS_STATUS_NOT_INITIALIZED, cublasStatus_t, cublasDestroy_v2, (cublasHandle_t handle),
             (handle))
MARL_FORWARD(gCublas, "the cuBLAS library cannot be opened", const char*, cublasGetStatusString,
             (cublasStatus_t status), (status))
MARL_FORWARD(gCublas, CUBLAS_STATUS_NOT_INITIALIZED, cublasStatus_t, cublasSgemm_v2,
             (cublasHandle_t handle, cublasOperation_t transa, cublasOperation_t transb, int m, int n, int k,
              const float* alpha, const float* A, int lda, const float* B, int ldb, const float* beta, float* C,
              int ldc),
             (handle, transa, transb, m, n, k, alpha, A, lda, B, ldb, beta, C, ldc))
MARL_FORWARD(gCublas, CUBLAS_STATUS_NOT_INITIALIZED, cublasStatus_t, cublasStrsm_v2,
             (cublasHandle_t handle, cublasSideMode_t side, cublasFillMode_t uplo, cublasOperation_t trans,
              cublasDiagType_t diag, int m, int n, const float* alpha, const float* A, int lda, float* B, int ldb),
             (handle, side, uplo, trans, diag, m, n, alpha, A, lda, B, ldb))

MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnCreate,
             (cusolverDnHandle_t * handle), (handle))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnDestroy,
             (cusolverDnHandle_t handle), (handle))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSgesvd_bufferSize,
             (cusolverDnHandle_t handle, int m, int n, int* lwork), (handle, m, n, lwork))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSgesvd,
             (cusolverDnHandle_t handle, signed char jobu, signed char jobvt, int m, int n, float* A, int lda, float* S,
              float* U, int ldu, float* VT, int ldvt, float* work, int lwork, float* rwork, int* info),
             (handle, jobu, jobvt, m, n, A, lda, S, U, ldu, VT, ldvt, work, lwork, rwork, info))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSgetrf_bufferSize,
             (cusolverDnHandle_t handle, int m, int n, float* A, int lda, int* Lwork), (handle, m, n, A, lda, Lwork))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSgetrf,
             (cusolverDnHandle_t handle, int m, int n, float* A, int lda, float* Workspace, int* devIpiv, int* devInfo),
             (handle, m, n, A, lda, Workspace, devIpiv, devInfo))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSgetrs,
             (cusolverDnHandle_t handle, cublasOperation_t trans, int n, int nrhs, const float* A, int lda,
              const int* devIpiv, float* B, int ldb, int* devInfo),
             (handle, trans, n, nrhs, A, lda, devIpiv, B, ldb, devInfo))
MARL_FORWARD(gCusolver, CUSOLVER_STATUS_NOT_INITIALIZED, cusolverStatus_t, cusolverDnSlaswp,
             (cusolverDnHandle_t handle, int n, float* A, int lda, int k1, int k2, const int* devIpiv, int incx),
             (handle, n, A, lda, k1, k2, devIpiv, incx))
