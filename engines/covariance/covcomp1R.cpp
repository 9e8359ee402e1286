// covcomp1R: covariances and genetic correlations between every pair of
// traits by MINQUE(1), jackknifed over blocks. Computes no inverse: it reads
// the MINQUE material of every block sample that vcomp1R (or hetero1R) left
// in the block scratch files and their estimates in the block estimate file, and
// removes all five files.

#include "covariance_analysis.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

// A missing scratch file means the variance engine has not run (or this
// engine ran already).
constexpr const char* kMissingMaterial =
    "Can't Open Matrix File. Quit Analysis! \nYou Should Run This Program After Finishing  Can't Open Matrix File. "
    "Quit Analysis! \n";

const CovarianceProgram kCovcomp1RAnalysis{
    .estimator = kMinque1Covariance,
    .report = kCovcomp1RReport,
    .modelSizeLine = kBlockModelSizeLine,
    .traitsFromDataFile = false,
    .estimateFile = &chain::kBlockEstimates,
    .estimateOpenFailure = kMissingMaterial,
    .estimateWriter = "vcomp1R",
    .estimateFailureStream = MessageStream::Output,
    .crossFile = nullptr,
    .announceFiles = false,
    .traitLine = "\nTrait %d is %s. \n",
    .pairLineBefore = nullptr,
    .pairLineAfter = nullptr,
};

const EngineRow kCovcomp1R{
    .profile = profiles::covcomp1R,
    .policy = policies::covcomp1R,
    .argumentCountError = "Input argument error.\n",
    .jackknife = JackknifeKind::Block,
    .probesDevice = false,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kCovarianceDataFit,
    .scratch = preparedBlockScratch(kMissingMaterial, "vcomp1R",
                                    {&chain::kBlockFullRows, &chain::kBlockSampleRows, &chain::kBlockFullBlocks,
                                     &chain::kBlockSampleBlocks, &chain::kBlockEstimates}),
    .reportExtension = ".COV",
    .reportOpenFailure = kCovarianceReportOpenFailure,
    .jackLine = nullptr,
    .timeLine = kCovarianceTimeLine,
    .timeLineOnConsole = true,
    .blockMismatchStream = MessageStream::Output,
    .makeAnalysis = [](const EngineRow&) { return makeCovarianceAnalysis(kCovcomp1RAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kCovcomp1R, argc, argv); }
