// Device side of the GPU inverses: the kernels of this module and of the two
// it includes, and the CUDA backend of the device operations, a thin
// pass-through to the runtime, cuBLAS and the CULA layer.
#include <cublas_v2.h>
#include <cuda_runtime.h>

#include "device_ops.h"
#include "gpu_kernels.h"

#include "getQ_kernel.cu"
#include "initIdentityGPU_kernel.cu"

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

class CudaDeviceOps : public DeviceOps {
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

  int sgemm(char transa, char transb, int m, int n, int k, float alpha, const float* A, int lda, const float* B,
            int ldb, float beta, float* C, int ldc) override {
    if (!blas_) {
      const cublasStatus_t created = cublasCreate(&blas_);
      if (created != CUBLAS_STATUS_SUCCESS) {
        blas_ = nullptr;
        return created;
      }
    }
    return cublasSgemm(blas_, operation(transa), operation(transb), m, n, k, &alpha, A, lda, B, ldb, &beta, C, ldc);
  }

  void launchMatrixAddI(const kernels::LaunchShape& shape, float* V, int size) override {
    matrixAddI_GPU<<<grid(shape), block(shape)>>>(V, size);
  }
  void launchInitIdentity(const kernels::LaunchShape& shape, float* out, int size) override {
    initIdentityGPU<<<grid(shape), block(shape)>>>(out, size);
  }

  culaStatus culaInitialize() override { return ::culaInitialize(); }
  culaStatus culaDeviceSgesv(int n, int nrhs, float* a, int lda, int* ipiv, float* b, int ldb) override {
    return ::culaDeviceSgesv(n, nrhs, a, lda, ipiv, b, ldb);
  }
  void culaShutdown() override { ::culaShutdown(); }

 private:
  cublasHandle_t blas_ = nullptr;
};

}  // namespace

std::unique_ptr<DeviceOps> makeCudaDeviceOps() { return std::make_unique<CudaDeviceOps>(); }

}  // namespace marl
