#pragma once
// The QTL dialect of the model file, as the QTL engines read it beyond the
// common layout: the environment count in the model-code position, the
// block flag in the trailing-term position, and after the incidence the
// labels of the levels: the line number of every G level, then (two or more
// environments) the count maxLine x maxEnv and the (line, environment) pair
// of every G x E level. Tables are read by position; a label the file does
// not hold is absent.

#include <array>
#include <optional>
#include <vector>

#include "engines/common/model_file.h"

namespace marl {

struct QtlModel {
  int environments = 1;  // E
  int blockFlag = 0;     // the block flag as the generator was given it
  std::vector<int> lines;                          // line number of G level m at m - 1
  std::vector<std::array<int, 2>> linesInEnvironments;  // (line, environment) of G x E level m at m - 1

  // The labels of level m (1-based), when the file holds them.
  std::optional<int> line(int m) const;
  std::optional<std::array<int, 2>> lineInEnvironment(int m) const;
};

QtlModel readQtlModel(const ModelFile& model);

}  // namespace marl
