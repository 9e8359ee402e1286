/*
 * Fixes at compile time, one constant per analysis engine, the choices that decide how a sample's
 * numbers round and which singular values survive. A MinqueSample holds its policy by reference,
 * which suits these constants because they last for the whole run. The preparation then follows
 * that policy from the inverse of V through the projection and M to svdPinv, where SvdRule decides
 * what is inverted and what becomes 0. Designated initializers must keep the order in which the
 * fields are declared.
 */
#pragma once
// The numerical policy of every analysis engine (fields left out keep the
// defaults of NumericPolicy). Thresholds and sum widths are part of each
// program's results.

#include "numeric_policy.h"

namespace marl::policies {

using enum SumWidth;
using enum FixedForm;

inline constexpr NumericPolicy hetero0R{.svd = {.threshold = 1e-8}, .fixedForm = List, .builder = MinqueBuilder::Matrix};
// No float equals the double 1e-6 (the nearest, about 9.99999997e-7, lies below it), so inclusive
// and strict tests keep the same values here. Log records only values <= 0: a dropped 5e-7 becomes
// 0 without an entry.
inline constexpr NumericPolicy vcomp0R{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log}, .fixedForm = List, .builder = MinqueBuilder::Matrix};
// With the priors reset to 1, no random term falls under the inverse's skip threshold.
inline constexpr NumericPolicy vcomp0C{.svd = {.threshold = 1e-6, .report = SvdReport::Log}, .fixedForm = List, .builder = MinqueBuilder::Matrix, .resetPriors = true};
inline constexpr NumericPolicy covcomp0C{.svd = {.threshold = 1e-6}, .fixedForm = List, .builder = MinqueBuilder::Matrix, .resetPriors = true};
// The builder stays None and the fixed form Grouped, so a changed default in NumericPolicy reaches
// this policy directly.
inline constexpr NumericPolicy covcomp0R{.svd = {.threshold = 1e-6}};
inline constexpr NumericPolicy covcomp1R{.svd = {.threshold = 1e-6}};
// A prior of 1e-9 would enter the inverse under this skip threshold, but be skipped under the
// default 1e-8.
inline constexpr NumericPolicy hetero0C{.svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Matrix, .resetPriors = true};
inline constexpr NumericPolicy seedagrocov{.svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueUnflushed}, .halvesInverse = true, .fixedForm = List, .builder = MinqueBuilder::SeedAgro, .resetPriors = true};
inline constexpr NumericPolicy locusgxe{.svd = {.threshold = 1e-8}, .inverseSums = Float, .builder = MinqueBuilder::Var, .errorErrorTraceSums = Float};
// Differs from hetero1C only in matDone.
inline constexpr NumericPolicy hetero1R{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var, .matDone = true};
inline constexpr NumericPolicy hetero1C{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var};
// The lowest SVD threshold here: a singular value of 1e-9 is inverted to about 1e9, where the
// other policies zero it.
inline constexpr NumericPolicy covcomp1C{.svd = {.threshold = 1e-10}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var};
inline constexpr NumericPolicy locuscond1F{.svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var, .factorErrorTraceSums = Float};
inline constexpr NumericPolicy locuscond1{.svd = {.threshold = 1e-8, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .builder = MinqueBuilder::Var};
// Width alters results, not just speed: in float, 16777216 + 1 stays 16777216. Only the SVD report
// differs from contrib1C.
inline constexpr NumericPolicy contrib0C{.svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .projectionSums = Float, .builder = MinqueBuilder::Var, .uqRowSums = Float, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorQuadSums = Float, .errorQuadMemSums = Float};
inline constexpr NumericPolicy contrib1C{.svd = {.threshold = 1e-8, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .projectionSums = Float, .builder = MinqueBuilder::Var, .uqRowSums = Float, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorQuadSums = Float, .errorQuadMemSums = Float};
inline constexpr NumericPolicy vcomp1R{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .projectionSums = Float, .builder = MinqueBuilder::Var, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorQuadSums = Float};
// Differs from contrib1C only in the threshold: a singular value of 1e-7 is dropped here and kept
// there.
inline constexpr NumericPolicy vcomp1C{.svd = {.threshold = 1e-6, .report = SvdReport::Log}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .projectionSums = Float, .builder = MinqueBuilder::Var, .uqRowSums = Float, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorQuadSums = Float, .errorQuadMemSums = Float};
inline constexpr NumericPolicy condit0{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .builder = MinqueBuilder::Matrix, .factorTraceSums = Float, .factorErrorTraceSums = Float, .factorCrossQuadSums = Float};
// Equal to condit0 field by field, but a separate constant: a change to one does not reach the
// other.
inline constexpr NumericPolicy condit0F{.svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::EigenvalueFlushed}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .builder = MinqueBuilder::Matrix, .factorTraceSums = Float, .factorErrorTraceSums = Float, .factorCrossQuadSums = Float};
inline constexpr NumericPolicy condit1{.svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .builder = MinqueBuilder::Var, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorCrossQuadSums = Float, .errorCrossQuadSums = Float};
inline constexpr NumericPolicy condit1F{.svd = {.threshold = 1e-6, .inclusive = true}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .builder = MinqueBuilder::Var, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorCrossQuadSums = Float, .errorCrossQuadSums = Float};
// Incidence traces fit only coefficients of 1: with coefficient 0.5 and row value 2, p is taken as
// 2 instead of 1, and its square as 4 instead of 1.
inline constexpr NumericPolicy trialr_varcomp1C{.svd = {.threshold = 1e-6}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .inverseAddsFixedLevels = true, .fixedForm = List, .builder = MinqueBuilder::Var, .incidenceTraces = true, .factorQuadSums = Float, .errorQuadMemSums = Float};
inline constexpr NumericPolicy trialr_covcomp1C{.svd = {.threshold = 1e-6}, .inverseSkipThreshold = 1e-10, .inverseSums = Float, .inverseAddsFixedLevels = true, .fixedForm = List, .builder = MinqueBuilder::Var, .incidenceTraces = true};
inline constexpr NumericPolicy trial_weighted{.svd = {.threshold = 1e-6}, .fixedForm = List, .builder = MinqueBuilder::Var, .incidenceTraces = true, .factorTraceSums = Float, .factorErrorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float, .factorCrossQuadSums = Float, .errorCrossQuadSums = Float};
// Unlike trial_weighted, the term-by-error traces keep the default width.
inline constexpr NumericPolicy trial_multi{.svd = {.threshold = 1e-6}, .fixedForm = List, .builder = MinqueBuilder::Var, .incidenceTraces = true, .factorTraceSums = Float, .covTraceSums = Float, .errorErrorTraceSums = Float};

}  // namespace marl::policies
