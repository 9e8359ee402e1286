#pragma once
// The variance analysis of the MINQUE(1) engines over cell means: the
// variance components of every trait, the predicted effects of every level,
// their jackknife sums and the variance report.

#include <memory>

#include "engine_frame.h"

namespace marl {

std::unique_ptr<EngineAnalysis> makeMinque1CellVariance(const EngineRow& row);

}  // namespace marl
