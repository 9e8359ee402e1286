#pragma once
// The analysis of locusgxe: variance components of the QTL random model
// (line G and, by model, line by environment GE, environment En, block Bk,
// and the error) for every trait of the QTL table, their shares of the
// phenotypic variance and the adjusted unbiased predictions of the genetic
// levels, on the full data without a jackknife; the tab-separated report.

#include <memory>

#include "engines/common/engine_frame.h"

namespace marl {

std::unique_ptr<EngineAnalysis> makeQtlGxeAnalysis();

}  // namespace marl
