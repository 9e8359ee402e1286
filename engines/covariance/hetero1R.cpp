// hetero1R: heterosis of every cross of a diallel model with the variance
// components by MINQUE(1), standard errors from a jackknife over blocks.
//
// Takes the MINQUE rows of the full data and of every block sample from
// block scratch files when the variance engine of the chain left them with
// its block estimates for this run (else prepares them), rewrites the block
// estimates and leaves all five for the covariance engine of the chain.

#include "diallel_heterosis.h"
#include "heterosis.h"
#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kHetero1RAnalysis{
    .method = makeDiallelHeterosisMethod,
    .estimateFile = &chain::kBlockEstimates,
    .modelSizeLine = kModelSizeLine,
    .modelSizeStream = MessageStream::Output,
    .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
    .traitCountPrompt = kDiallelTraitCountPrompt,
    .traitsFromTraitFile = true,
};

const EngineRow kHetero1R{
    .profile = profiles::hetero1R,
    .policy = policies::hetero1R,
    .requiredArguments = 10,
    .argumentCountError = "Input arguments error.\n",
    .jackknife = JackknifeKind::Block,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = heterosisBlockScratch(&chain::kBlockEstimates),
    .reportExtension = ".PRE",
    .reportOpenFailure = kHeterosisReportOpenFailure,
    .jackLine = "Jac for location %d and block %d\n",
    .timeLine = kVarianceTimeLine,
    .timeLineOnConsole = true,
    .consoleTimeLine = kVarianceTimeLine.english,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero1RAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kHetero1R, argc, argv); }
