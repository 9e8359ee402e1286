#pragma once
// Inverses of the variance matrix on the CUDA device. They take no priors:
// V = I + Z Z^T (one block with coefficients) or I + Z1 Z1^T + Z2 Z2^T (two
// blocks of 0/1 incidence). Callers test tslGPUnum() first.

#include "arrays.h"

namespace marl {

void tslSupInv(const IntVector1& counts, const IntMatrix1& recordRows, const FloatMatrix1& coefRows,
               FloatMatrix1& result, int n, int L);
void tslRegSupInv(const IntVector1& counts1, const IntMatrix1& recordRows1, const IntVector1& counts2,
                  const IntMatrix1& recordRows2, FloatMatrix1& result, int n, int L1, int L2);

}  // namespace marl
