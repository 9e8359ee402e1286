// contrib1C: the contribution of component traits to a final trait in the
// agronomy and animal models (MINQUE(1) family, cell jackknife). The data
// are the conditional data file on the final trait: trait 1 is the final
// trait f, every later one f conditioned on a component trait. The report
// ("C.VAR") gives each conditional trait's components and their
// contributions to f and the contributed genetic predictors; its contrast
// lines stand at 0 (no contrast is asked for).
//
// Keeps its six scratch files; the cell estimate file holds the final trait's
// estimates of the full data and of every sample.

#include "contribution.h"
#include "numeric_policies.h"
#include "program_profiles.h"

namespace marl {

const ContributionForm kContrib1CForm{
    .minque1Model = true,
    .head = kMinque1Head,
    .dataEndStream = MessageStream::Output,
    .simulationPrompt = "\n\n Input Iteration Number for Simulation = ",
    .scratchFailure = "Can't Open Matrix File. Quit Analysis!\n",
    .againstFinalStart = true,
    .untestedContribution = "(%d): %s Var, N/A, N/A, N/A,\n ",
};

const EngineRow kContrib1C{
    .profile = profiles::contrib1C,
    .policy = policies::contrib1C,
    .argumentCountError = "Input arguments error.\n",
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .openFailures = kEndedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = {.fullRows = &chain::kRows3, .sampleRows = &chain::kRows4},
    .reportExtension = "C.VAR",
    .reportOpenFailure = "Can't Open *C.VAR File. Quit Analysis!\n",
    .jackLine = "Jac %d / %d\n",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeContributionAnalysis(kContrib1CForm); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kContrib1C, argc, argv); }
