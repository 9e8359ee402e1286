// contrib0C: the contribution of component traits to a final trait in the
// seed models (MINQUE(0/1) family, cell jackknife). The data are the
// conditional data file on the final trait: trait 1 is the final trait f,
// every later one f conditioned on a component trait. The report ("C.VAR")
// gives each conditional trait's components and their contributions to f,
// contributed genetic predictors and a contrast between two groups of
// varieties read from standard input.
//
// Keeps its six scratch files; the cell estimate file holds the final trait's
// estimates of the full data and of every sample.

#include "contribution.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ContributionForm kContrib0CForm{
    .head = kMinque01Head,
    .printsModelLines = true,
    .simulationPrompt = "\n\n Number of Iterations for Simulation =",
    .scratchLine = "\n Trait File has been oppened ! \n",
    .scratchFailure = "Can't Open File For %s. Quit Analysis! ",
    .readsContrasts = true,
    .writesEstimateLines = true,
    .clampsRandomEstimates = true,
    .untestedContribution = "(%d): %s Var, NO, NO, NO,\n ",
};

const EngineRow kContrib0C{
    .profile = profiles::contrib0C,
    .policy = policies::contrib0C,
    .argumentCountError = "Input argument error.\n",
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = {.fullRows = &chain::kRows3, .sampleRows = &chain::kRows4},
    .reportExtension = "C.VAR",
    .reportOpenFailure = "Can't Open *C.VAR File. Quit Analysis! ",
    .jackLine = "Jac %d / %d:  ",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeContributionAnalysis(kContrib0CForm); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kContrib0C, argc, argv); }
