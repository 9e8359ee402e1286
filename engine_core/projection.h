#pragma once
// The inverse of a sample's variance matrix on the CPU and the MINQUE
// projection Q = V^-1 - V^-1 X (X^T V^-1 X)^- X^T V^-1.
//
// V = theta_e I + sum over the levels l of kept terms of theta(l) z_l z_l^T,
// X the 0/1 incidence of the fixed levels (environments). Everything is held
// in single precision; the running sums are float or double as the program's
// policy says (inverseSums, projectionSums), and so are the prior skip
// threshold and the fixed-incidence form.

#include "engine_core/numeric_policy.h"
#include "engine_core/numeric_report.h"
#include "engine_core/numeric_status.h"
#include "engine_core/random_design.h"
#include "run_support/arrays.h"

namespace marl {

// Fills rows and columns 1..design.n of vinv with V^-1 by Sherman-Morrison
// updates, levels L down to 1. A term whose prior has |prior| <= the
// program's inverseSkipThreshold adds nothing. The error prior sits at
// design.priors[F + 1]; zero is not guarded (infinite diagonal).
// `threads`: threads that share the rows of each pass (the result is the
// same for any number). Returns whether every update's denominator
// h z^T V^-1 z + 1 was positive: with negative priors it need not be, and the
// matrix is then no inverse of a positive definite V.
bool shermanInverseCPU(const RandomDesign& design, FloatMatrix1& vinv, const NumericPolicy& policy, int threads = 1);

// Adds alpha z_g z_h^T to the matrix whose inverse m holds (rows and columns
// 1..design.n, the full matrix, which need not be symmetric), for every
// position j of the levels of g and h (level g.first + j with level
// h.first + j, up to the shorter range), by Sherman-Morrison: u = m z_g,
// v = z_h^T m, den = alpha z_h^T m z_g + 1 (double),
// m <- m - (alpha / den) u v^T. u and v are summed at the policy's
// inverseSums width. Stops and returns false at a denominator that is not
// positive (m is then partly updated). `threads` share the rows of each
// update (the result is the same for any number).
bool shermanCovarianceUpdate(const RandomDesign& design, LevelRange g, LevelRange h, float alpha, FloatMatrix1& m,
                             const NumericPolicy& policy, int threads = 1);

// The same with the fixed levels' incidence added, V + X X^T, each fixed
// level (in the list form) updated with weight 1 after the random levels,
// from the last to the first. The regional-trial engines form this matrix,
// the same one as the device's two-block inverse; Q is the same as from V.
void trialInverseCPU(const RandomDesign& design, const FixedIncidence& fixed, FloatMatrix1& vinv,
                     const NumericPolicy& policy, int threads = 1);

// Replaces V^-1 (rows and columns 1..n of m) by Q, symmetric. vx (n x a)
// ends holding V^-1 X and w (a x a) the generalized inverse of X^T V^-1 X
// (svdPinv with the program's rule, so a fixed level without records or a
// confounded one is dropped). The incidence is read in the program's
// fixedForm: the list form needs fixed.records.
NumericStatus getQProjection(FloatMatrix1& m, int n, const FixedIncidence& fixed, FloatMatrix1& vx, FloatMatrix1& w,
                             const NumericPolicy& policy, NumericReport* report = nullptr);

}  // namespace marl
