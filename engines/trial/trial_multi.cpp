// trial_multi: every trait of a fixed-model regional trial on its own (as
// percentages of the check variety when argument 3 asks), its MINQUE(1)
// components, means, contrasts and stability; leaves the MINQUE rows for
// trial_weighted.
#include "engines/trial/trial_fixed_engine.h"
#include "run_support/text_format.h"

namespace marl {

namespace {

// The trailer of a failed allocation: its own order of the lines, and
// Chinese lines that name the program.
const FatalTrailer kTrialMultiTrailer{
    .english = {"\n You Data Is Too Big for Runing in DOS System.\n", "...Now Exiting to System...\n",
                "\n You Should Analyze the Data in Win32 or UNIX System.\n"},
    .chinese = {"\n您的数据太大了, 无法在DOS系统中运用TRIAL_MULTI.EXE分析!\n", "...无法执行软件. 退回DOS系统...\n",
                "\n您需要运行TRIAL_MULTIX.EXE或在UNIX系统中运行统计分析软件!\n"}};
// The profile keeps the trailer's address, so the trailer must have static storage. Fatal messages
// and ordinary text both use GBK.
constexpr ProgramProfile kProfile{.fatal = &kTrialMultiTrailer, .fatalEncoding = TextEncoding::Gbk,
                                 .textEncoding = TextEncoding::Gbk};
constexpr NumericPolicy kPolicy{
    .svd = {.threshold = 1e-6},
    .fixedForm = FixedForm::List,
    .builder = MinqueBuilder::Var,
    .incidenceTraces = true,
    .sums = {.factorTraces = SumWidth::Float, .covTraces = SumWidth::Float, .errorErrorTraces = SumWidth::Float},
};


// Fills the readInputs slot: this analysis takes no input ahead of the contrasts and adds nothing
// after the report head.
void readNothing(TrialFixedRun&, CheckedFile&) {}

// Constant within every variety: nothing is left once the variety means are removed.
bool constantWithinVarieties(const TrialFixedRun& run, const std::vector<float>& y) {
  // Each value is compared exactly with the first record of its variety, so {5, 5} and {7, 7}
  // count as constant although the varieties differ. A variety with one record passes, and one
  // without records skips the inner loop, so front() is not called on an empty list.
  for (int v = 1; v <= run.model.varietyCount(); ++v) {
    const std::vector<int>& records = run.model.fixedRecords[static_cast<std::size_t>(v - 1)];
    for (const int r : records)
      if (y[static_cast<std::size_t>(r - 1)] != y[static_cast<std::size_t>(records.front() - 1)]) return false;
  }
  return true;
}

// Handles the traits independently, in order: heading, constancy test, optional transformation,
// component estimates, then means and stability. A constant trait is reported and skipped without
// ending the run, whereas an estimate that is not finite ends it.
void analyseEachTrait(TrialFixedRun& run, CheckedFile& report) {
  for (int t = 1; t <= run.model.traitCount; ++t) {
    const std::string& title = run.traitTitles[static_cast<std::size_t>(t - 1)];
    const std::string shown = reportName(title);
    std::fprintf(stderr, " (%d): ", t);
    report.print(localized("\n\nAnalysis of trait %s for %s\n", "\n\n性状 %s 的分析, %s\n").c_str(), shown.c_str(),
                 localized("Public Users", "公共用户").c_str());
    std::fprintf(stderr, "\nAnalysis of trait %s.\n", title.c_str());
    const std::vector<float>& y = run.traits[static_cast<std::size_t>(t - 1)];
    // Tested on the values as read, before any percentages are formed; the heading is already
    // printed, so the notice appears beneath it.
    if (constantWithinVarieties(run, y)) {
      const std::string notice =
          formatText(localized("Trait %d (%s) does not vary within any variety and is not analysed.\n",
                               "性状 %d (%s) 在各品种内没有变异, 不作分析.\n")
                         .c_str(),
                     t, shown.c_str());
      std::fputs(notice.c_str(), stderr);
      report.write(notice);
      continue;
    }
    const std::vector<float> z = run.checkTransformation ? checkTransformed(run, t) : y;
    // Passing the same vector twice asks for variances rather than covariances.
    std::vector<float> theta = trialComponentEstimates(run, z, z);
    // Must come before the clamp below, which would turn negative infinity into an ordinary 0 and
    // let NaN through, since NaN < 0 is false.
    requireFiniteComponents(theta, formatText("trait %d (%s)", t, title.c_str()), run.dataPath());
    // A negative estimate such as -0.3 becomes 0, and both the printed components and the standard
    // errors, which take square roots, use the clamped values.
    for (float& value : theta)
      if (value < 0.0f) value = 0.0f;
    const std::string line = localized("Var(%s) =, %g\n", "方差(%s) =, %g\n");
    for (std::size_t i = 0; i < theta.size(); ++i)
      report.print(line.c_str(), reportName(run.model.componentName(static_cast<int>(i + 1))).c_str(), theta[i]);
    report.print("\n\n");
    // The last estimate is the error component and the ones before it belong to the random terms
    // in order, so four estimates split into three terms and one error.
    const TrialComponents components{.terms = {theta.begin(), theta.end() - 1}, .error = theta.back()};
    writeTrialSections(run, report, z, components);
  }
}

// zeroVarianceShowsVariance keeps its default of false, so a contrast without positive variance is
// tested with an S.E. of 1e-5. Stability sums are double, unlike the single-precision trace sums
// of the policy.
const TrialAnalysis kAnalysis{
    .chineseHeadDate = true,
    .promptsContrasts = true,
    .means = {.contrastLine = {"Contrast %d,  %f,  %f,  %f\n", "对比 %d,  %f,  %f,  %f\n"}},
    .stability = {.rankLabel = {"Order by b (%2d), ", "按b排序 (%2d), "}, .sums = SumWidth::Double},
    .readInputs = readNothing,
    .analyse = analyseEachTrait,
};

// Leaves the MINQUE rows of the full data for trial_weighted.
const EngineRow kRow{
    .profile = kProfile,
    .policy = kPolicy,
    .arguments = {.required = kTrialTokenCount, .countError = "Input argument error.\n"},
    .files = {
        .openFailures = kUnendedOpenFailures,
        .reportExtension = ".VAR",
        .reportOpenFailure = "Can't Open %s. Quit Analysis! \n",
    },
    .scratch = {.created = {&chain::kTrialRows, &chain::kTrialBlocks},
                .fullRows = &chain::kTrialRows,
                .fullBlocks = &chain::kTrialBlocks},
    .texts = {.jackLine = "", .timeLine = kTrialTimeLine},
    .makeAnalysis = [](const EngineRow&) { return makeTrialFixedAnalysis(kAnalysis); },
};

}  // namespace

namespace programs {
// The program object is built on the first call and reused afterwards, so the returned reference
// stays valid between calls.
const ConsoleProgram& trial_multi() {
  static const EngineProgram program(kRow);
  return program;
}
}  // namespace programs

}  // namespace marl
