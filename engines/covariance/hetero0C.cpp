// hetero0C: heterosis of every cross of a seed model with the variance and
// covariance components by MINQUE(0/1), predicted genetic effects, genetic
// advance and heritabilities, standard errors from a jackknife over groups
// of consecutive records (the cell jackknife).
//
// Rewrites the cell estimates (the estimates of the full data and of every
// sample) and leaves it for the covariance engine of the chain.

#include "heterosis.h"
#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const HeterosisTexts kHetero0CTexts{
    .title = "\nGenetic Analysis of %d Trait, %s, for %s\n",
    .componentHeading = "\nVar Comp, Estimate,  S. E. , P-value of One Tail t-test\n",
    .predictorHeading = "\nGenetic Predictor,  S. E. , P-value of Two Tail t-test \n",
};

const VarianceProgram kHetero0CAnalysis{
    .method = makeHeterosisMethod,
    .estimateFile = &chain::kCellEstimates,
    .predictionFile = &chain::kCellPredictions,
    .workFileLine = "\n Trait File has been oppened ! \n",
    .workFileFailure = "Can't Open File For %s. Quit Analysis! ",
    .modelSizeLine = kModelSizeLine,
    .modelSizeStream = MessageStream::Error,
    .dataEndStream = MessageStream::Error,
    .traitsFromTraitFile = true,
    .componentRules = kHeterosisComponentRules,
    .printsLastIncidence = true,
    .heterosis = &kHetero0CTexts,
};

const EngineRow kHetero0C{
    .profile = profiles::hetero0C,
    .policy = policies::hetero0C,
    .requiredArguments = 10,
    .argumentCountError = "Input argument error.\n",
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = minque01CellScratch(),
    .reportExtension = ".PRE",
    .reportOpenFailure = kHeterosisReportOpenFailure,
    .jackLine = "Jac %d / %d\n",
    .timeLine = kVarianceTimeLine,
    .timeLineOnConsole = true,
    .consoleTimeLine = kVarianceTimeLine.english,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero0CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kHetero0C, argc, argv); }
