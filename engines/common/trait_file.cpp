/*
 * Writes the trait table as one block of floats from the start of the file and reads a single
 * trait back by computing where its row begins.
 */
#include "engines/common/trait_file.h"

namespace marl {

void writeTraitColumnFile(CheckedFile& file, const DataTable& data) {
  const std::vector<float> floats = traitFileFloats(data);
  file.seek(0);
  file.writeFloats(floats.data(), floats.size());
  file.flush();
}

std::vector<float> readTraitColumn(CheckedFile& file, int recordCount, int trait) {
  const long long rowFloats = static_cast<long long>(recordCount) + 1;
  std::vector<float> column(static_cast<std::size_t>(rowFloats));
  // With 10 records a row is 11 floats, so trait 3 starts at byte 2 * 11 * 4 = 88; rowFloats makes
  // the product 64-bit.
  file.seek((trait - 1) * rowFloats * static_cast<long long>(sizeof(float)));
  file.readFloats(column.data(), column.size());
  return column;
}

}  // namespace marl
