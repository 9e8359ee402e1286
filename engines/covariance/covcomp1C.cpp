// covcomp1C: covariances and genetic correlations between every pair of
// traits by MINQUE(1), jackknifed over groups of records; runs after vcomp1C.

#include "cell_covariance_engine.h"

int main(int argc, char** argv) { return marl::runCellCovarianceEngine(marl::kCovcomp1C, argc, argv); }
