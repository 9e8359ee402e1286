// vcomp0C: variance and covariance components of every trait of a seed
// model by MINQUE(0/1), predicted genetic effects, standard errors from a
// jackknife over groups of consecutive records (the cell jackknife), and
// the variance report.
//
// Leaves the cell estimates (the estimates of the full data and of every sample)
// for the covariance engine of the chain.

#include "numeric_policies.h"
#include "program_profiles.h"
#include "variance_analysis.h"

namespace marl {

const VarianceProgram kVcomp0CAnalysis{
    .method = makeMinque01Method,
    .estimateFile = &chain::kCellEstimates,
    .predictionFile = &chain::kCellPredictions,
    .workFileLine = "\n Trait File has been oppened ! \n",
    .workFileFailure = "Can't Open File For %s. Quit Analysis! ",
    .traitLine = "Trait {trait} is {title}: Y1= {first}, Y{n}= {last}\n",
    .heritabilityHeading = {"\nHeritability, Estimate,  S. E. , P-value of One Tail t-test \n",
                            "\n遗传率, 估计值,  标准误 , P-值 \n"},
    .chineseTitle = "\n遗传分析的性状是%s <使用单位:%s>\n",
};

const EngineRow kVcomp0C{
    .profile = profiles::vcomp0C,
    .policy = policies::vcomp0C,
    .argumentCountError = "Input argument error.\n",
    .singularValueLog = true,
    .rewritesTraitFile = true,
    .openFailures = {.data = "Can't Open This Data File. Quit Analysis!\n",
                     .model = kUnendedOpenFailures.model,
                     .trait = kUnendedOpenFailures.trait},
    .dataFit = kVarianceDataFit,
    .scratch = minque01CellScratch(),
    .reportExtension = ".VAR",
    .reportOpenFailure = kVarianceReportOpenFailure,
    .jackLine = "Jac %d / %d\n",
    .timeLine = kVarianceTimeLine,
    .timeLineOnConsole = true,
    .consoleTimeLine = kVarianceTimeLine.english,
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp0CAnalysis); },
};

}  // namespace marl

int main(int argc, char** argv) { return marl::runEngine(marl::kVcomp0C, argc, argv); }
