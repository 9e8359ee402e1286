#pragma once
// Shared by the two builds of the CULA layer.

#include "platform/cula.h"

namespace marl::cula_detail {

// LAPACK's argument checks; culaNoError when all are valid, otherwise the
// recorded argument error.
culaStatus checkSgesvArguments(int n, int nrhs, const float* a, int lda, const int* ipiv, const float* b, int ldb);
culaStatus checkSgetrfArguments(int m, int n, const float* a, int lda, const int* ipiv);
culaStatus checkSlaswpArguments(int n, const float* a, int lda, int k1, int k2, const int* ipiv, int incx);
culaStatus checkSgesvdArguments(char jobu, char jobvt, int m, int n, const float* a, int lda, const float* s, int ldu,
                                int ldvt);

}  // namespace marl::cula_detail
