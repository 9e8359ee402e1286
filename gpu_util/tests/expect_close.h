#pragma once
// Element-wise comparison of a single-precision result with a double-precision
// definition, for the library's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "arrays.h"
#include "dense_reference.h"

namespace marl::test {

// |actual - expected| <= tolerance * max(1, |expected|) for every element.
inline void expectClose(const FloatMatrix1& actual, const Dense& expected, double tolerance) {
  for (int i = 1; i <= expected.rows(); ++i)
    for (int j = 1; j <= expected.cols(); ++j)
      ASSERT_NEAR(actual[i][j], expected(i, j), tolerance * std::max(1.0, std::fabs(expected(i, j))))
          << "element " << i << ", " << j;
}

}  // namespace marl::test
