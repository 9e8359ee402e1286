// covcomp0C: covariances and genetic correlations between every pair of
// traits of a seed model, MINQUE(0/1) with covariance components between
// paired terms, jackknifed over groups of records.

#include "cell_covariance_engine.h"

int main(int argc, char** argv) { return marl::runCellCovarianceEngine(marl::kCovcomp0C, argc, argv); }
