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

#include "chain_command.h"
#include "dense_reference.h"
#include "model_file.h"
#include "process_runner.h"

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

namespace {

// A balanced trial: every variety once in each of R blocks of every
// year-location cell; treatments (T > 1) split every block further.
struct TrialShape {
  int V = 4, Y = 2, L = 3, R = 2, T = 1;
  int records() const { return V * Y * L * R * T; }
};

// Data text with the design columns of the Test (variety, year, location,
// block) or Treat (variety, year, location, treatment, block) designs and
// two traits drawn from a model with every random term present.
std::string trialData(const TrialShape& s, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  auto effects = [&](int count, double sd) {
    std::vector<double> e;
    for (int i = 0; i < count; ++i) e.push_back(sd * normal(random));
    return e;
  };
  const bool treat = s.T > 1;
  const auto g = effects(s.V, 2.0), y = effects(s.Y, 3.0), l = effects(s.L, 1.5), yl = effects(s.Y * s.L, 1.0),
             gy = effects(s.V * s.Y, 1.0), gl = effects(s.V * s.L, 1.0), gyl = effects(s.V * s.Y * s.L, 0.8),
             b = effects(s.Y * s.L * s.R, 1.0), t = effects(s.T, 1.0);
  std::ostringstream out;
  out << (treat ? "Var Year Loc Treat Blk Yield Height\n" : "Var Year Loc Blk Yield Height\n");
  char line[200];
  for (int yy = 0; yy < s.Y; ++yy)
    for (int ll = 0; ll < s.L; ++ll)
      for (int bb = 0; bb < s.R; ++bb)
        for (int tt = 0; tt < s.T; ++tt)
          for (int v = 0; v < s.V; ++v) {
            const int cell = yy * s.L + ll;
            const double common = y[yy] + l[ll] + yl[cell] + b[cell * s.R + bb] + t[tt];
            const double genetic = g[v] + gy[v * s.Y + yy] + gl[v * s.L + ll] + gyl[(v * s.Y + yy) * s.L + ll];
            const double yield = 50 + common + genetic + 1.2 * normal(random);
            const double height = 100 + 2 * common - genetic + 2.0 * normal(random);
            if (treat)
              std::snprintf(line, sizeof line, "%d %d %d %d %d %.3f %.3f\n", v + 1, yy + 1, ll + 1, tt + 1, bb + 1, yield, height);
            else
              std::snprintf(line, sizeof line, "%d %d %d %d %.3f %.3f\n", v + 1, yy + 1, ll + 1, bb + 1, yield, height);
            out << line;
          }
  return out.str();
}

// The records of a data text: design columns, then the traits.
struct Records {
  std::vector<std::vector<int>> design;
  std::vector<std::vector<double>> traits;  // [trait][record]
};
Records readRecords(const std::string& text, int designColumns, int traitCount) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  Records r;
  r.traits.resize(static_cast<std::size_t>(traitCount));
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<int> design(static_cast<std::size_t>(designColumns));
    for (int& d : design) fields >> d;
    if (!fields) continue;
    r.design.push_back(design);
    for (auto& t : r.traits) {
      double v;
      fields >> v;
      t.push_back(v);
    }
  }
  return r;
}

