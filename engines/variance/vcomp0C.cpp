// vcomp0C: variance and covariance components of every trait of a seed
// model by MINQUE(0/1), predicted genetic effects, standard errors from a
// jackknife over groups of consecutive records (the cell jackknife), and
// the variance report.
//
// Leaves the cell estimates (the estimates of the full data and of every sample)
// for the covariance engine of the chain.

#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .report = SvdReport::Log},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Matrix,
    .resetPriors = true,
};

}  // namespace

const VarianceProgram kVcomp0CAnalysis{
    .method = makeMinque01Method,
    .files = {
        .estimates = &chain::kCellEstimates,
        .predictions = &chain::kCellPredictions,
        .createdLine = "\n Trait File has been oppened ! \n",
        .createFailure = "Can't Open File For %s. Quit Analysis! ",
    },
    .console = {.traitLine = "Trait {trait} is {title}: Y1= {first}, Y{n}= {last}\n"},
    .minque01 = {
        .heritabilityHeading = {"\nHeritability, Estimate,  S. E. , P-value of One Tail t-test \n",
                                "\n遗传率, 估计值,  标准误 , P-值 \n"},
        .chineseTitle = "\n遗传分析的性状是%s <使用单位:%s>\n",
    },
};

const EngineRow kVcomp0C{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .openFailures = {.data = "Can't Open This Data File. Quit Analysis!\n",
                         .model = kUnendedOpenFailures.model,
                         .trait = kUnendedOpenFailures.trait},
        .dataFit = kVarianceDataFit,
        .reportExtension = ".VAR",
        .reportOpenFailure = kVarianceReportOpenFailure,
    },
    .scratch = minque01CellScratch(),
    .texts = {
        .jackLine = "Jac %d / %d\n",
        .timeLine = kVarianceTimeLine,
        .timeLineOnConsole = true,
        .consoleTimeLine = kVarianceTimeLine.english,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp0CAnalysis); },
};

namespace programs {
const ConsoleProgram& vcomp0C() {
  static const EngineProgram program(kVcomp0C);
  return program;
}
}  // namespace programs

}  // namespace marl
