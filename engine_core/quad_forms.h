#pragma once
// Quadratic forms of MINQUE, the right-hand sides q[i] = y^T Q V_i Q y of a
// trait vector y (elements 1..n of the sample), and the cross forms
// y1^T Q V_i Q y2 of two traits. Each returns the sum rounded to float; the
// running sums are float or double as the program's policy says.
//
// The file forms read UQRows (or the Q rows of a QSampleBlock) of the sample
// of `s` (its n and row buffer); "from the current position" means the caller
// has positioned the file at the first row to read.

#include "engine_core/minque.h"
#include "engine_core/numeric_policy.h"
#include "engine_core/random_design.h"
#include "engine_core/scratch_file.h"
#include "run_support/arrays.h"

namespace marl {

// Reads the rows of levels `rows` from the current position; t_l = row . y.
// Stores t_l = z_l^T Q y at levelQy[l] (when given; other entries untouched)
// and returns sum t_l^2 = y^T Q V_t Q y.
float factorQuadForm(MinqueSample& s, ScratchFile& file, LevelRange rows, const FloatVector1& y,
                     FloatVector1* levelQy);
// sum over positions i of (rowA_i . y)(rowB_i . y), rows sought in the sample
// at `slot`, paired up to the shorter range: y^T Q U_A U_B^T Q y (the caller
// doubles it for the covariance component).
float covQuadForm(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b,
                  const FloatVector1& y);
// The cross form of two traits: sum over positions i of (rowA_i . y1)(rowB_i . y2),
// y1^T Q U_A U_B^T Q y2, the same way and at the same width.
float covCrossQuadForm(MinqueSample& s, ScratchFile& file, const ScratchSlot& slot, LevelRange a, LevelRange b,
                       const FloatVector1& y1, const FloatVector1& y2);
// sum_i (row_i . y)^2 over n rows of Q read from the current position (the Q
// part of a QSampleBlock): y^T Q Q y.
float errorQuadForm(MinqueSample& s, ScratchFile& file, const FloatVector1& y);
// The same over Q in memory (s.q).
float errorQuadFormMem(const MinqueSample& s, const FloatVector1& y);

// Cross forms of two traits.
float factorCrossQuadForm(MinqueSample& s, ScratchFile& file, LevelRange rows, const FloatVector1& y1,
                          const FloatVector1& y2);
float errorCrossQuadForm(MinqueSample& s, ScratchFile& file, const FloatVector1& y1, const FloatVector1& y2);
float errorCrossQuadFormMem(const MinqueSample& s, const FloatVector1& y1, const FloatVector1& y2);

}  // namespace marl
