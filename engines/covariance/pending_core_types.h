#pragma once
// Stand-ins for engine-core types that are on their way; removed when the
// engine core provides them.

#include "arrays.h"
#include "minque.h"

namespace marl {

struct CovarianceJackknife {
  explicit CovarianceJackknife(int components)
      : K(components),
        estimates(dmatrix(1, 3, 1, components)),
        scaled(dmatrix(1, 3, 1, components + 2)),
        sumVarianceA(dvector(1, components + 2)),
        sumCovariance(dvector(1, components + 2)),
        sumVarianceB(dvector(1, components + 2)),
        sumCovarianceSquares(dvector(1, components + 2)),
        sumCorrelation(dvector(1, components + 2)),
        sumCorrelationSquares(dvector(1, components + 2)) {}
  int K;
  FloatMatrix1 estimates;
  FloatMatrix1 scaled;
  FloatVector1 sumVarianceA, sumCovariance, sumVarianceB, sumCovarianceSquares, sumCorrelation,
      sumCorrelationSquares;
};

}  // namespace marl
