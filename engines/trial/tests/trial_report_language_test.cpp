// The four regional-trial engines in both languages on the bundled trials
// with Chinese trait titles: every English text of their report formats,
// listed below as the formats word them, is in the English report and has
// given way to its Chinese twin in the Chinese one; the Chinese report
// decodes wholly in the program's encoding (GBK for trial_multi, UTF-8 for
// the others), the English one as UTF-8, both naming the traits and the
// model's terms.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/chain_command.h"
#include "tests/support/process_runner.h"

namespace marl {
namespace {

// The texts of the means, contrast and stability sections both fixed-model
// engines write.
const std::vector<std::string> kMeansTexts{
    "\n Mean of Variety:,    Mean,   S.E.\n",
    "Mean of Variety 1 =, ",
    "\nContrast,  C-value,   S.E.  , Standard Normal z-value\n",
    " (1) This Linear Constrat Test Is for Varietyies:\n",
    "\n VS \n",
    "\nStability Analysis for Variety\n",
    "Estimates and S.E. are obtained by Jackkinfing over environments.\n",
    "\n Stability Analysis for Variety 1:\n",
    ", S.E. = ",
    ", 0.95 C.I. is < ",
    "\nStability in Order for Variety\n",
};
// Only the two trial_treat.txt runs add these to the means texts. They ask for a mean of the Treat
// factor and for one of its interaction with the variety.
const std::vector<std::string> kTreatMeansTexts{"\n Mean of Treat:,    Mean,   S.E.\n", "Mean of Treat 1 =, ",
                                                "Mean of  GT interaction 1 * 1 =, "};

// Expected from both trial_multi runs. The texts are searched as exact substrings, so spaces,
// commas, line breaks and spelling must stay as the report writes them.
const std::vector<std::string> kContrastReportTexts{
    " \n Traits =, ",
    "\n Variance components =, ",
    "\n File name is ",
    "Date and Time for Analysis: ",
    "\n Variance Components Estimated by MINQUE(1) with ",
    "\n For Statistical Methods, Seeing the Following References:\n",
    "\n Contrast 1\n",
    "\n\nAnalysis of trait ",
    " for Public Users\n",
    "Var(Year) =, ",
    "Contrast 1,  ",
    "Order by b (",
    "\n Time Used (Hour) = ",
};

// The trial_weighted list differs in small ways that matter to an exact search: "Cont. 1,  "
// instead of "Contrast 1,  ", and "Order of b (" instead of "Order by b (".
const std::vector<std::string> kWeightedReportTexts{
    " \n Traits =, ",
    "\n Variance components =, ",
    "\n File name is ",
    "\n Variance Components Estimated by MINQUE(1) with ",
    "\n For Statistical Methods, Seeing the Following References:\n",
    "\n Contrast 1\n",
    "\n\n Analysis for Public Users\n",
    "\n Estimated Var for <",
    "\n Estimated Cov for <",
    "Estimate for Var",
    "Estimate for Cov",
    "\n\nAnalysis for multiple traits:\n",
    "\n Combined Variety Mean:\n",
    "Cont. 1,  ",
    "Order of b (",
    "\n Time Used (Hour) = ",
};

const std::vector<std::string> kTrialVarianceTexts{
    " \n Traits =, ",
    "\n Variance components = , ",
    "\n Degree of freedom = , ",
    "\n File name is ",
    "Date and Time for Analysis: ",
    "\n Variance Components Estimated by MINQUE(1) with ",
    "\n Jackknifing Over ",
    "\n Predecting Genetic Effects by ",
    "\n For Statistical Methods, Seeing the Following References:\n",
    " NS = Not significant; S+ = Significant at 0.10 level. \n",
    " S* = Significant at 0.05 level; S** = Significant at 0.01 level. \n\n",
    "\n\n Diallel Analysis of Trait, ",
    "Public Users.",
    "\n Var Comp, Estimate,  S. E. , P-value for One-tail t-test\n",
    "): Var(Pheno.), ",
    "\n\nProportion of  Var(G)/Var(T), Estimate,  S. E. , P-value for One-tail t-test \n",
    "\n\nGenetic Predictor,  S. E. , P-value  for Two-tail t-test\n",
    "): Random Effect is ",
    " Effects \n",
    "Fixed Effect <",
    "\n Time Used (Hour) = ",
};

const std::vector<std::string> kTrialCovarianceTexts{
    " \n Traits =, ",
    "\n Covariance components = , ",
    "\n Degree of freedom = , ",
    "\n File name is ",
    "Date and Time for Analysis: ",
    "\n Covariance Components Estimated by MINQUE(1) with ",
    "\n Jackknifing Over Cell Mean Conducted for Estimating S.E. \n",
    "\n For Statistical Methods, Seeing the Following References:\n",
    " NS = Not significant; S+ = Significant at 0.10 level. \n",
    " S* = Significant at 0.05 level; S** = Significant at 0.01 level. \n\n",
    "\n Covariances and Correlations Between, ",
    "Public Users.",
    "\n Covariances, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
    " Cov, ",
    "\n Cov <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
    "Cov 2, ",
    "Cov 1, ",
    "\n Correlation, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
    " Cor, ",
    "\n Cor <1=G+GE><2=Phenotypic>, Estimates,   S.E.,  P-value of Two Tail t-Test\n",
    "Cor 2, ",
    "Cor 1, ",
    "\n Time Used (Hour) = ",
};

// Takes the first list by value, so the shared constants stay unchanged and calls can be nested to
// join three lists.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// These strings must stay above kRuns: objects in one source file are initialised in order of
// definition, and kRuns builds its term names from kTimes.
const std::string kYield = "产量", kSecond = "水分";  // UTF-8 in this source
const std::string kTimes = "×";

// One engine on one example, with the generator that has to run first and what its report must
// contain.
struct EngineRun {
  const char* program;
  const char* example;
  const char* generator;
  // Appended to "t", because the test names its data file t.pfd; ".VAR" gives t.VAR.
  const char* report;        // the report's ending
  // Counts only for the run in Chinese; the English report is checked as UTF-8 whatever this says.
  bool gbk;                  // its Chinese texts in GBK
  std::vector<std::string> texts;
  // Empty means that no term name is looked for, as in the trial_weighted rows.
  std::string term;          // a term name of the model file, UTF-8
};

const EngineRun kRuns[] = {
    {"trial_multi", "trial_test.txt", "trialgen_test", ".VAR", true, joined(kContrastReportTexts, kMeansTexts),
     "Var" + kTimes + "Loc"},
    {"trial_multi", "trial_treat.txt", "trialgen_treat", ".VAR", true,
     joined(joined(kContrastReportTexts, kMeansTexts), kTreatMeansTexts), "Treat" + kTimes + "Loc"},
    {"trial_weighted", "trial_test.txt", "trialgen_test", ".COV", false, joined(kWeightedReportTexts, kMeansTexts), ""},
    {"trial_weighted", "trial_treat.txt", "trialgen_treat", ".COV", false,
     joined(joined(kWeightedReportTexts, kMeansTexts), kTreatMeansTexts), ""},
    {"trialr_varcomp1C", "trial_test.txt", "trialgen_rtest", ".VRR", false, kTrialVarianceTexts, "Var" + kTimes + "Loc"},
    {"trialr_covcomp1C", "trial_test.txt", "trialgen_rtest", ".CRR", false, kTrialCovarianceTexts,
     "Var" + kTimes + "Loc"},
};

// The example with its two trait titles in Chinese (UTF-8), and the largest
// variety number.
std::string chineseTitled(const std::string& example, int& varieties) {
  // Binary mode keeps the bytes of the example, line ends included, as they are on disk.
  std::ifstream in(std::string(MARL_SOURCE_DIR) + "/examples/" + example, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string rest = text.str();
  // The first line holds the titles. Its line break stays at the front of rest, so joining the two
  // parts at the end restores the line structure.
  std::string titles = rest.substr(0, rest.find('\n'));
  rest.erase(0, titles.size());
  // The last two spaces of the line mark the start of the two trait titles, so the titles must be
  // separated by single spaces with none trailing. In "A B T1 T2" the cut falls after B, and the
  // factor titles survive.
  const std::size_t last = titles.rfind(' '), before = titles.rfind(' ', last - 1);
  titles = titles.substr(0, before) + " " + kYield + " " + kSecond;
  std::istringstream records(rest);
  varieties = 0;
  // std::stoi stops at the first character that is not part of the number, so a record "12 1 3"
  // counts as 12. Empty lines are skipped because std::stoi throws on them.
  for (std::string line; std::getline(records, line);)
    if (!line.empty()) varieties = std::max(varieties, std::stoi(line));
  return titles + rest;
}

// The argument type follows the run's generator, not the program being started, so all steps of
// one chain get the same kind of arguments.
std::vector<std::string> command(const EngineRun& run, const std::string& program, const std::string& data,
                                 const char* language) {
  if (std::string(run.generator) == "trialgen_rtest") {
    TrialRChainArguments a;
    a.language = language;
    a.dataPath = data;
    a.jackknifeNumber = 12;
    a.prediction = 1;
    return test::chainCommand(test::modelExecProgram(program), a);
  }
  TrialChainArguments a;
  a.language = language;
  a.dataPath = data;
  a.ckTransformation = 1;
  // The generator gets a contrast count of 0 and the engines get 1, which matches the single set
  // of coefficients on their standard input.
  a.contrastCount = program == run.generator ? 0 : 1;
  return test::chainCommand(test::modelExecProgram(program), a);
}

// Only the success of the conversion matters; the UTF-16 text is dropped. Success alone is weak
// evidence for GBK, since UTF-8 Chinese can happen to decode as GBK too, so the test also searches
// for the names in the expected bytes.
bool decodes(const std::string& bytes, const char* encoding) {
  std::string utf16;
  return convertStrict(bytes, encoding, "UTF-16LE", utf16);
}

// EXPECT_TRUE is used because the fatal ASSERT macros cannot stand in a function that returns a
// value.
std::string gbk(const std::string& utf8) {
  std::string out;
  EXPECT_TRUE(convertStrict(utf8, "UTF-8", "GBK", out));
  return out;
}

// Runs the whole chain of programs for each row of kRuns in both languages, then checks the final
// report's encoding, names and fixed texts. The data carry Chinese titles in the English run as
// well.
TEST(TrialReportLanguage, EveryTextHasItsTwinAndEachReportOneEncoding) {
  for (const EngineRun& run : kRuns) {
    SCOPED_TRACE(std::string(run.program) + " on " + run.example);
    for (const char* language : {"E", "C"}) {
      const bool chinese = *language == 'C';
      // A new directory for each language keeps files of the English chain from being taken for
      // results of the Chinese one.
      test::TempDir dir;
      const std::string data = dir.file("t.pfd");
      int varieties = 0;
      test::writeFile(data, chineseTitled(run.example, varieties));
      // One contrast: the first variety against the second.
      std::string contrast = "1\n-1\n";
      // One coefficient is needed for each variety up to the largest number; five varieties give
      // 1, -1, 0, 0, 0.
      for (int v = 3; v <= varieties; ++v) contrast += "0\n";
      std::vector<std::pair<std::string, std::string>> steps{{run.generator, ""}};
      // The steps share a working directory, so what trial_multi writes is in place when
      // trial_weighted starts. The covariance engine follows trialr_varcomp1C in the same way.
      if (std::string(run.program) == "trial_weighted") steps.push_back({"trial_multi", contrast});
      if (std::string(run.program) == "trialr_covcomp1C") steps.push_back({"trialr_varcomp1C", ""});
      // Standard input is read in sequence, so the two values 0.5 must come before the contrast
      // coefficients.
      steps.push_back({run.program, std::string(run.program) == "trial_weighted" ? "0.5\n0.5\n" + contrast : contrast});
      for (const auto& [program, input] : steps) {
        const test::ProcessResult r =
            test::runProcess(command(run, program, data, language), {.workingDirectory = dir.path(), .input = input});
        // A failed step ends the whole test, since later steps and checks would work on incomplete
        // files.
        ASSERT_EQ(r.exitCode, 0) << program << "\n" << r.err;
      }
      const std::string report = test::readFile(dir.file(std::string("t") + run.report));
      const bool inGbk = chinese && run.gbk;
      EXPECT_TRUE(decodes(report, inGbk ? "GBK" : "UTF-8")) << language;
      // Converts a name to the bytes the report should hold, so a name written in the wrong
      // encoding is not found.
      const auto named = [&](const std::string& utf8) { return inGbk ? gbk(utf8) : utf8; };
      for (const std::string& name : {kYield, kSecond, run.term}) {
        // Searching for an empty string succeeds at position 0 and would prove nothing.
        if (!name.empty()) {
          EXPECT_NE(report.find(named(name)), std::string::npos) << language << ": no " << name;
        }
      }
      // These texts are plain ASCII, whose bytes are the same in GBK and UTF-8, so they need no
      // conversion. A text that the Chinese report rightly keeps in English cannot be in the
      // lists.
      for (const std::string& text : run.texts) {
        if (chinese) {
          EXPECT_EQ(report.find(text), std::string::npos) << "English text left in the Chinese report: \"" << text << "\"";
        } else {
          EXPECT_NE(report.find(text), std::string::npos) << "not in the English report: \"" << text << "\"";
        }
      }
    }
  }
}

}  // namespace
}  // namespace marl
