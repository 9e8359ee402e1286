// Identity kernels; included by shermanCUDA.cu.

namespace marl {

// Sets the diagonal of a zero-filled size x size matrix to 1 (2-D grid).
__global__ void initIdentityGPU(float* d_Output, int size) {
  kernels::initIdentity(globalX(), globalY(), d_Output, size);
}

// The same on a 1-D grid, one thread per diagonal element.
__global__ void initIdentityGPU_old(float* d_Output, int size) {
  kernels::initIdentityOld(globalX(), d_Output, size);
}

}  // namespace marl
