#pragma once
// Chain files written by a test in place of the engine that writes them:
// the fingerprint that engine records at the end of its run, so that the
// engines that read the file take it (chain_files.h).

#include <string>
#include <string_view>

#include "engines/common/chain_files.h"
#include "run_support/run_paths.h"

namespace marl::test {

// The fingerprint of a run on `dataPath`, its model and trait files beside it.
inline ChainFingerprint chainFingerprint(std::string_view family, const std::string& dataPath, const char* jackknife,
                                         int groupSize, int samples, int traitCount, int components) {
  return {.family = std::string(family),
          .model = fileDigest(replaceExtension(dataPath, ".MAT")),
          .data = fileDigest(dataPath),
          .traits = fileDigest(replaceExtension(dataPath, ".DAT")),
          .jackknife = jackknife,
          .groupSize = groupSize,
          .samples = samples,
          .traitCount = traitCount,
          .components = components};
}

// Records that `file` of the working folder `folder` was left for a run
// with this fingerprint.
inline void leaveChainFile(const std::string& folder, const ChainFile& file, const ChainFingerprint& fingerprint) {
  ChainFolder chain(fingerprint, "a test", "its fixture", folder + "/");
  chain.claim(file);
  chain.recordClaimed();
}

}  // namespace marl::test
