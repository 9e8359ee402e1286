// The conditional data file in the six engines' forms, and the per-pair
// estimate rules of the variant table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/conditional/conditional_analysis.h"
#include "engines/conditional/conditional_file.h"
#include "engines/conditional/conditional_pair.h"

namespace marl {
namespace {

// Two records of six design columns and three traits; pair 1 conditions
// trait 3 on trait 1 (trait 2's pair is left out).
DataTable table() {
  DataTable d;
  d.titles = {"Env", "F", "M", "Gen", "Blk", "Sex", "Y1", "Y2", "Y3"};
  d.designColumnCount = 6;
  d.traitCount = 3;
  d.recordCount = 2;
  d.design = {1, 2, 3, 0, 1, 2, 1, 3, 2, 1, 2, 1};
  d.traits = {{1.5f, -2.0f}, {0.0f, 0.0f}, {7.0f, 8.25f}};
  return d;
}

std::vector<ConditionalColumn> oneColumn() {
  std::vector<ConditionalColumn> columns(1);
  columns[0].conditioned = 3;
  columns[0].conditioning = 1;
  columns[0].values = floatVector(1, 2);
  columns[0].values[1] = 123456789.0f;
  columns[0].values[2] = -0.125f;
  return columns;
}

TEST(ConditionalFile, EachEngineWritesItsForm) {
  struct Case {
    const char* engine;
    const ConditionalFileForm& form;
    const char* text;
  };
  const Case cases[] = {
      {"condit0, condit0F", kCondit0File,
       "Year  Female  Male  Cross  Block  Y3 Y3|Y1 \n"
       "1  2  3  0  1  2  7  1.23457e+08  \n"
       "1  3  2  1  2  1  8.25  -0.125  \n"},
      {"condit1", kCondit1File,
       "Year\tFemale\tMale\tCross\tBlock\tSex  Y3\tY3|Y1\t\n"
       "1\t2\t3\t0\t1\t2\t7\t1.23457e+08\t\n"
       "1\t3\t2\t1\t2\t1\t8.25\t-0.125\t\n"},
      {"condit1F", kCondit1FFile,
       "Year  Female  Male  Cross  Block  Sex  Y3 Y3|Y1 \n"
       "1  2  3  0  1  2  7  1.23457e+08  \n"
       "1  3  2  1  2  1  8.25  -0.125  \n"},
      {"locuscond1", kLocuscond1File,
       "Env\tF\tM\tGen\tBlk\tSex\tY3\tY3|Y1\t  ;\n"
       "1\t2\t3\t0\t1\t2\t7\t1.23457e+08\t  ;\n"
       "1\t3\t2\t1\t2\t1\t8.25\t-0.125\t  ;\n"},
      {"locuscond1F", kLocuscond1FFile,
       "Env F M Gen Blk Sex Y3 Y3|Y1  ;\n"
       "1  2  3  0  1  2  7  1.23457e+08   ;\n"
       "1  3  2  1  2  1  8.25  -0.125   ;\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(conditionalFileText(c.form, table(), 3, oneColumn()), c.text) << c.engine;
}

TEST(ConditionalFile, FiveDesignColumnsHaveNoSexTitleAndNoPairLeavesColumnZero) {
  DataTable d = table();
  d.titles.erase(d.titles.begin() + 5);
  d.designColumnCount = 5;
  d.design = {1, 2, 3, 0, 1, 1, 3, 2, 1, 2};
  EXPECT_EQ(conditionalFileText(kCondit1File, d, 1, {}),
            "Year\tFemale\tMale\tCross\tBlock\tY1\t\n1\t2\t3\t0\t1\t1.5\t\n1\t3\t2\t1\t2\t-2\t\n");
}

FloatVector1 vector(const std::vector<float>& values) {
  FloatVector1 v = floatVector(1, static_cast<long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) v[static_cast<long>(i) + 1] = values[i];
  return v;
}

TEST(PairRules, ClampingZeroResidualAndResidualRuleFollowTheEngine) {
  // R = 3 random terms and the error (K = 4): pass-1 estimates 2, 1, 0 and a
  // residual of -3; a pass-2 residual of exactly 0.
  struct Case {
    const char* engine;
    const PairRules& rules;
    float residualA;   // after both passes and the residual rule
    float residualAB;  // pass 2's residual
  };
  const Case cases[] = {
      {"condit0", kCondit0PairRules, 3e-4f, 0.0f},
      {"condit1", kCondit1PairRules, 0.15f, 0.05f * 2.5f},
      {"condit1F", kCondit1FPairRules, 3e-4f, 0.0f},
      {"locuscond1", kLocuscond1PairRules, 3e-4f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    FloatVector1 a = vector({2.0f, 1.0f, 0.0f, -3.0f});
    applyPassRules(a, 1, 3, 4, c.rules);
    FloatVector1 ab = vector({1.0f, 2.0f, -0.5f, 0.0f});
    applyPassRules(ab, 2, 3, 4, c.rules);
    applyResidualRule(a, 3, 4);
    EXPECT_FLOAT_EQ(a[4], c.residualA);
    EXPECT_FLOAT_EQ(ab[4], c.residualAB);
    EXPECT_EQ(ab[3], -0.5f) << "pass 2 clamps nothing";
  }
  // condit0 clamps terms 1..R - 1 only: the last term's negative estimate stays.
  FloatVector1 last = vector({-1.0f, 2.0f, -0.5f, 1.0f});
  applyPassRules(last, 1, 3, 4, kCondit0PairRules);
  EXPECT_EQ(last[1], 0.0f);
  EXPECT_EQ(last[3], -0.5f);
}

}  // namespace
}  // namespace marl
