#include "trait_file.h"

namespace marl {

void writeTraitColumnFile(CheckedFile& file, const DataTable& data) {
  file.seek(0);
  std::vector<float> column(static_cast<std::size_t>(data.recordCount) + 1);
  for (const std::vector<float>& values : data.traits) {
    column[0] = 0.0f;
    std::copy(values.begin(), values.end(), column.begin() + 1);
    file.writeFloats(column.data(), column.size());
  }
  file.flush();
}

std::vector<float> readTraitColumn(CheckedFile& file, int recordCount, int trait) {
  const long long rowFloats = static_cast<long long>(recordCount) + 1;
  std::vector<float> column(static_cast<std::size_t>(rowFloats));
  file.seek((trait - 1) * rowFloats * static_cast<long long>(sizeof(float)));
  file.readFloats(column.data(), column.size());
  return column;
}

}  // namespace marl
