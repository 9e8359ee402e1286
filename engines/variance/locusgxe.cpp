// locusgxe: variance components of QTL data by MINQUE with every prior 1
// (line, line by environment, environment, block and error, as the QTL
// model has them), their shares of the phenotypic variance and the
// predicted line and line-by-environment effects of every trait of the QTL
// table, in the tab-separated report ".Pre". No jackknife: the variance
// matrix, the projection and the MINQUE matrix are prepared once for all
// traits.

#include "numeric_policies.h"
#include "program_profiles.h"
#include "qtl_gxe_analysis.h"
#include "variance_analysis.h"

namespace marl {

const EngineRow kLocusgxe{
    .profile = profiles::locusgxe,
    .policy = policies::locusgxe,
    .chain = ChainForm::Qtl,
    .requiredArguments = 4,
    .argumentCountError = "Input arguments error.\n",
    .jackknife = JackknifeKind::None,
    .rewritesTraitFile = true,
    .openFailures = kUnendedOpenFailures,
    .dataExtension = ".QTL",
    .readData = readQtlTable,
    .dataFit = kVarianceDataFit,
    .scratch = {
        .created = {&chain::kRows2, &chain::kBlocks4},
        .failureStream = MessageStream::Output,
        .createFailure = "Can't Open Matrix File. Quit Analysis! ",
        .fullRows = &chain::kRows2,
        .fullBlocks = &chain::kBlocks4,
        .removedAtEnd = {&chain::kRows2, &chain::kBlocks4},
    },
    .reportExtension = ".Pre",
    .reportOpenFailure = "Can't Open *.Pre File. Quit Analysis! \n",
    .jackLine = "",
    .makeAnalysis = [](const EngineRow&) { return makeQtlGxeAnalysis(); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kLocusgxe, argc, argv); }
