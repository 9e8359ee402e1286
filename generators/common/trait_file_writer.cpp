/*
 * Turns the traits into one run of floats, writes it in a single call and closes the output, also
 * when there are no floats.
 */
#include "generators/common/trait_file_writer.h"

#include <bit>
#include <cstdio>

namespace marl::gen {

static_assert(std::endian::native == std::endian::little, "the trait file holds little-endian floats");

void writeTraitFile(OutputFile& output, const DataTable& data) {
  const std::vector<float> floats = traitFileFloats(data);
  if (!floats.empty()) std::fwrite(floats.data(), sizeof(float), floats.size(), output.file);
  closeOutput(output);
}

}  // namespace marl::gen