// ANOVA of the balanced Test trial (variety G, year Y, location L, block B
// within year-location cells, error): the mean squares and the components
// solved from their expected values, in the model's order G, Y, L, YL, GY,
// GL, GYL, B, error (G left out with the genotype fixed).
std::vector<double> anovaComponents(const TrialShape& s, const Records& r, int trait, bool genotypeRandom) {
  const int V = s.V, Y = s.Y, L = s.L, R = s.R;
  std::vector<double> a(static_cast<std::size_t>(V * Y * L * R));
  auto at = [&](int v, int y, int l, int b) -> double& { return a[static_cast<std::size_t>(((v * Y + y) * L + l) * R + b)]; };
  for (std::size_t i = 0; i < r.design.size(); ++i)
    at(r.design[i][0] - 1, r.design[i][1] - 1, r.design[i][2] - 1, r.design[i][3] - 1) = r.traits[static_cast<std::size_t>(trait)][i];
  // Mean over the factors not named in `keep` (v, y, l, b).
  auto mean = [&](bool kv, bool ky, bool kl, bool kb, int v, int y, int l, int b) {
    double sum = 0;
    int count = 0;
    for (int vv = 0; vv < V; ++vv)
      for (int yy = 0; yy < Y; ++yy)
        for (int ll = 0; ll < L; ++ll)
          for (int bb = 0; bb < R; ++bb)
            if ((!kv || vv == v) && (!ky || yy == y) && (!kl || ll == l) && (!kb || bb == b)) {
              sum += at(vv, yy, ll, bb);
              ++count;
            }
    return sum / count;
  };
  double ssG = 0, ssY = 0, ssL = 0, ssYL = 0, ssGY = 0, ssGL = 0, ssGYL = 0, ssB = 0, ssE = 0;
  const double m = mean(false, false, false, false, 0, 0, 0, 0);
  for (int v = 0; v < V; ++v)
    for (int y = 0; y < Y; ++y)
      for (int l = 0; l < L; ++l)
        for (int b = 0; b < R; ++b) {
          const double mv = mean(true, false, false, false, v, y, l, b), my = mean(false, true, false, false, v, y, l, b),
                       ml = mean(false, false, true, false, v, y, l, b), myl = mean(false, true, true, false, v, y, l, b),
                       mvy = mean(true, true, false, false, v, y, l, b), mvl = mean(true, false, true, false, v, y, l, b),
                       mvyl = mean(true, true, true, false, v, y, l, b), mylb = mean(false, true, true, true, v, y, l, b);
          ssG += (mv - m) * (mv - m);
          ssY += (my - m) * (my - m);
          ssL += (ml - m) * (ml - m);
          ssYL += std::pow(myl - my - ml + m, 2);
          ssGY += std::pow(mvy - mv - my + m, 2);
          ssGL += std::pow(mvl - mv - ml + m, 2);
          ssGYL += std::pow(mvyl - mvy - mvl - myl + mv + my + ml - m, 2);
          ssB += std::pow(mylb - myl, 2);
          ssE += std::pow(at(v, y, l, b) - mvyl - mylb + myl, 2);
        }
  const double msG = ssG / (V - 1), msY = ssY / (Y - 1), msL = ssL / (L - 1), msYL = ssYL / ((Y - 1) * (L - 1)),
               msGY = ssGY / ((V - 1) * (Y - 1)), msGL = ssGL / ((V - 1) * (L - 1)),
               msGYL = ssGYL / ((V - 1) * (Y - 1) * (L - 1)), msB = ssB / (Y * L * (R - 1)),
               msE = ssE / ((V - 1) * Y * L * (R - 1));
  // Expected mean squares, solved from the error upwards.
  const double e = msE;
  const double B = (msB - e) / V;
  const double GYL = (msGYL - e) / R;
  const double GY = (msGY - e - R * GYL) / (R * L);
  const double GL = (msGL - e - R * GYL) / (R * Y);
  const double YL = (msYL - e - V * B - R * GYL) / (V * R);
  const double G = (msG - e - R * GYL - R * L * GY - R * Y * GL) / (R * Y * L);
  const double Yc = (msY - e - V * B - R * GYL - R * L * GY - V * R * YL) / (V * R * L);
  const double Lc = (msL - e - V * B - R * GYL - R * Y * GL - V * R * YL) / (V * R * Y);
  std::vector<double> c{Yc, Lc, YL, GY, GL, GYL, B, e};
  if (genotypeRandom) c.insert(c.begin(), G);
  return c;
}

