/*
 * Turns the tail tables of a parsed model file into typed level labels and looks them up by
 * 1-based level, giving nullopt where no label was read.
 */
#include "engines/common/qtl_model_file.h"

namespace marl {

std::optional<int> QtlModel::line(int m) const {
  if (m < 1 || m > static_cast<int>(lines.size())) return std::nullopt;
  return lines[static_cast<std::size_t>(m - 1)];
}

std::optional<std::array<int, 2>> QtlModel::lineInEnvironment(int m) const {
  if (m < 1 || m > static_cast<int>(linesInEnvironments.size())) return std::nullopt;
  return linesInEnvironments[static_cast<std::size_t>(m - 1)];
}

QtlModel readQtlModel(const ModelFile& model) {
  QtlModel qtl;
  qtl.environments = model.modelCode;
  qtl.blockFlag = model.trailingTermCount;
  const auto& tables = model.tableLines;
  // Without a first table the labels stay empty, so line(m) is absent for each m.
  if (!tables.empty())
    for (const double line : tables[0]) qtl.lines.push_back(static_cast<int>(line));
  // Line 2 of the tail is the count maxLine x maxEnv, line 3 the pairs.
  if ((qtl.environments > 1 || model.environmentCount > 1) && tables.size() > 2)
    for (std::size_t i = 0; i + 1 < tables[2].size(); i += 2)
      qtl.linesInEnvironments.push_back({static_cast<int>(tables[2][i]), static_cast<int>(tables[2][i + 1])});
  // In the pair line the i + 1 bound drops an unpaired last number: 1 1 2 gives just (1, 1).
  return qtl;
}

}  // namespace marl
