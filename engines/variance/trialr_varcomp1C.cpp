// trialr_varcomp1C: variance components of the random terms of a variety
// trial (variety, year, location, their interactions, blocks) by MINQUE(1)
// for every trait, jackknife standard errors over groups of consecutive
// records, shares of the phenotypic variance, predicted effects of every
// level and the mean of every fixed level.
//
// Leaves the cell estimates (of the full data and of every sample)
// for trialr_covcomp1C, and its scratch files, in the working folder.

#include "data_file.h"
#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kTrialrVarcomp1CAnalysis{
    .method = makeTrialMethod,
    .estimateFile = &chain::kCellEstimates,
    .predictionFile = &chain::kPredictions,
    .modelSizeLine = kModelSizeLine,
    .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
};

const EngineRow kTrialrVarcomp1C{
    .profile = profiles::trialr_varcomp1C,
    .policy = policies::trialr_varcomp1C,
    .chain = ChainForm::TrialR,
    .requiredArguments = 5,
    .argumentCountError = "Input arguments error.\n",
    .rewritesTraitFile = true,
    .openFailures = kTrialOpenFailures,
    .readData = readTrialData,
    .dataFit = kVarianceDataFit,
    .scratch = {
        .created = {&chain::kRows3, &chain::kRows4, &chain::kCellEstimates, &chain::kPredictions},
        .fullRows = &chain::kRows3,
        .sampleRows = &chain::kRows4,
    },
    .reportExtension = ".VRR",
    .manyFixedLevelsReportExtension = ".VFR",
    .reportOpenFailure = kTrialReportOpenFailure,
    .jackLine = "Jac %d / %d\n",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kTrialrVarcomp1CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kTrialrVarcomp1C, argc, argv); }