// The section of one trait in a report.
std::string traitSection(const std::string& report, const std::string& title) {
  const std::size_t start = report.find("Diallel Analysis of Trait, " + title + ",");
  if (start == std::string::npos) return {};
  const std::size_t end = report.find("Diallel Analysis of Trait, ", start + 1);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first number after `prefix` at the start of a line and the ", " (or
// ", , ") that follows it.
double valueAfter(const std::string& section, const std::string& prefix) {
  const std::size_t at = section.find("\n" + prefix);
  if (at == std::string::npos) return NAN;
  std::size_t comma = section.find(", ", at + 1 + prefix.size());
  if (comma == std::string::npos) return NAN;
  // The labels "(Y1*L1), " and "(G1*T1), " end in a comma of their own.
  while (section.compare(comma, 2, ", ") == 0) comma += 2;
  return std::strtod(section.c_str() + comma, nullptr);
}

// A run folder: the data, its model and trait files made by the generator,
// and "exec", the engine's working folder.
struct TrialRun {
  TempDir dir;
  std::string data = dir.file("t.pfd");
  std::string exec = dir.file("exec");

  TrialRun(const std::string& text, const char* generator, int genotypeFixed) {
    std::filesystem::create_directory(exec);
    writeFile(data, text);
    const ProcessResult r = run(generator, arguments(genotypeFixed));
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  TrialRChainArguments arguments(int genotypeFixed = 0, int groupSize = 8, int prediction = 1) const {
    TrialRChainArguments a;
    a.dataPath = data;
    a.genotypeFixed = genotypeFixed;
    a.jackknifeNumber = groupSize;
    a.prediction = prediction;
    return a;
  }
  ProcessResult run(const std::string& program, const TrialRChainArguments& a, const std::string& threads = "") const {
    std::vector<std::string> environment;
    if (!threads.empty()) environment.push_back("MARL_THREADS=" + threads);
    return runProcess(chainCommand(modelExecProgram(program), a),
                      {.workingDirectory = exec, .input = {}, .timeoutSeconds = 120, .environment = environment});
  }
  marl::ModelFile model() const { return marl::parseModelFile(readFile(dir.file("t.MAT")), "t.MAT"); }
};

void expectClose(double got, double want, double scale, const std::string& what) {
  EXPECT_NEAR(got, want, 1e-3 * scale) << what;
}

}  // namespace

TEST(TrialrVarcomp1C, BalancedTrialGivesTheAnovaEstimatesAndTheMixedModelPredictions) {
  const TrialShape shape;
  const std::string text = trialData(shape, 31);
  TrialRun t(text, "trialgen_rtest", 0);
  const ProcessResult r = t.run("trialr_varcomp1C", t.arguments());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_TRUE(fileExists(t.dir.file("t.VRR")));
  EXPECT_FALSE(fileExists(t.dir.file("t.VFR")));
  for (const char* kept : {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"})
    EXPECT_TRUE(fileExists(t.exec + "/" + kept)) << kept;
  const std::string report = readFile(t.dir.file("t.VRR"));
  const marl::ModelFile m = t.model();
  ASSERT_EQ(m.componentCount, 9);
  const int n = shape.records();
  const int g = n / 8;
  EXPECT_EQ(readFile(t.exec + "/MATKVX.var").size(), static_cast<std::size_t>((g + 1) * 2 * 10) * sizeof(float));
  EXPECT_NE(report.find("\n Variance Components Estimated by MINQUE(1) with TRIALR_VARCOMP1C.EXE.\n"), std::string::npos);
  EXPECT_NE(report.find(" Degree of freedom = , 5\n"), std::string::npos);

  const Records records = readRecords(text, 4, 2);
  // Mixed-model equations with unit variance ratios: X the mean, Z every
  // random level; [X'X X'Z; Z'X Z'Z + I] (b, u) = (X'y, Z'y).
  const int H = m.columnCount;
  Dense w(n, 1 + H);
  for (int i = 1; i <= n; ++i) w(i, 1) = 1;
  for (int c = 1; c <= H; ++c)
    for (const int rec : m.columns[static_cast<std::size_t>(c - 1)].records) w(rec, 1 + c) = 1;
  Dense lhs = transpose(w) * w;
  for (int c = 2; c <= 1 + H; ++c) lhs(c, c) += 1;
  const Dense lhsInverse = marl::test::inverse(lhs);

  for (int trait = 0; trait < 2; ++trait) {
    const std::string title = trait == 0 ? "Yield" : "Height";
    SCOPED_TRACE(title);
    const std::string section = traitSection(report, title);
    ASSERT_FALSE(section.empty());
    const std::vector<double> anova = anovaComponents(shape, records, trait, true);
    double scale = 0;
    for (const double c : anova) scale = std::max(scale, std::fabs(c));
    std::vector<double> reported;
    for (int i = 1; i <= 9; ++i) {
      reported.push_back(valueAfter(section, "(" + std::to_string(i) + "): "));
      expectClose(reported.back(), std::max(anova[static_cast<std::size_t>(i - 1)], 0.0), scale,
                  "component " + std::to_string(i));
    }

    Dense y(n, 1);
    for (int i = 1; i <= n; ++i) y(i, 1) = records.traits[static_cast<std::size_t>(trait)][static_cast<std::size_t>(i - 1)];
    const Dense solution = lhsInverse * (transpose(w) * y);
    // The listed terms (all but the block term) whose estimate is positive.
    for (int k = 1; k <= m.randomTermCount - m.trailingTermCount; ++k) {
      const std::string name = m.componentName(k);
      const std::size_t heading = section.find("Random Effect is " + name + " Effects");
      if (reported[static_cast<std::size_t>(k - 1)] <= 0) {
        EXPECT_EQ(heading, std::string::npos) << name;
        continue;
      }
      ASSERT_NE(heading, std::string::npos) << name;
      const std::string term = section.substr(heading, section.find("Random Effect is ", heading + 1) - heading);
      static const std::map<std::string, std::string> codes{{"Var", "G"},       {"Year", "Y"},      {"Loc", "L"},
                                                            {"Year×Loc", "YL"}, {"Var×Year", "GY"}, {"Var×Loc", "GL"},
                                                            {"Var×Year×Loc", "GYL"}};
      double largest = 0;
      for (int j = 1; j <= m.levels(k); ++j) largest = std::max(largest, std::fabs(solution(1 + m.firstColumn(k) + j - 1, 1)));
      for (int j = 1; j <= m.levels(k); ++j)
        expectClose(valueAfter(term, codes.at(name) + std::to_string(j) + " "), solution(1 + m.firstColumn(k) + j - 1, 1),
                    std::max(largest, 1.0), name + " level " + std::to_string(j));
    }
  }
  // Factor levels label the interaction effects, as the level tables map them.
  EXPECT_NE(report.find("\nGY1 (G1*Y1) , "), std::string::npos);
  EXPECT_NE(report.find("\nGY8 (G4*Y2) , "), std::string::npos);
}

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
    const std::vector<double> anova = anovaComponents(shape, records, trait, false);
    double scale = 0;
    for (const double c : anova) scale = std::max(scale, std::fabs(c));
    for (int i = 1; i <= 8; ++i)
      expectClose(valueAfter(section, "(" + std::to_string(i) + "): "), std::max(anova[static_cast<std::size_t>(i - 1)], 0.0),
                  scale, "component " + std::to_string(i));
    for (int v = 1; v <= shape.V; ++v) {
      double sum = 0;
      int count = 0;
      for (std::size_t i = 0; i < records.design.size(); ++i)
        if (records.design[i][0] == v) {
          sum += records.traits[static_cast<std::size_t>(trait)][i];
          ++count;
        }
      expectClose(valueAfter(section, "Fixed Effect <" + std::to_string(v) + ">"), sum / count, sum / count,
                  "variety " + std::to_string(v));
    }
  }
}

TEST(TrialrVarcomp1C, TreatDesignWithTheGenotypeFixedReportsTheMeanOfEveryFixedLevel) {
  // Varieties, treatments and their cells are the fixed levels: every record
  // lies in three of them.
  TrialShape shape;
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
  ASSERT_EQ(m.environmentCount, shape.V + shape.T + shape.V * shape.T);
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
      expectClose(valueAfter(section, "Fixed Effect <" + std::to_string(e) + ">"), sum / count, sum / count,
                  "fixed level " + std::to_string(e));
    }
  }
}

