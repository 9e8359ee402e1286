#include "sample_design.h"

#include <gtest/gtest.h>

#include "run_error.h"

using namespace marl;

namespace {

// Six records in two environments (3 + 3); term 1 with two levels, term 2
// with three; column 5 holds only record 3.
ModelFile sixRecords() {
  return parseModelFile(
      "5,1,\n"
      "6,2,2,5,3,3,4,0,\n"
      "A D Error \n"
      "0,1,\n0,1,\n"
      "2,0,3,0,0,\n"
      "3,3,3,3,\n"
      "3,3,2,3,1,\n"
      "1,2,3,4,5,6,\n"
      "1,1,3,1,5,1,\n"
      "2,1,4,1,6,1,\n"
      "1,1,4,2,\n"
      "2,1,5,1,6,0.5,\n"
      "3,1,\n",
      "six.MAT");
}

}  // namespace

TEST(SampleDesign, FullDataKeepsEveryRecord) {
  const SampleDesign s = fullDataSample(sixRecords());
  EXPECT_EQ(s.random.n, 6);
  EXPECT_EQ(s.random.L, 5);
  EXPECT_EQ(s.random.termOffset[2], 2);
  EXPECT_EQ(s.random.recordCount[4], 3);
  EXPECT_FLOAT_EQ(s.random.coefs[4][3], 0.5f);
  EXPECT_EQ(s.fixed.recordCount[1], 3);
  EXPECT_FLOAT_EQ(s.random.priors[3], 1.0f);
}

TEST(SampleDesign, CellSampleLeavesOutOneGroupAndKeepsColumns) {
  // Group 2 of size 2 leaves out records 3 and 4: column 5 (record 3 only)
  // stays as an empty column; records 5 and 6 become 3 and 4.
  const SampleDesign s = cellJackknifeSample(sixRecords(), 2, 2);
  EXPECT_EQ(s.keptRecords, (std::vector<int>{1, 2, 5, 6}));
  EXPECT_EQ(s.random.n, 4);
  EXPECT_EQ(s.random.L, 5);
  EXPECT_EQ(s.random.recordCount[5], 0);
  ASSERT_EQ(s.random.recordCount[1], 2);
  EXPECT_EQ(s.random.records[1][2], 3);
  ASSERT_EQ(s.random.recordCount[4], 3);  // records 2, 5, 6
  EXPECT_EQ(s.random.records[4][1], 2);
  EXPECT_EQ(s.random.records[4][2], 3);
  EXPECT_EQ(s.random.records[4][3], 4);
  EXPECT_FLOAT_EQ(s.random.coefs[4][3], 0.5f);
  ASSERT_EQ(s.random.recordCount[3], 1);
  EXPECT_FLOAT_EQ(s.random.coefs[3][1], 1.0f);
  EXPECT_EQ(s.fixed.recordCount[1], 2);
  EXPECT_EQ(s.fixed.recordCount[2], 2);
  const FloatVector1 y = sampleValues({1, 2, 3, 4, 5, 6}, s.keptRecords);
  EXPECT_FLOAT_EQ(y[3], 5.0f);
}

TEST(SampleDesign, GroupCountsAndTheRecordsAfterTheLastGroup) {
  EXPECT_EQ(cellGroupCount(100, 30), 3);
  EXPECT_EQ(cellGroupCount(6, 3), 2);
  EXPECT_THROW(cellGroupCount(6, 0), RunError);
  EXPECT_THROW(cellGroupCount(6, 4), RunError);
  EXPECT_THROW(cellGroupCount(6, -1), RunError);
  // The last group of size 2 leaves out records 5 and 6.
  const SampleDesign s = cellJackknifeSample(sixRecords(), 2, 3);
  EXPECT_EQ(s.keptRecords, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(s.fixed.recordCount[2], 1);
}
