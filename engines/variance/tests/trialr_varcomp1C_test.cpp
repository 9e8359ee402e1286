// trialr_varcomp1C as a process after the regional-trial generators: on a
// balanced variety trial its components are the ANOVA (expected mean
// square) estimates and its LUP predictions the solutions of Henderson's
// mixed-model equations; with the genotype fixed it reports the mean of
// every fixed level.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "tests/support/chain_command.h"
#include "tests/support/closeness.h"
#include "tests/support/dense_reference.h"
#include "tests/support/process_runner.h"
#include "tests/support/trial_fixture.h"

using marl::TrialRChainArguments;
using marl::test::chainCommand;
using marl::test::Dense;
using marl::test::fileExists;
using marl::test::modelExecProgram;
using marl::test::ProcessResult;
using marl::test::readFile;
using marl::test::runProcess;
using marl::test::TempDir;
using marl::test::writeFile;
using marl::test::anovaComponents;
using marl::test::readRecords;
using marl::test::Records;
using marl::test::trialData;
using marl::test::traitSection;
using marl::test::TrialRun;
using marl::test::TrialShape;
using marl::test::valueAfter;

namespace {

}  // namespace

// Checks the random-genotype report against two independent references: closed ANOVA formulas for
// the components, and a dense solve for the predictions. The estimates decide only which terms are
// expected in the listing; the expected predictions come from unit variance ratios, not from the
// estimated components.
TEST(TrialrVarcomp1C, BalancedTrialGivesTheAnovaEstimatesAndTheMixedModelPredictions) {
  const TrialShape shape;
  const std::string text = trialData(shape, 31);
  TrialRun t(text, "trialgen_rtest", 0);
  const ProcessResult r = t.run("trialr_varcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fileExists(t.dir.file("t.VRR")));
  // A run writes one report: ".VRR" with the genotype random, ".VFR" with it fixed. The other must
  // be absent.
  EXPECT_FALSE(fileExists(t.dir.file("t.VFR")));
  for (const char* kept : {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"})
    EXPECT_TRUE(fileExists(t.exec + "/" + kept)) << kept;
  const std::string report = readFile(t.dir.file("t.VRR"));
  const marl::ModelFile m = t.model();
  ASSERT_EQ(m.componentCount, 9);
  const int n = shape.records();
  const int g = n / 8;
  // The file holds 4-byte floats, ten for each of the 2 traits in each of g + 1 sets: one more
  // than the nine components, and one set more than there are groups.
  EXPECT_EQ(readFile(t.exec + "/MATKVX.var").size(), static_cast<std::size_t>((g + 1) * 2 * 10) * sizeof(float));
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(1) with TRIALR_VARCOMP1C.EXE.\n"), std::string::npos);
  EXPECT_NE(report.find(" Degree of freedom = , 5\n"), std::string::npos);

  // Four design columns come before the two traits; the treatment test below reads five.
  const Records records = readRecords(text, 4, 2);
  // Mixed-model equations with unit variance ratios: X the mean, Z every
  // random level; [X'X X'Z; Z'X Z'Z + I] (b, u) = (X'y, Z'y).
  const int H = m.columnCount;
  // Column 1 of w is the mean, and model column c sits at 1 + c. The same shift applies to the
  // rows of the solution.
  Dense w(n, 1 + H);
  for (int i = 1; i <= n; ++i) w(i, 1) = 1;
  for (int c = 1; c <= H; ++c)
    for (const int rec : m.columns[static_cast<std::size_t>(c - 1)].records) w(rec, 1 + c) = 1;
  Dense lhs = transpose(w) * w;
  // Starts at 2 because the mean is fixed and gets no added 1. The added ones also make the system
  // invertible: a vector it maps to zero must have zero random parts, and then a zero mean as
  // well.
  for (int c = 2; c <= 1 + H; ++c) lhs(c, c) += 1;
  // The left side depends on the design alone, so one inverse serves both traits.
  const Dense lhsInverse = marl::test::inverse(lhs);

  for (int trait = 0; trait < 2; ++trait) {
    const std::string title = trait == 0 ? "Yield" : "Height";
    SCOPED_TRACE(title);
    const std::string section = traitSection(report, title);
    ASSERT_FALSE(section.empty());
    const std::vector<double> anova = anovaComponents(shape, records, records.traits[static_cast<std::size_t>(trait)], true);
    double scale = 0;
    // The largest component in absolute value sets the tolerance for all nine. A component near
    // zero is therefore not held to a thousandth of its own tiny size.
    for (const double c : anova) scale = std::max(scale, std::fabs(c));
    std::vector<double> reported;
    for (int i = 1; i <= 9; ++i) {
      reported.push_back(valueAfter(section, "(" + std::to_string(i) + "): "));
      // Differences of mean squares can be negative, while the report shows 0 for such a
      // component: an ANOVA value of -0.3 is expected as 0.
      marl::test::expectClose(reported.back(), std::max(anova[static_cast<std::size_t>(i - 1)], 0.0),
                              {.relative = 1e-3}, scale, "component " + std::to_string(i));
    }

    Dense y(n, 1);
    for (int i = 1; i <= n; ++i) y(i, 1) = records.traits[static_cast<std::size_t>(trait)][static_cast<std::size_t>(i - 1)];
    const Dense solution = lhsInverse * (transpose(w) * y);
    // The listed terms (all but the block term) whose estimate is positive.
    for (int k = 1; k <= m.randomTermCount - m.trailingTermCount; ++k) {
      const std::string name = m.componentName(k);
      const std::size_t heading = section.find("Random Effect is " + name + " Effects");
      // A term whose estimate is zero must have no heading at all, so there are no predictions to
      // compare for it.
      if (reported[static_cast<std::size_t>(k - 1)] <= 0) {
        EXPECT_EQ(heading, std::string::npos) << name;
        continue;
      }
      ASSERT_NE(heading, std::string::npos) << name;
      // Cuts the text from this heading up to the next one, so that labels of other terms cannot
      // match. The search starts at heading + 1 to step past the heading itself. For the last term
      // find gives npos, and the oversized length makes substr run to the end of the section.
      const std::string term = section.substr(heading, section.find("Random Effect is ", heading + 1) - heading);
      // Maps the model's term names to the prefixes of the report's effect labels. A listed term
      // missing here makes at() throw, so a new term needs an entry.
      static const std::map<std::string, std::string> codes{{"Var", "G"},       {"Year", "Y"},      {"Loc", "L"},
                                                            {"Year×Loc", "YL"}, {"Var×Year", "GY"}, {"Var×Loc", "GL"},
                                                            {"Var×Year×Loc", "GYL"}};
      // The largest prediction of the term scales its tolerance, with a floor of 1 where it is
      // used, so that a term with tiny effects is not compared too strictly.
      double largest = 0;
      for (int j = 1; j <= m.levels(k); ++j)
        largest = std::max(largest, std::fabs(solution(1 + m.firstColumn(k) + j - 1, 1)));
      // The space after the level number keeps level 1 from matching level 10. firstColumn counts
      // from 1, so level 1 of a term that starts at column 1 is row 2 of the solution, just below
      // the mean.
      for (int j = 1; j <= m.levels(k); ++j)
        marl::test::expectClose(valueAfter(term, codes.at(name) + std::to_string(j) + " "),
                                solution(1 + m.firstColumn(k) + j - 1, 1), {.relative = 1e-3}, std::max(largest, 1.0),
                                name + " level " + std::to_string(j));
    }
  }
  // Factor levels label the interaction effects, as the level tables map them.
  EXPECT_NE(report.find("\nGY1 (G1*Y1) , "), std::string::npos);
  EXPECT_NE(report.find("\nGY8 (G4*Y2) , "), std::string::npos);
}

// The genotype setting is given twice, to the generator and to the engine, and both must agree.
// With the varieties fixed, one component fewer is reported, eight instead of nine.
TEST(TrialrVarcomp1C, GenotypeFixedGivesTheAnovaEstimatesAndTheVarietyMeans) {
  const TrialShape shape;
  const std::string text = trialData(shape, 7);
  TrialRun t(text, "trialgen_rtest", 1);
  const ProcessResult r = t.run("trialr_varcomp1C", t.arguments(1));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fileExists(t.dir.file("t.VFR")));
  EXPECT_FALSE(fileExists(t.dir.file("t.VRR")));
  const std::string report = readFile(t.dir.file("t.VFR"));
  const Records records = readRecords(text, 4, 2);
  for (int trait = 0; trait < 2; ++trait) {
    const std::string section = traitSection(report, trait == 0 ? "Yield" : "Height");
    const std::vector<double> anova = anovaComponents(shape, records, records.traits[static_cast<std::size_t>(trait)], false);
    double scale = 0;
    for (const double c : anova) scale = std::max(scale, std::fabs(c));
    for (int i = 1; i <= 8; ++i)
      marl::test::expectClose(valueAfter(section, "(" + std::to_string(i) + "): "),
                              std::max(anova[static_cast<std::size_t>(i - 1)], 0.0), {.relative = 1e-3}, scale,
                              "component " + std::to_string(i));
    // In a balanced trial the other factors average out equally for each variety, so the expected
    // fixed effect is the plain mean of the variety's records.
    for (int v = 1; v <= shape.V; ++v) {
      double sum = 0;
      int count = 0;
      for (std::size_t i = 0; i < records.design.size(); ++i)
        if (records.design[i][0] == v) {
          sum += records.traits[static_cast<std::size_t>(trait)][i];
          ++count;
        }
      marl::test::expectClose(valueAfter(section, "Fixed Effect <" + std::to_string(v) + ">"), sum / count,
                              {.relative = 1e-3}, sum / count, "variety " + std::to_string(v));
    }
  }
}

TEST(TrialrVarcomp1C, TreatDesignWithTheGenotypeFixedReportsTheMeanOfEveryFixedLevel) {
  // Varieties, treatments and their cells are the fixed levels: every record
  // lies in three of them.
  TrialShape shape;
  // V and T differ, so numbering the cells with the two factors swapped would give other levels:
  // variety 2 with treatment 1 is cell 3 in one order and cell 2 in the other.
  shape.V = 3;
  shape.L = 2;
  shape.T = 2;
  const std::string text = trialData(shape, 3);
  TrialRun t(text, "trialgen_rtreat", 1);
  const ProcessResult r = t.run("trialr_varcomp1C", t.arguments(1, 6));
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string report = readFile(t.dir.file("t.VFR"));
  const Records records = readRecords(text, 5, 2);
  const marl::ModelFile m = t.model();
  // Here 3 + 2 + 3 * 2 = 11 fixed levels.
  ASSERT_EQ(m.environmentCount, shape.V + shape.T + shape.V * shape.T);
  // Tells whether record i lies in fixed level e. Varieties take 1 to 3, treatments 4 and 5, and
  // cells 6 to 11 with the treatment running fastest. Variety 2 with treatment 1 lies in levels 2,
  // 4 and 5 + 1 * 2 + 1 = 8.
  const auto level = [&](std::size_t i, int e) {
    const int v = records.design[i][0], tr = records.design[i][3];
    return e == v || e == shape.V + tr || e == shape.V + shape.T + (v - 1) * shape.T + tr;
  };
  for (int trait = 0; trait < 2; ++trait) {
    const std::string section = traitSection(report, trait == 0 ? "Yield" : "Height");
    for (int e = 1; e <= m.environmentCount; ++e) {
      double sum = 0;
      int count = 0;
      for (std::size_t i = 0; i < records.design.size(); ++i)
        if (level(i, e)) {
          sum += records.traits[static_cast<std::size_t>(trait)][i];
          ++count;
        }
      marl::test::expectClose(valueAfter(section, "Fixed Effect <" + std::to_string(e) + ">"), sum / count,
                              {.relative = 1e-3}, sum / count, "fixed level " + std::to_string(e));
    }
  }
}

// Both runs share one folder and write the same file names, so the contents are read into memory
// after each run, before the next one replaces them.
TEST(TrialrVarcomp1C, FilesAreTheSameWhateverTheThreads) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  // Drops the rest of the lines that carry the date and the time used but keeps their labels,
  // since these values change from run to run. Only the report is masked; stderr is compared as it
  // is.
  static const std::regex times("(Date and Time for Analysis: |Time Used \\(Hour\\) = ).*\n");
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "4"}) {
    const ProcessResult r = t.run("trialr_varcomp1C", t.arguments(0, 8, 0), threads);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> files{{"report", std::regex_replace(readFile(t.dir.file("t.VRR")), times, "$1\n")},
                                             {"stderr", r.err}};
    for (const char* name : {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"}) files[name] = readFile(t.exec + "/" + name);
    // The run with one thread becomes the baseline. The later comparison uses EXPECT_TRUE on ==,
    // so a mismatch does not print the binary contents.
    if (first.empty())
      first = files;
    else
      for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == first[name]) << name << " differs with " << threads << " threads";
  }
}

