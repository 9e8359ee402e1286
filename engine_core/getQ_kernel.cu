// Kernels of the Q projection on grouped fixed effects; included by shermanCUDA.cu.

namespace marl {

// d_Qv[i][j] += sum of row i of d_Qp over the columns of group j.
__global__ void getQv(float* d_Qv, const float* d_Qp, const int* d_Xn_sumi, int size, int nx) {
  kernels::getQv(globalX(), d_Qv, d_Qp, d_Xn_sumi, size, nx);
}

// d_W[i][j] += sum of column j of d_Qv over the rows of group i.
__global__ void getW(float* d_W, const float* d_Qv, const int* d_Xn_sumi, int nx) {
  kernels::getW(globalX(), d_W, d_Qv, d_Xn_sumi, nx);
}

// d_B -= d_A.
__global__ void getQ(float* d_B, const float* d_A, int size) { kernels::getQ(globalX(), globalY(), d_B, d_A, size); }

}  // namespace marl
