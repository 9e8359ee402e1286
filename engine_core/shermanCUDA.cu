// Device side of the GPU inverses: the kernels of this module and of the two
// it includes, and the CUDA backend of the device operations, a thin
// pass-through to the runtime, cuBLAS, the kernels and the CULA layer.
#include <cublas_v2.h>
#include <cuda_runtime.h>

#include "engine_core/device_ops.h"
#include "engine_core/gpu_kernels.h"

#include "engine_core/getQ_kernel.cu"
#include "engine_core/initIdentityGPU_kernel.cu"

namespace marl {

// d_XtX_F[y][x] += sum over k of d_VT[x][k] d_S[k] d_VT[y][k].
__global__ void getPinv(float* d_XtX_F, const float* d_VT, const float* d_S, int size) {
  kernels::getPinv(globalX(), globalY(), d_XtX_F, d_VT, d_S, size);
}

// Reciprocals of the singular values above 1e-4.
__global__ void invv(float* d_S, int X_c) { kernels::invv(globalX(), d_S, X_c); }

__global__ void integrate_V2D(float* d_Vinv, int size, const float* d_bV, int height, int width, int row_from,
                              int col_from) {
  kernels::integrateV2D(globalX(), globalY(), d_Vinv, size, d_bV, height, width, row_from, col_from);
}

__global__ void integrate_T_V2D(float* d_Vinv, int size, const float* d_bVT, int height, int width, int row_from,
                                int col_from) {
  kernels::integrateTV2D(globalX(), globalY(), d_Vinv, size, d_bVT, height, width, row_from, col_from);
}

// Adds 1 to each diagonal element.
__global__ void matrixAddI_GPU(float* d_V, int size) { kernels::matrixAddI(globalX(), d_V, size); }

// `height` is part of the interface but not needed.
__global__ void getB_U2d(float* output, int output_height, int output_width, const float* d_U, int /*height*/,
                         int width, int height_from, int width_from) {
  kernels::getBU2d(globalX(), globalY(), output, output_height, output_width, d_U, width, height_from, width_from);
}

// Column scaling by 1/d_S on 16 x 16 blocks; every thread reaches the barrier.
__global__ void myblas_sgemv(float* d_VT, const float* d_S, int size) {
  __shared__ float element[16][16];
  __shared__ float scale[16];
  const kernels::Index x = globalX(), y = globalY();
  kernels::scaleColumnsStage(x, y, threadIdx.x, threadIdx.y, element, scale, d_VT, d_S, size);
  __syncthreads();
  kernels::scaleColumnsApply(x, y, threadIdx.x, threadIdx.y, element, scale, d_VT, size);
}

namespace {

dim3 grid(const kernels::LaunchShape& shape) {
  return dim3(static_cast<unsigned>(shape.gridX), static_cast<unsigned>(shape.gridY));
}
dim3 block(const kernels::LaunchShape& shape) {
  return dim3(static_cast<unsigned>(shape.blockX), static_cast<unsigned>(shape.blockY));
}

cublasOperation_t operation(char trans) { return (trans == 't' || trans == 'T') ? CUBLAS_OP_T : CUBLAS_OP_N; }
cublasSideMode_t side(char s) { return (s == 'r' || s == 'R') ? CUBLAS_SIDE_RIGHT : CUBLAS_SIDE_LEFT; }
cublasFillMode_t fill(char uplo) {
  return (uplo == 'u' || uplo == 'U') ? CUBLAS_FILL_MODE_UPPER : CUBLAS_FILL_MODE_LOWER;
}
cublasDiagType_t diagonal(char diag) { return (diag == 'u' || diag == 'U') ? CUBLAS_DIAG_UNIT : CUBLAS_DIAG_NON_UNIT; }

class CudaDeviceOps : public CulaLayerOps {
 public:
  ~CudaDeviceOps() override {
    if (blas_) cublasDestroy(blas_);
  }
  int allocate(void** pointer, std::size_t bytes) override { return cudaMalloc(pointer, bytes); }
  void release(void* pointer) override { cudaFree(pointer); }
  int copyToDevice(void* device, const void* host, std::size_t bytes) override {
    return cudaMemcpy(device, host, bytes, cudaMemcpyHostToDevice);
  }
  int copyToHost(void* host, const void* device, std::size_t bytes) override {
    return cudaMemcpy(host, device, bytes, cudaMemcpyDeviceToHost);
  }
  int fillZero(void* device, std::size_t bytes) override { return cudaMemset(device, 0, bytes); }
  int synchronize() override { return cudaDeviceSynchronize(); }
  int takeLastError() override { return cudaGetLastError(); }

