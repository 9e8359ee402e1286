#pragma once
// Runs a routine with the accumulator type a program's sum width asks for.
//
// The shared routines are written once as templates over the accumulator
// (float or double); withSumWidth picks the instance from the profile field:
//   withSumWidth(profile.inverseSums, [&]<class Acc>() { return kernel<Acc>(...); });

#include "program_profile.h"

namespace marl {

template <class Fn>
decltype(auto) withSumWidth(SumWidth width, Fn&& fn) {
  if (width == SumWidth::Float) return fn.template operator()<float>();
  return fn.template operator()<double>();
}

}  // namespace marl
