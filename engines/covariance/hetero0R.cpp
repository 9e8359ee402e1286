// hetero0R: heterosis of every cross of a seed model with the variance and
// covariance components by MINQUE(0/1), predicted genetic effects, genetic
// advance and heritabilities, standard errors from a jackknife over blocks.
//
// Takes the MINQUE rows of the full data and of every block sample from
// block scratch files when an earlier engine of the chain left them for this
// run (else prepares them), rewrites the block estimates and leaves all
// five for the covariance engine of the chain.

#include "heterosis.h"
#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const HeterosisTexts kHetero0RTexts{
    .title = "\nGenetic Analysis of %d Trait, %s, for %s \n",
    .componentHeading = "\nVar Comp, Estimate,  S. E. , P-value of One Tail t-test \n",
    .predictorHeading = "\nGenetic Predictor,  S. E., P-value of Two Tail t-test \n",
};

const VarianceProgram kHetero0RAnalysis{
    .method = makeHeterosisMethod,
    .estimateFile = &chain::kBlockEstimates,
    .modelSizeLine = kModelSizeLine,
    .modelSizeStream = MessageStream::Output,
    .traitLine = "Trait {trait} is {title}:  Y1={first}, Y{n} ={last}\n",
    .traitsFromTraitFile = true,
    .componentRules = kHeterosisComponentRules,
    .clampsVariances = true,
    .predictsTrailingTerms = false,
    .printsLastIncidence = true,
    .heterosis = &kHetero0RTexts,
};

const EngineRow kHetero0R{
    .profile = profiles::hetero0R,
    .policy = policies::hetero0R,
    .requiredArguments = 10,
    .argumentCountError = "Input argument error.\n",
    .jackknife = JackknifeKind::Block,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = heterosisBlockScratch(),
    .reportExtension = ".PRE",
    .reportOpenFailure = kHeterosisReportOpenFailure,
    .jackLine = "Jac for locations %d and blocks %d\n",
    .timeLine = kVarianceTimeLine,
    .timeLineOnConsole = true,
    .consoleTimeLine = kVarianceTimeLine.english,
    .blockMismatchStream = MessageStream::Output,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero0RAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kHetero0R, argc, argv); }
