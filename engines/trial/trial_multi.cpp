// trial_multi: every trait of a fixed-model regional trial on its own (as
// percentages of the check variety when argument 3 asks), its MINQUE(1)
// components, means, contrasts and stability; leaves the MINQUE rows for
// trial_weighted.
#include "numeric_policies.h"
#include "program_profiles.h"
#include "text_format.h"
#include "trial_fixed_engine.h"

namespace marl {
namespace {

void readNothing(TrialFixedRun&, CheckedFile&) {}

// Constant within every variety: nothing is left once the variety means are removed.
bool constantWithinVarieties(const TrialFixedRun& run, const std::vector<float>& y) {
  for (int v = 1; v <= run.model.varietyCount(); ++v) {
    const std::vector<int>& records = run.model.fixedRecords[static_cast<std::size_t>(v - 1)];
    for (const int r : records)
      if (y[static_cast<std::size_t>(r - 1)] != y[static_cast<std::size_t>(records.front() - 1)]) return false;
  }
  return true;
}

void analyseEachTrait(TrialFixedRun& run, CheckedFile& report) {
  for (int t = 1; t <= run.model.traitCount; ++t) {
    const std::string& title = run.traitTitles[static_cast<std::size_t>(t - 1)];
    const std::string shown = reportName(title);
    std::fprintf(stderr, " (%d): ", t);
    report.print(localized("\n\nAnalysis of trait %s for %s\n", "\n\n性状 %s 的分析, %s\n").c_str(), shown.c_str(),
                 localized("Public Users", "公共用户").c_str());
    std::fprintf(stderr, "\nAnalysis of trait %s.\n", title.c_str());
    const std::vector<float>& y = run.traits[static_cast<std::size_t>(t - 1)];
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
    std::vector<float> theta = trialComponentEstimates(run, z, z);
    requireFiniteComponents(theta, formatText("trait %d (%s)", t, title.c_str()), run.dataPath);
    for (float& value : theta)
      if (value < 0.0f) value = 0.0f;
    const std::string line = localized("Var(%s) =, %g\n", "方差(%s) =, %g\n");
    for (std::size_t i = 0; i < theta.size(); ++i)
      report.print(line.c_str(), reportName(run.model.componentName(static_cast<int>(i + 1))).c_str(), theta[i]);
    report.print("\n\n");
    const TrialComponents components{.terms = {theta.begin(), theta.end() - 1}, .error = theta.back()};
    writeTrialSections(run, report, z, components);
  }
}

constexpr TrialFixedRow kRow{
    .profile = profiles::trial_multi,
    .policy = policies::trial_multi,
    .argumentCountError = "Input argument error.\n",
    .openFailures = kUnendedOpenFailures,
    .reportExtension = ".VAR",
    .chineseHeadDate = true,
    .promptsContrasts = true,
    .means = {.contrastLine = {"Contrast %d,  %f,  %f,  %f\n", "对比 %d,  %f,  %f,  %f\n"}},
    .stability = {.rankLabel = {"Order by b (%2d), ", "按b排序 (%2d), "}, .sums = SumWidth::Double},
    .readInputs = readNothing,
    .analyse = analyseEachTrait,
};

}  // namespace
}  // namespace marl

int main(int argc, char** argv) { return marl::runTrialFixedEngine(marl::kRow, argc, argv); }
