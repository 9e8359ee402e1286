// vcomp1R: variance components of every trait by MINQUE(1), predicted
// genetic effects and standard errors from a jackknife over blocks (one
// sample per block of the last random term), and the variance report.
//
// Leaves its block scratch files (the MINQUE rows and blocks of the full
// data and of every sample) and the block estimates for
// the heterosis and covariance engines of the chain.

#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kVcomp1RAnalysis{
    .method = makeMinque1Method,
    .estimateFile = &chain::kBlockEstimates,
    .modelSizeLine = kModelSizeLine,
    .dataEndStream = MessageStream::Error,
    .traitLine = "\nTrait {trait} is {title}. \nY1 & Y{n} = {first}, {last}\n",
    .user = "Public Users",
    .lupZeroesNonPositive = false,
};

const EngineRow kVcomp1R{
    .profile = profiles::vcomp1R,
    .policy = policies::vcomp1R,
    .argumentCountError = "Input arguments error.\n",
    .jackknife = JackknifeKind::Block,
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .openFailures = kUnendedOpenFailures,
    .dataFit = kVarianceDataFit,
    .scratch = blockVarianceScratch("\n File oppened for %d ( write & read )  file.\n", nullptr),
    .reportExtension = ".VAR",
    .reportOpenFailure = kVarianceReportOpenFailure,
    .jackLine = "Jac for environment %d and block %d\n",
    .timeLine = kVarianceTimeLine,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp1RAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kVcomp1R, argc, argv); }
