#pragma once
// Runs a routine with the accumulator type a program's sum width asks for.
//
// The shared routines are written once as templates over the accumulator
// (float or double); withSumWidth picks the instance from the policy's width:
//   withSumWidth(policy.sums.inverse, [&]<class Acc>() { return kernel<Acc>(...); });

#include "engine_core/numeric_policy.h"

namespace marl {

template <class Fn>
decltype(auto) withSumWidth(SumWidth width, Fn&& fn) {
  if (width == SumWidth::Float) return fn.template operator()<float>();
  return fn.template operator()<double>();
}

}  // namespace marl
