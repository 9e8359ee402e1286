/*
 * Copies the traits into a matrix with one row per trait, writes the rows one after the other as
 * raw floats and closes the output.
 */
#include "trait_file.h"

#include <bit>

#include "arrays.h"

namespace marl::gen {

static_assert(std::endian::native == std::endian::little, "the trait file holds little-endian floats");

void writeTraitFile(OutputFile& output, const DataTable& data) {
  if (data.traitCount > 0) {
    // Columns run from 0 to recordCount, so each is written with recordCount + 1 floats.
    FloatMatrix1 columns = dmatrix(1, data.traitCount, 0, data.recordCount);
    for (long record = 1; record <= data.recordCount; ++record)
      for (int trait = 1; trait <= data.traitCount; ++trait) columns[trait][record] = data.traits[trait - 1][record - 1];
    for (int trait = 1; trait <= data.traitCount; ++trait)
      std::fwrite(columns[trait].begin(), sizeof(float), static_cast<size_t>(columns[trait].size()), output.file);
  }
  closeOutput(output);
}

}  // namespace marl::gen
