#pragma once
// Balanced regional-trial fixtures for the tests of the trial engines: the
// data of a variety trial, the generator run that makes its model and trait
// files, the ANOVA (expected mean square) estimates of its components, and
// the numbers of a report's lines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "tests/support/chain_command.h"
#include "tests/support/process_runner.h"

namespace marl::test {

// A balanced trial: every variety once in each of R blocks of every
// year-location cell; treatments (T > 1) split every block further.
struct TrialShape {
  int V = 4, Y = 2, L = 3, R = 2, T = 1;
  int records() const { return V * Y * L * R * T; }
};

// Data text with the design columns of the Test (variety, year, location,
// block) or Treat (variety, year, location, treatment, block) designs and
// two traits drawn from a model with every random term present.
inline std::string trialData(const TrialShape& s, unsigned seed) {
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
inline Records readRecords(const std::string& text, int designColumns, int traitCount) {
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
inline std::vector<double> anovaComponents(const TrialShape& s, const Records& r, const std::vector<double>& values,
                                    bool genotypeRandom) {
  const int V = s.V, Y = s.Y, L = s.L, R = s.R;
  std::vector<double> a(static_cast<std::size_t>(V * Y * L * R));
  auto at = [&](int v, int y, int l, int b) -> double& { return a[static_cast<std::size_t>(((v * Y + y) * L + l) * R + b)]; };
  for (std::size_t i = 0; i < r.design.size(); ++i)
    at(r.design[i][0] - 1, r.design[i][1] - 1, r.design[i][2] - 1, r.design[i][3] - 1) = values[i];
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
inline std::string traitSection(const std::string& report, const std::string& title) {
  const std::size_t start = report.find("Diallel Analysis of Trait, " + title + ",");
  if (start == std::string::npos) return {};
  const std::size_t end = report.find("Diallel Analysis of Trait, ", start + 1);
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The first number after `prefix` at the start of a line and the ", " (or
// ", , ") that follows it.
inline double valueAfter(const std::string& section, const std::string& prefix) {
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

}  // namespace marl::test
