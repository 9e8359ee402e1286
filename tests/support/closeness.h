#pragma once
// How near a computed number lies to its reference: the one closeness check
// of the tests, for single numbers and whole matrices.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "run_support/arrays.h"
#include "tests/support/dense_reference.h"

namespace marl::test {

// The distance allowed: `absolute`, or `relative` times the magnitude of a
// scale (the reference's own unless one is given), whichever is larger.
struct Tolerance {
  double absolute = 0;
  double relative = 0;
  double at(double scale) const { return std::max(absolute, relative * std::fabs(scale)); }
};

// `tolerance` times the magnitude of the scale, but at least `tolerance`.
inline constexpr Tolerance relative(double tolerance) { return {.absolute = tolerance, .relative = tolerance}; }

inline void expectClose(double actual, double expected, Tolerance tolerance, double scale, const std::string& what = {}) {
  EXPECT_NEAR(actual, expected, tolerance.at(scale)) << what;
}
inline void expectClose(double actual, double expected, Tolerance tolerance, const std::string& what = {}) {
  expectClose(actual, expected, tolerance, expected, what);
}

// Every element (i, j) of a one-based single-precision matrix against the
// reference; stops at the first that lies too far.
inline void expectClose(const FloatMatrix1& actual, const Dense& expected, Tolerance tolerance) {
  for (int i = 1; i <= expected.rows(); ++i)
    for (int j = 1; j <= expected.cols(); ++j)
      ASSERT_NEAR(actual[i][j], expected(i, j), tolerance.at(expected(i, j))) << "element " << i << ", " << j;
}
inline void expectClose(const Dense& actual, const Dense& expected, Tolerance tolerance) {
  ASSERT_EQ(actual.rows(), expected.rows());
  ASSERT_EQ(actual.cols(), expected.cols());
  for (int i = 1; i <= expected.rows(); ++i)
    for (int j = 1; j <= expected.cols(); ++j)
      ASSERT_NEAR(actual(i, j), expected(i, j), tolerance.at(expected(i, j))) << "element " << i << ", " << j;
}

}  // namespace marl::test
