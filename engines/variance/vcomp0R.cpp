// vcomp0R: variance and covariance components of every trait of a seed
// model by MINQUE(0/1), predicted genetic effects and standard errors from a
// jackknife over blocks (one sample per block of the last random term), and
// the variance report. Negative variance estimates count as 0.
//
// Leaves its block scratch files (the MINQUE rows and blocks of the full
// data and of every sample) and the block estimates for
// the heterosis and covariance engines of the chain.

#include "engines/variance/variance_analysis.h"

namespace marl {

namespace {

constexpr ProgramProfile kProfile{};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6, .inclusive = true, .report = SvdReport::Log},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Matrix,
};

}  // namespace

const VarianceProgram kVcomp0RAnalysis{
    .method = makeMinque01Method,
    .files = {.estimates = &chain::kBlockEstimates},
    .console = {
        .modelSizeLine = kModelSizeLine,
        .modelSizeStream = MessageStream::Output,
        .traitLine = "Trait {trait} is {title}:  Y1={first}, Y{n} ={last}\n",
    },
    .minque01 = {
        .clampsVariances = true,
        .predictsTrailingTerms = false,
        .heritabilityHeading = {"\n Heritability, Estimate,  S. E. , P-value of One Tail t-test \n",
                                "\n遗传率, 估计值,  标准误 , P-值 \n"},
        .chineseTitle = "\n遗传分析的性状是%s <使用单位:%s> \n",
        .printsLastIncidence = true,
    },
};

const EngineRow kVcomp0R{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.countError = "Input argument error.\n"},
    .files = {
        .singularValueLog = true,
        .rewritesTraitFile = true,
        .openFailures = kUnendedOpenFailures,
        .dataFit = kVarianceDataFit,
        .reportExtension = ".VAR",
        .reportOpenFailure = kVarianceReportOpenFailure,
    },
    .scratch = blockVarianceScratch(nullptr, "\n File can't be oppened for read file %d  \n"),
    .texts = {
        .jackLine = "Jac for locations %d and blocks %d\n",
        .timeLine = kVarianceTimeLine,
        .blockMismatchStream = MessageStream::Output,
    },
    .makeAnalysis = [](const EngineRow&) { return makeVarianceAnalysis(kVcomp0RAnalysis); },
};

namespace programs {
const ConsoleProgram& vcomp0R() {
  static const EngineProgram program(kVcomp0R);
  return program;
}
}  // namespace programs

}  // namespace marl
