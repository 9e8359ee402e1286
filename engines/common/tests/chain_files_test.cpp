// The fingerprints of the working folder's chain files: a file is taken only
// for the run it was computed for, and a run that creates a file drops its
// fingerprint until the run ends well.
#include "engines/common/chain_files.h"

#include <gtest/gtest.h>

#include "run_support/run_error.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

const ChainFingerprint kRun{.family = "MINQUE(1)",
                            .model = "m",
                            .data = "d",
                            .traits = "t",
                            .jackknife = "cell",
                            .groupSize = 4,
                            .samples = 10,
                            .traitCount = 3,
                            .components = 6};

struct Folder {
  test::TempDir dir;
  std::string path = dir.path() + "/";
  ChainFolder open(const ChainFingerprint& run = kRun, const char* writer = "vcomp1C") const {
    return ChainFolder(run, writer, "/data/a.pfd", path);
  }
  // `file` written by a complete run with this fingerprint.
  void leave(const ChainFile& file, const ChainFingerprint& run = kRun) const {
    ChainFolder chain = open(run);
    test::writeFile(path + chain.claim(file), "records");
    chain.recordClaimed();
  }
};

TEST(ChainFiles, AFileIsTakenOnlyForTheRunItWasComputedFor) {
  Folder folder;
  EXPECT_EQ(folder.open().difference(chain::kCellEstimates), "no complete run");
  folder.leave(chain::kCellEstimates);
  EXPECT_EQ(folder.open().difference(chain::kCellEstimates), "");

  struct Case {
    void (*change)(ChainFingerprint&);
    const char* what;
  };
  const Case cases[] = {
      {[](ChainFingerprint& f) { f.family = "MINQUE(0/1)"; }, "another program family (MINQUE(1))"},
      {[](ChainFingerprint& f) { f.model = "m2"; }, "another model file"},
      {[](ChainFingerprint& f) { f.data = "d2"; }, "another data set"},
      {[](ChainFingerprint& f) { f.traits = "t2"; }, "another data set"},
      {[](ChainFingerprint& f) { f.groupSize = 5; }, "another jackknife (the cell jackknife over groups of 4 records, 10 samples)"},
      {[](ChainFingerprint& f) { f.samples = 9; }, "another jackknife"},
      {[](ChainFingerprint& f) { f.traitCount = 2; }, "another trait count (3 traits)"},
      {[](ChainFingerprint& f) { f.components = 7; }, "another component count (6 components)"},
  };
  for (const Case& c : cases) {
    ChainFingerprint other = kRun;
    c.change(other);
    const std::string what = folder.open(other).difference(chain::kCellEstimates);
    EXPECT_EQ(what.rfind(c.what, 0), 0u) << what;
    EXPECT_NE(what.find("(by vcomp1C on /data/a.pfd)"), std::string::npos) << what;
  }
  // The contribution engines' estimates under the same name are of another use.
  EXPECT_EQ(folder.open().difference(chain::kFinalTraitEstimates).rfind("another use", 0), 0u);
  // A file whose size changed after its run is no file of that run.
  test::writeFile(folder.path + chain::kCellEstimates.name, "other records");
  EXPECT_EQ(folder.open().difference(chain::kCellEstimates).rfind("a run whose file was changed later", 0), 0u);
}

TEST(ChainFiles, ACreatedFileHasNoFingerprintUntilItsRunEndsWell) {
  Folder folder;
  folder.leave(chain::kBlockEstimates);
  {
    ChainFolder run = folder.open();
    run.claim(chain::kBlockEstimates);  // rewritten, and the run is killed
  }
  EXPECT_EQ(folder.open().difference(chain::kBlockEstimates), "no complete run");
  try {
    folder.open().requireLeftFor(chain::kBlockEstimates, "vcomp1R");
    ADD_FAILURE() << "taken";
  } catch (const RunError& e) {
    EXPECT_STREQ(e.what(), "MATRIX.VAR was not left by a complete run for this data: run vcomp1R on this data first. "
                           "Quit Analysis! \n");
  }
  // A removed file takes its fingerprint along; a folder without any keeps no sidecar.
  folder.leave(chain::kBlockEstimates);
  EXPECT_TRUE(test::fileExists(folder.path + chain::kFingerprintsName));
  folder.open().remove(chain::kBlockEstimates);
  EXPECT_FALSE(test::fileExists(folder.path + chain::kBlockEstimates.name));
  EXPECT_FALSE(test::fileExists(folder.path + chain::kFingerprintsName));
}

TEST(ChainFiles, DigestsFollowEveryByte) {
  EXPECT_EQ(contentDigest("abc"), contentDigest("abc"));
  EXPECT_NE(contentDigest("abc"), contentDigest("abd"));
  EXPECT_NE(contentDigest(std::string("a\0", 2)), contentDigest("a"));
  EXPECT_EQ(fileDigest("/no/such/file"), "");
}

}  // namespace
}  // namespace marl