  int allowMappedHostMemory() override { return cudaSetDeviceFlags(cudaDeviceMapHost); }
  int allocateMappedHost(void** host, std::size_t bytes) override {
    return cudaHostAlloc(host, bytes, cudaHostAllocMapped);
  }
  int mappedDevicePointer(void** device, void* host) override { return cudaHostGetDevicePointer(device, host, 0); }
  int releaseMappedHost(void* host) override { return cudaFreeHost(host); }

  int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda, const float* B,
            int ldb, float beta, float* C, int ldc) override {
    if (const cublasStatus_t created = openBlas(); created != CUBLAS_STATUS_SUCCESS) return created;
    return cublasSgemm(blas_, operation(transa), operation(transb), m, n, k, &alpha, A, lda, B, ldb, &beta, C, ldc);
  }
  int strsm(char sideMode, char uplo, char transa, char diag, int m, int n, float alpha, const float* A, int lda,
            float* B, int ldb) override {
    if (const cublasStatus_t created = openBlas(); created != CUBLAS_STATUS_SUCCESS) return created;
    return cublasStrsm(blas_, side(sideMode), fill(uplo), operation(transa), diagonal(diag), m, n, &alpha, A, lda, B,
                       ldb);
  }

  void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) override {
    matrixAddI_GPU<<<grid(shape), block(shape)>>>(V, size);
  }
  void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) override {
    initIdentityGPU<<<grid(shape), block(shape)>>>(out, size);
  }
  void launchInitIdentityOld(const kernels::LaunchShape& shape, float* out, int size) override {
    initIdentityGPU_old<<<grid(shape), block(shape)>>>(out, size);
  }
  void launchGetQv(const kernels::LaunchShape& shape, float* Qv, const float* Qp, const int* groupStart, int size,
                   int nx) override {
    getQv<<<grid(shape), block(shape)>>>(Qv, Qp, groupStart, size, nx);
  }
  void launchGetW(const kernels::LaunchShape& shape, float* W, const float* Qv, const int* groupStart,
                  int nx) override {
    getW<<<grid(shape), block(shape)>>>(W, Qv, groupStart, nx);
  }
  void launchGetQ(const kernels::LaunchShape& shape, float* B, const float* A, int size) override {
    getQ<<<grid(shape), block(shape)>>>(B, A, size);
  }
  void launchInvv(const kernels::LaunchShape& shape, float* S, int count) override {
    invv<<<grid(shape), block(shape)>>>(S, count);
  }
  void launchGetPinv(const kernels::LaunchShape& shape, float* XtX, const float* VT, const float* S,
                     int size) override {
    getPinv<<<grid(shape), block(shape)>>>(XtX, VT, S, size);
  }
  void launchGetBU2d(const kernels::LaunchShape& shape, float* out, int outHeight, int outWidth, const float* U,
                     int height, int width, int rowFrom, int colFrom) override {
    getB_U2d<<<grid(shape), block(shape)>>>(out, outHeight, outWidth, U, height, width, rowFrom, colFrom);
  }
  void launchIntegrateV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* bV, int height,
                          int width, int rowFrom, int colFrom) override {
    integrate_V2D<<<grid(shape), block(shape)>>>(Vinv, size, bV, height, width, rowFrom, colFrom);
  }
  void launchIntegrateTV2D(const kernels::LaunchShape& shape, float* Vinv, int size, const float* bVT, int height,
                           int width, int rowFrom, int colFrom) override {
    integrate_T_V2D<<<grid(shape), block(shape)>>>(Vinv, size, bVT, height, width, rowFrom, colFrom);
  }
  void launchSgemmNN(const kernels::LaunchShape& shape, int m, int n, const float* A, int lda, const float* B,
                     int ldb, float* C, int ldc, int k, float alpha, float beta) override {
    launchSgemmNNDevice(shape, m, n, A, lda, B, ldb, C, ldc, k, alpha, beta);
  }

 private:
  // The cuBLAS handle, created at the first product: a failure is that
  // product's status.
  cublasStatus_t openBlas() {
    if (blas_) return CUBLAS_STATUS_SUCCESS;
    const cublasStatus_t created = cublasCreate(&blas_);
    if (created != CUBLAS_STATUS_SUCCESS) blas_ = nullptr;
    return created;
  }

  cublasHandle_t blas_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceOps> makeCudaDeviceOps() { return std::make_unique<CudaDeviceOps>(); }

}  // namespace marl
