#pragma once
// Dense numerical kernels: Student t tail probability, SVD pseudo-inverse of a
// symmetric positive semi-definite matrix, Gauss-Jordan sweeps.

#include <cstdio>

#include "engine_core/numeric_policy.h"
#include "engine_core/numeric_report.h"
#include "engine_core/numeric_status.h"
#include "run_support/arrays.h"

namespace marl {

// Two-sided P(|T| >= |t|) for Student's t with df degrees of freedom, where the
// caller forms x = df / (df + t*t) in double; df1 must be 1. Writes p and a
// density term; returns 1. df < 1 gives p = 1.
int tTailProbability(int df, int df1, double x, double& p, double& density);

// Where svdPinv writes the "%d: %f\t" entries of programs that log dropped
// singular values (the singular value log); nullptr: not written.
void setSingularValueLog(std::FILE* log);
std::FILE* singularValueLog();

// Replaces the n x n symmetric PSD matrix A (1-based) by its pseudo-inverse
// V diag(w+) V^T. w (1..n) and V (n x n) are the caller's work arrays and hold
// the singular values and right vectors afterwards. Singular values that fail
// the rule are dropped and reported as the rule says: into `report` when
// given, else at once. A decomposition that does not converge returns
// SvdNoConvergence.
NumericStatus svdPinv(FloatMatrix1& A, FloatVector1& w, FloatMatrix1& V, int n, const SvdRule& rule,
                      NumericReport* report = nullptr);

// In-place inverse without row exchanges; an exact zero pivot becomes 1e-9f.
void sweepInverse(FloatMatrix1& A, int n);
// A is n x (n+1): columns 1..n the coefficients, column n+1 the right-hand
// side; afterwards column n+1 holds the solution and 1..n the inverse.
// Pivots at or below 1e-6 become 1e-6.
void sweepSolve(FloatMatrix1& A, int n);

}  // namespace marl
