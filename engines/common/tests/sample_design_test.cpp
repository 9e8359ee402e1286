#include "engines/common/sample_design.h"

#include <gtest/gtest.h>

#include "run_support/run_error.h"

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

namespace {

// One environment of six records, term G (two levels) and three blocks of
// two records: records 1 and 2 are block 1; `interleaved` lists blocks 2 and
// 3 alternately (3: G1 b2, 4: G1 b3, 5: G2 b2, 6: G2 b3), else block 2 whole
// before block 3 (3: G1 b2, 4: G2 b2, 5: G1 b3, 6: G2 b3).
ModelFile threeBlocks(bool interleaved, int blocks = 3) {
  const std::string blockColumns = interleaved ? "1,1,2,1,\n3,1,5,1,\n4,1,6,1,\n" : "1,1,2,1,\n3,1,4,1,\n5,1,6,1,\n";
  const std::string g1 = interleaved ? "1,1,3,1,4,1,\n" : "1,1,3,1,5,1,\n";
  const std::string g2 = interleaved ? "2,1,5,1,6,1,\n" : "2,1,4,1,6,1,\n";
  return parseModelFile("5,1,\n6,1,2,5,3,3,0,1,\nG Blk Error \n0," + std::to_string(blocks) +
                            ",\n2,0,3,0,0,\n1,6,\n3,3,2,2,2,\n1,2,3,4,5,6,\n" + g1 + g2 + blockColumns,
                        "blocks.MAT");
}

}  // namespace

TEST(BlockPlan, BlocksShareAPreparationOnlyWithTheSameDesignRowsInRecordOrder) {
  // Blocks listed whole: leaving out any block keeps (G1, G2, G1, G2) by
  // pairs of one block: every block uses the first block's preparation.
  const BlockPlan whole = planBlockSamples(threeBlocks(false));
  ASSERT_EQ(whole.blocks.size(), 3u);
  for (const BlockPlan::Block& b : whole.blocks) {
    EXPECT_EQ(b.preparedBy, 1) << b.block;
    EXPECT_EQ(b.keptRecords, 4);
  }
  EXPECT_EQ(whole.blocks[2].column, 5);
  // Interleaved blocks of the same size and entries: leaving out block 1
  // keeps the records in another order; blocks 2 and 3 are prepared alone.
  const BlockPlan interleaved = planBlockSamples(threeBlocks(true));
  EXPECT_EQ(interleaved.blocks[1].preparedBy, 2);
  EXPECT_EQ(interleaved.blocks[2].preparedBy, 3);
}

TEST(BlockPlan, SamplesArePlacedOneAfterAnotherByTheirOwnRecordCounts) {
  // J = 5 columns, d = 3 components, n' = 4: J - 1 UQRows of 5 floats and a
  // block of 4 rows of Q (5 floats) and 3 rows of M^- (4 floats).
  const std::uint64_t rows = 4 * 5 * 4, block = (4 * 5 + 3 * 4) * 4;
  const BlockScratchPlacement shared = placeBlockSamples(planBlockSamples(threeBlocks(false)), 5, 3);
  for (const ScratchSlot& slot : shared.slots) {
    EXPECT_EQ(slot.rowByte, 0u);
    EXPECT_EQ(slot.blockByte, 0u);
  }
  EXPECT_EQ(shared.fileBytes.rowByte, rows);
  EXPECT_EQ(shared.fileBytes.blockByte, block);
  const BlockScratchPlacement alone = placeBlockSamples(planBlockSamples(threeBlocks(true)), 5, 3);
  EXPECT_EQ(alone.slots[2].rowByte, 2 * rows);
  EXPECT_EQ(alone.slots[2].blockByte, 2 * block);
  EXPECT_EQ(alone.fileBytes.blockByte, 3 * block);
  // Unequal samples: positions are running sums of their own sizes.
  BlockPlan plan;
  plan.blocks = {{1, 1, 4, 1, 7}, {1, 2, 5, 2, 5}, {2, 1, 6, 3, 6}};
  const BlockScratchPlacement unequal = placeBlockSamples(plan, 5, 3);
  EXPECT_EQ(unequal.slots[1].rowByte, 4u * 8 * 4);
  EXPECT_EQ(unequal.slots[2].rowByte, 4u * (8 + 6) * 4);
  EXPECT_EQ(unequal.slots[2].blockByte, (7u * 8 + 12 + 5 * 6 + 12) * 4);
}

TEST(BlockPlan, ModelsWithoutTwoBlocksOfTheBlockTermAreRefused) {
  EXPECT_THROW(planBlockSamples(threeBlocks(false, 2)), RunError);  // two blocks named, three levels
  EXPECT_THROW(planBlockSamples(sixRecords()), RunError);           // no trailing block term
  const ModelFile oneBlock =
      parseModelFile("5,1,\n2,1,2,3,2,3,0,1,\nG Blk Error \n0,1,\n2,0,1,0,0,\n1,2,\n1,1,2,\n1,2,\n1,1,\n2,1,\n1,1,2,1,\n", "one.MAT");
  EXPECT_THROW(planBlockSamples(oneBlock), RunError);  // no second block to leave out
}