TEST(TrialrVarcomp1C, FilesAreTheSameWhateverTheThreads) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  static const std::regex times("(Date and Time for Analysis: |Time Used \\(Hour\\) = ).*\n");
  std::map<std::string, std::string> first;
  for (const char* threads : {"1", "4"}) {
    const ProcessResult r = t.run("trialr_varcomp1C", t.arguments(0, 8, 0), threads);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> files{{"report", std::regex_replace(readFile(t.dir.file("t.VRR")), times, "$1\n")},
                                             {"stderr", r.err}};
    for (const char* name : {"MATRIX.UQ3", "MATRIX.UQ4", "MATKVX.var", "MATRIX.pre"}) files[name] = readFile(t.exec + "/" + name);
    if (first.empty())
      first = files;
    else
      for (const auto& [name, bytes] : files) EXPECT_TRUE(bytes == first[name]) << name << " differs with " << threads << " threads";
  }
}

TEST(TrialrVarcomp1C, BadRunsSayWhatIsWrongAndKeepTheEarlierReport) {
  const TrialShape shape;
  TrialRun t(trialData(shape, 31), "trialgen_rtest", 0);
  ASSERT_EQ(t.run("trialr_varcomp1C", t.arguments()).exitCode, 0);
  const std::string earlier = readFile(t.dir.file("t.VRR"));
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    const char* message;
  };
  const std::string program = modelExecProgram("trialr_varcomp1C");
  const auto command = [&](const TrialRChainArguments& a) { return chainCommand(program, a); };
  TrialRChainArguments missing = t.arguments();
  missing.dataPath = t.dir.file("none.pfd");
  std::vector<std::string> four = command(t.arguments());
  four.pop_back();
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
    EXPECT_EQ(readFile(t.dir.file("t.VRR")), earlier);
  }
}
