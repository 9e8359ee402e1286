// seedagrocov: covariances between every seed trait (the first argument-7
// traits) and every agronomy trait of a seed model, carried by each random
// term, by the seed-agronomy MINQUE(0/1) and jackknifed over groups of
// records.

#include "covariance_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const CovarianceProgram kSeedagrocovAnalysis{
    .estimator = kSeedAgronomyCovariance,
    .report = kSeedagrocovReport,
    .modelSizeLine = kCellModelSizeLine,
    .traitsFromDataFile = true,
    .estimateFile = nullptr,
    .estimateOpenFailure = nullptr,
    .crossFile = &chain::kCrossEstimates0,
    .announceFiles = true,
    .pairLineBefore = nullptr,
    .pairLineAfter = "Cor %d & %d, ",
    .seedAgronomyPairs = true,
    .incidenceEndLine = "\nUl = %d,  Uv = %g\n\n",
    .writeSection = writeSeedAgronomySection,
};

const EngineRow kSeedagrocov{
    .profile = profiles::seedagrocov,
    .policy = policies::seedagrocov,
    .argumentCountError = "Input argument error.\n",
    .dataFit = kCovarianceDataFit,
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3},
        .failureStream = MessageStream::Output,
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kCrossEstimates0},
    },
    .reportExtension = ".COV",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = "Jac %d / %d:  ",
    .jackknifeEndLine = "\n\nJackknifing Is Finished.\n\n",
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kSeedagrocovAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kSeedagrocov, argc, argv); }