TEST(TrialrVarcomp1C, BadRunsSayWhatIsWrongAndKeepTheEarlierReport) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  // A good run comes first, so that there is a report the failing runs could damage.
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const std::string earlier = readFile(t.dir.file("t.VRR"));
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    const char* message;
  };
  const std::string program = modelExecProgram("trialr_varcomp1C");
  // Builds the raw argument list, because the case with an argument too few cannot be expressed
  // through TrialRChainArguments.
  const auto command = [&](const TrialRChainArguments& a) { return chainCommand(program, a); };
  TrialRChainArguments missing = t.arguments();
  missing.dataPath = t.dir.file("none.pfd");
  std::vector<std::string> four = command(t.arguments());
  four.pop_back();
  // A group size equal to the record count n gives n / n = 1 group, which must be refused just as
  // size 0 is.
  const Case cases[] = {
      {"four arguments", four, "Input arguments error.\n"},
      {"no data file", command(missing), "Can't Open This Data File. Quit Analysis!\n"},
      {"group size 0", command(t.arguments(0, 0)), "group"},
      {"one group", command(t.arguments(0, shape.records())), "group"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = runProcess(c.argv, {.workingDirectory = t.exec, .input = {}});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Checked after each case, so a run that truncates or rewrites the report before failing is
    // caught at that case.
    EXPECT_EQ(readFile(t.dir.file("t.VRR")), earlier);
  }
}
