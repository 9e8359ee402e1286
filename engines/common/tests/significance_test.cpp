#include "engines/common/significance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace marl;

TEST(Significance, MarksAtTheirBoundaries) {
  struct Case {
    double p;
    const char* mark;
  };
  const Case cases[] = {{1.0, " NS \n"}, {0.1000001, " NS \n"}, {0.10, " S+\n"}, {0.0500001, " S+\n"},
                        {0.05, " S*\n"}, {0.0100001, " S*\n"}, {0.01, " S**\n"}, {0.0, " S**\n"}};
  for (const Case& c : cases) EXPECT_EQ(std::string(significanceMark(c.p)), c.mark) << c.p;
}

TEST(Significance, OneAndTwoTailedAgainstClosedForms) {
  // df = 1 (Cauchy): P(|T| > t) = 1 - (2 / pi) atan(t); df = 2: 1 - t / sqrt(2 + t^2).
  const double pi = std::acos(-1.0);
  for (const double t : {0.3, 1.0, 2.5, 12.0}) {
    const double cauchy = 1 - 2 / pi * std::atan(t);
    const double two = 1 - t / std::sqrt(2 + t * t);
    EXPECT_NEAR(oneTailedP(t, 1.0, 1), cauchy / 2, 1e-8) << t;
    EXPECT_NEAR(oneTailedP(-t, 1.0, 1), 1 - cauchy / 2, 1e-8) << t;
    EXPECT_NEAR(oneTailedP(2 * t, 2.0, 2), two / 2, 1e-8) << t;
    EXPECT_NEAR(twoTailedP(-t, 1.0, 2), two, 1e-8) << t;
  }
  EXPECT_EQ(oneTailedP(0.0, 1.0, 5), 0.5);
  EXPECT_EQ(twoTailedP(0.0, 1.0, 5), 1.0);
  // No standard error or no degrees of freedom: never significant.
  EXPECT_EQ(oneTailedP(3.0, 0.0, 5), 1.0);
  EXPECT_EQ(oneTailedP(3.0, 1.0, 0), 1.0);
  EXPECT_EQ(twoTailedP(3.0, 1.0, 0), 1.0);
  EXPECT_LE(twoTailedP(-1e-9, 1.0, 3), 1.0);
  // A standard error a millionth of the estimate (the heterosis report's
  // fallback): P is 0 or a little above, never below.
  for (const int df : {3, 4, 11, 15})
    for (const double t : {1e6, 1e9}) {
      EXPECT_GE(oneTailedP(t, 1.0, df), 0.0) << df << " " << t;
      EXPECT_LT(oneTailedP(t, 1.0, df), 1e-9) << df << " " << t;
      EXPECT_LE(oneTailedP(-t, 1.0, df), 1.0) << df << " " << t;
      EXPECT_GE(twoTailedP(t, 1.0, df), 0.0) << df << " " << t;
    }
}

TEST(Significance, JackknifeVarianceOfTheMeanPseudoValue) {
  // Pseudo-values 1, 2, 3, 6: mean 3, sample variance 14/3, variance of the mean 14/12.
  EXPECT_NEAR(jackknifeVariance(12, 50, 4), 14.0 / 12.0, 1e-12);
  EXPECT_EQ(jackknifeVariance(5, 25, 1), 0.0);
}
