// hetero1C: heterosis of every cross of a diallel model with the variance
// components by MINQUE(1), standard errors from a jackknife over groups of
// consecutive records (the cell jackknife).
//
// Leaves its estimates (of the full data and of every sample) in the block
// engines' full-data block file and an empty block estimate file.

#include "diallel_heterosis.h"
#include "heterosis.h"
#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kHetero1CAnalysis{
    .method = makeDiallelHeterosisMethod,
    .estimateFile = &chain::kHeterosisEstimates,
    .predictionFile = &chain::kHeterosisPredictions,
    .modelSizeLine = kModelSizeLine,
    .modelSizeStream = MessageStream::Output,
    .traitLine = " Trait {trait} is {title}. \n",
    .traitLineStream = MessageStream::Output,
    .traitCountPrompt = kDiallelTraitCountPrompt,
    .traitsFromTraitFile = true,
    .diallelSectionEnd = "\n\n",
};

const EngineRow kHetero1C{
    .profile = profiles::hetero1C,
    .policy = policies::hetero1C,
    .requiredArguments = 10,
    .argumentCountError = "Input arguments error.\n",
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = {
        .created = {&chain::kRows2, &chain::kRows3, &chain::kHeterosisEstimates, &chain::kHeterosisPredictions,
                    &chain::kEmptyBlockEstimates},
        .fullRows = &chain::kRows2,
        .sampleRows = &chain::kRows3,
        .removedAtEnd = {&chain::kRows2, &chain::kRows3, &chain::kHeterosisPredictions},
    },
    .reportExtension = ".PRE",
    .reportOpenFailure = kHeterosisReportOpenFailure,
    .jackLine = "Jac %d / %d:  \n",
    .timeLine = kVarianceTimeLine,
    .timeLineOnConsole = true,
    .consoleTimeLine = kVarianceTimeLine.english,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kHetero1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kHetero1C, argc, argv); }
