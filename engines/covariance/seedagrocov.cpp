// seedagrocov: covariances between every seed trait (the first argument-7
// traits) and every agronomy trait of a seed model, carried by each random
// term, by the seed-agronomy MINQUE(0/1) and jackknifed over groups of
// records.

#include "engines/covariance/covariance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{.fatalEncoding = TextEncoding::Gbk, .textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-8, .report = SvdReport::EigenvalueUnflushed},
    .halvesInverse = true,
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::SeedAgro,
    .resetPriors = true,
};

}  // namespace

// With estimates null, this analysis names no variance estimate file and no failure text for
// opening one. The cross estimates go under kCrossEstimates0, the same entry the engine row below
// lists for removal, so the two must be changed together.
const CovarianceProgram kSeedagrocovAnalysis{
    .estimator = kSeedAgronomyCovariance,
    .report = kSeedagrocovReport,
    .writeSection = writeSeedAgronomySection,
    .traitsFromDataFile = true,
    .seedAgronomyPairs = true,
    .files = {.estimates = nullptr, .openFailure = nullptr, .crosses = &chain::kCrossEstimates0},
    .console = {
        .modelSizeLine = kCellModelSizeLine,
        .incidenceEndLine = "\nUl = %d,  Uv = %g\n\n",
        .announceFiles = true,
        .pairLineBefore = nullptr,
        .pairLineAfter = "Cor %d & %d, ",
        .jackknifeEndLine = "\n\nJackknifing Is Finished.\n\n",
    },
};

// The full-data rows and the sample rows use separate scratch files, kRows2 and kRows3, both
// listed as created here. The removal list holds one more, kCrossEstimates0, which is missing from
// the created list and is named only by the analysis. The makeAnalysis lambda captures nothing and
// ignores its row argument, since its settings come from kSeedagrocovAnalysis.
const EngineRow kSeedagrocov{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .dataFit = kCovarianceDataFit,
        .reportExtension = ".COV",
        .reportOpenFailure = kCovarianceReportOpenFailure,
    },
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3},
        .failureStream = MessageStream::Output,
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kCrossEstimates0},
    },
    .texts = {.jackLine = "Jac %d / %d:  ", .timeLine = kCovarianceTimeLine, .timeLineOnConsole = true},
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kSeedagrocovAnalysis); },
};

namespace programs {
const ConsoleProgram& seedagrocov() {
  // Built on the first call and shared by later ones, so the returned reference stays valid until
  // the process exits.
  static const EngineProgram program(kSeedagrocov);
  return program;
}
}  // namespace programs

}  // namespace marl
