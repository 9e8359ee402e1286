#pragma once
// Fixtures of the variance engines' process tests: plots of a diallel over
// environments and blocks with trait values drawn from a known model, the
// data file text, a seed-dialect model file written from the definitions,
// a run folder, and the dense jackknife reference of each sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engines/common/model_file.h"
#include "tests/support/chain_command.h"
#include "tests/support/closeness.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"

namespace marl::test {

struct Plot {
  int env = 1, female = 1, male = 1, gen = 0, block = 1;
};

// Plots of every (female, male) of `entries` in every block of every
// environment; blocksPerEnvironment[e - 1] blocks in environment e.
inline std::vector<Plot> diallelPlots(const std::vector<std::pair<int, int>>& entries,
                                      const std::vector<int>& blocksPerEnvironment) {
  std::vector<Plot> plots;
  for (int e = 1; e <= static_cast<int>(blocksPerEnvironment.size()); ++e)
    for (int b = 1; b <= blocksPerEnvironment[static_cast<std::size_t>(e - 1)]; ++b)
      for (const auto& [f, m] : entries) plots.push_back({e, f, m, f == m ? 0 : 1, b});
  return plots;
}

// Every (female, male) of p parents: selfs and reciprocal crosses.
inline std::vector<std::pair<int, int>> fullDiallel(int p) {
  std::vector<std::pair<int, int>> entries;
  for (int f = 1; f <= p; ++f)
    for (int m = 1; m <= p; ++m) entries.push_back({f, m});
  return entries;
}
// Selfs and one cross of each pair (female < male).
inline std::vector<std::pair<int, int>> halfDiallel(int p) {
  std::vector<std::pair<int, int>> entries;
  for (int f = 1; f <= p; ++f)
    for (int m = f; m <= p; ++m) entries.push_back({f, m});
  return entries;
}

// Five parents, half diallel; environment 1 with three blocks, environment
// 2 with two.
inline std::vector<Plot> equalBlocks() { return diallelPlots(halfDiallel(5), {3, 2}); }

// The same with blocks of unequal size: plots missing from (1, 2) and (2, 1).
inline std::vector<Plot> unequalBlocks() {
  std::vector<Plot> plots;
  for (const Plot& x : equalBlocks()) {
    const bool missing = (x.env == 1 && x.block == 2 && x.female == 1 && x.male == 2) ||
                         (x.env == 2 && x.block == 1 && ((x.female == 2 && x.male == 3) || (x.female == 4 && x.male == 5)));
    if (!missing) plots.push_back(x);
  }
  return plots;
}

// Block 2 of environment 1 in reverse record order: the same size and
// entries as its other blocks, not the same design rows.
inline std::vector<Plot> shuffledBlocks() {
  std::vector<Plot> plots = equalBlocks();
  const auto first = std::find_if(plots.begin(), plots.end(), [](const Plot& x) { return x.env == 1 && x.block == 2; });
  const auto last = std::find_if(first, plots.end(), [](const Plot& x) { return x.block != 2; });
  std::reverse(first, last);
  return plots;
}

// Normal deviates from a fixed linear congruential sequence.
class Deviates {
 public:
  explicit Deviates(std::uint64_t seed) : state_(seed) {}
  double next() {
    const double u1 = uniform();
    const double u2 = uniform();
    return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::acos(-1.0) * u2);
  }

 private:
  double uniform() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
  }
  std::uint64_t state_;
};

// Standard deviations of the effects a trait is drawn with.
struct TraitEffects {
  double additive = 1.5, dominance = 1.0, maternal = 0.8, maternalDominance = 0.5;
  double maternalOnAdditive = 0.0;  // maternal effect of a parent = this x its additive effect + own deviate
  double interaction = 0.5, block = 0.3, error = 0.5;
};

// One value per plot: environment mean, additive effects of both parents,
// dominance of the pair, maternal effects of the female, interactions with
// the environment, block and error.
inline std::vector<double> drawTrait(const std::vector<Plot>& plots, const TraitEffects& s, std::uint64_t seed) {
  Deviates z(seed);
  std::map<std::vector<int>, double> effect;
  auto draw = [&](std::vector<int> key, double sd) {
    auto [at, added] = effect.try_emplace(key, 0.0);
    if (added) at->second = sd * z.next();
    return at->second;
  };
  std::vector<double> y;
  for (const Plot& x : plots) {
    const int lo = std::min(x.female, x.male), hi = std::max(x.female, x.male);
    const double maternal = s.maternalOnAdditive * draw({1, x.female}, s.additive) + draw({3, x.female}, s.maternal);
    y.push_back(10 + 2 * x.env + draw({1, x.female}, s.additive) + draw({1, x.male}, s.additive) +
                draw({2, lo, hi}, s.dominance) + maternal + draw({4, lo, hi}, s.maternalDominance) +
                draw({5, x.env, x.female}, s.interaction) + draw({5, x.env, x.male}, s.interaction) +
                draw({6, x.env, x.block}, s.block) + s.error * z.next());
  }
  return y;
}

inline std::string dataText(const std::vector<Plot>& plots, const std::vector<std::string>& titles,
                            const std::vector<std::vector<double>>& traits) {
  std::ostringstream d;
  d << "Env Female Male Gen Blk";
  for (const std::string& t : titles) d << " " << t;
  d << " \n";
  for (std::size_t r = 0; r < plots.size(); ++r) {
    const Plot& x = plots[r];
    d << x.env << " " << x.female << " " << x.male << " " << x.gen << " " << x.block;
    char value[32];
    for (const std::vector<double>& t : traits) {
      std::snprintf(value, sizeof value, "%.2f", t[r]);
      d << " " << value;
    }
    d << " \n";
  }
  return d.str();
}

// The trait file that a generator or variance engine writes from that data
// text: per trait a placeholder 0 and the value of every record as the data
// file holds it, 4-byte floats.
inline std::string traitFileBytes(const std::vector<std::vector<double>>& traits) {
  std::vector<float> floats;
  for (const std::vector<double>& t : traits) {
    floats.push_back(0.0f);
    char value[32];
    for (double v : t) {
      std::snprintf(value, sizeof value, "%.2f", v);
      floats.push_back(std::strtof(value, nullptr));
    }
  }
  return std::string(reinterpret_cast<const char*>(floats.data()), floats.size() * sizeof(float));
}

// A seed-dialect model file (model code 0) of the plots with p parents:
// terms A (p), D (the p selfs, then the pairs i < j), Am (p, the female), Dm
// (as D, coefficient 1 for a cross with female < male, 0.5 for its
// reciprocal, 0.75 for a self); with two or more environments their
// interactions AE, DE, AmE, DmE, levels environment by environment; then
// Blk, the blocks environment by environment. Names line: the terms, four
// covariance labels, "Error". Tail: the pair table of D and, with two or
// more environments, one line per environment of DE's pairs.
inline std::string seedModelText(const std::vector<Plot>& plots, int p, int traitCount) {
  const int n = static_cast<int>(plots.size());
  int E = 0;
  for (const Plot& x : plots) E = std::max(E, x.env);
  std::vector<int> blocks(static_cast<std::size_t>(E), 0), envRecords(static_cast<std::size_t>(E), 0);
  for (const Plot& x : plots) {
    blocks[static_cast<std::size_t>(x.env - 1)] = std::max(blocks[static_cast<std::size_t>(x.env - 1)], x.block);
    ++envRecords[static_cast<std::size_t>(x.env - 1)];
  }
  std::vector<std::pair<int, int>> pairs;
  for (int i = 1; i <= p; ++i) pairs.push_back({i, i});
  for (int i = 1; i <= p; ++i)
    for (int j = i + 1; j <= p; ++j) pairs.push_back({i, j});
  const int L = static_cast<int>(pairs.size());
  auto pairLevel = [&](int f, int m) {
    const std::pair<int, int> key{std::min(f, m), std::max(f, m)};
    for (int l = 0; l < L; ++l)
      if (pairs[static_cast<std::size_t>(l)] == key) return l + 1;
    return 0;
  };
  std::vector<std::string> names = {"A", "D", "Am", "Dm"};
  std::vector<int> levels = {p, L, p, L};
  if (E > 1) {
    names.insert(names.end(), {"AE", "DE", "AmE", "DmE"});
    levels.insert(levels.end(), {p * E, L * E, p * E, L * E});
  }
  int totalBlocks = 0;
  for (int b : blocks) totalBlocks += b;
  names.push_back("Blk");
  levels.push_back(totalBlocks);
  const int T = static_cast<int>(levels.size());
  std::vector<int> offset(static_cast<std::size_t>(T), 0);
  for (int t = 1; t < T; ++t) offset[static_cast<std::size_t>(t)] = offset[static_cast<std::size_t>(t - 1)] + levels[static_cast<std::size_t>(t - 1)];
  const int J = offset.back() + levels.back();
  std::vector<std::vector<std::pair<int, float>>> columns(static_cast<std::size_t>(J));
  auto add = [&](int term, int level, int record, float coefficient) {
    columns[static_cast<std::size_t>(offset[static_cast<std::size_t>(term - 1)] + level - 1)].push_back({record, coefficient});
  };
  for (int r = 1; r <= n; ++r) {
    const Plot& x = plots[static_cast<std::size_t>(r - 1)];
    const int d = pairLevel(x.female, x.male);
    const float dm = x.female == x.male ? 0.75f : (x.female < x.male ? 1.0f : 0.5f);
    const int e = x.env;
    for (int term = 0; term < (E > 1 ? 2 : 1); ++term) {
      const int base = term * 4;  // main terms, then their interactions
      const int shiftP = term == 0 ? 0 : (e - 1) * p;
      const int shiftL = term == 0 ? 0 : (e - 1) * L;
      if (x.female == x.male) {
        add(base + 1, shiftP + x.female, r, 2.0f);
      } else {
        add(base + 1, shiftP + x.female, r, 1.0f);
        add(base + 1, shiftP + x.male, r, 1.0f);
      }
      add(base + 2, shiftL + d, r, 1.0f);
      add(base + 3, shiftP + x.female, r, 1.0f);
      add(base + 4, shiftL + d, r, dm);
    }
    int block = x.block;
    for (int k = 1; k < e; ++k) block += blocks[static_cast<std::size_t>(k - 1)];
    add(T, block, r, 1.0f);
  }
  // Columns list their records in ascending order.
  for (auto& c : columns) std::sort(c.begin(), c.end());
  int maxLevels = 0;
  for (int l : levels) maxLevels = std::max(maxLevels, l);

  std::ostringstream m;
  m << "5," << traitCount << ",\n" << n << "," << E << "," << T << "," << J << "," << maxLevels << "," << T + 1 << ",0,1,\n";
  for (const std::string& name : names) m << name << " ";
  m << "A.Am D.Dm AE.AmE DE.DmE Error \n";
  for (int e = 1; e <= E; ++e) m << "0," << blocks[static_cast<std::size_t>(e - 1)] << ",\n";
  for (int l : levels) m << l << ",1.0,";
  m << "1.0,\n";
  for (int e = 1; e <= E; ++e) m << e << "," << envRecords[static_cast<std::size_t>(e - 1)] << ",";
  m << "\n";
  for (const auto& c : columns) m << c.size() << ",";
  m << "\n";
  for (int r = 1; r <= n; ++r) m << r << ",";
  m << "\n";
  for (const auto& c : columns) {
    for (const auto& [record, coefficient] : c) m << record << "," << coefficient << ",";
    m << "\n";
  }
  for (const auto& [i, j] : pairs) m << i << "," << j << ",";
  m << "\n";
  if (E > 1)
    for (int e = 1; e <= E; ++e) {
      for (const auto& [i, j] : pairs) m << i << "," << j << "," << e << ",";
      m << "\n";
    }
  return m.str();
}

// Two seed traits of the plots with their data and model text (four
// parents): Seed with maternal effects opposed to the additive ones (a
// negative A.Am covariance), Weight without maternal effects.
struct SeedData {
  std::vector<Plot> plots;
  std::vector<std::string> titles{"Seed", "Weight"};
  std::vector<std::vector<double>> traits;
  std::string data;
  std::string model;
};

inline SeedData seedData(const std::vector<Plot>& plots) {
  SeedData s;
  s.plots = plots;
  s.traits = {drawTrait(plots, {.maternal = 0.4, .maternalOnAdditive = -0.8}, 5),
              drawTrait(plots, {.additive = 1.0, .dominance = 0.8, .maternal = 0.0, .maternalDominance = 0.0}, 17)};
  for (auto& t : s.traits)
    for (double& v : t) v = std::round(v * 100) / 100;
  s.data = dataText(plots, s.titles, s.traits);
  s.model = seedModelText(plots, 4, 2);
  return s;
}

// A run folder: the data "d.pfd" beside its model and trait files, and
// "exec", the engine's working folder.
struct RunFolder {
  TempDir dir;
  std::string data = dir.file("d.pfd");
  std::string exec = dir.file("exec");

  // modelText empty: cropgen_ad writes the model with the block term.
  RunFolder(const std::string& dataText, const std::string& modelText = {}) {
    std::filesystem::create_directory(exec);
    writeFile(data, dataText);
    if (modelText.empty()) {
      const ProcessResult generated = run("cropgen_ad", arguments());
      EXPECT_EQ(generated.exitCode, 0) << generated.err;
    } else {
      writeFile(dir.file("d.MAT"), modelText);
    }
  }
  AasChainArguments arguments(const std::string& language = "E", int groupSize = 4, int covariances = 1,
                              int prediction = 0) const {
    AasChainArguments a = agronomyArguments(data, groupSize);
    a.language = language;
    a.seedMaternalCov = covariances;
    a.prediction = prediction;
    return a;
  }
  ProcessResult run(const std::string& program, const AasChainArguments& a) const {
    ProcessOptions options;
    options.workingDirectory = exec;
    return runProcess(chainCommand(modelExecProgram(program), a), options);
  }
  ModelFile model() const { return parseModelFile(readFile(dir.file("d.MAT")), "d.MAT"); }
  std::vector<float> floats(const std::string& scratch) const {
    const std::string bytes = readFile(exec + "/" + scratch);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }
  std::string report() const { return readFile(dir.file("d.VAR")); }
};

// Records kept by the sample that leaves out block column `column` (1-based
// of all columns) of the model.
inline std::vector<int> recordsOutsideColumn(const ModelFile& m, int column) {
  std::vector<bool> out(static_cast<std::size_t>(m.recordCount) + 1, false);
  for (const int r : m.columns[static_cast<std::size_t>(column - 1)].records) out[static_cast<std::size_t>(r)] = true;
  std::vector<int> kept;
  for (int r = 1; r <= m.recordCount; ++r)
    if (!out[static_cast<std::size_t>(r)]) kept.push_back(r);
  return kept;
}

// The records of every sample of the block jackknife, the full data first,
// then one sample per column of the last term (the blocks).
inline std::vector<std::vector<int>> blockSamples(const ModelFile& m) {
  std::vector<std::vector<int>> samples(1);
  for (int r = 1; r <= m.recordCount; ++r) samples[0].push_back(r);
  const int T = m.randomTermCount;
  for (int b = 0; b < m.levels(T); ++b) samples.push_back(recordsOutsideColumn(m, m.firstColumn(T) + b));
  return samples;
}

// The report with the run's folder written as "DIR" and without the lines
// that carry the date and the time used.
inline std::string comparableReport(const std::string& report, const std::string& dir) {
  std::istringstream in(report);
  std::string out, line;
  while (std::getline(in, line)) {
    if (line.rfind(" Date and Time for Analysis: ", 0) == 0 || line.find("Time Used (Hour) = ") != std::string::npos ||
        line.rfind(" \xe7\x94\xb5\xe8\x84\x91\xe8\xbf\x90\xe8\xa1\x8c\xe6\x97\xb6\xe9\x97\xb4\xe4\xb8\xba", 0) == 0 ||
        line.rfind(" \xb5\xe7\xc4\xd4\xd4\xcb\xd0\xd0\xca\xb1\xbc\xe4\xce\xaa", 0) == 0)
      continue;
    for (std::size_t at = line.find(dir); at != std::string::npos; at = line.find(dir, at + 3)) line.replace(at, dir.size(), "DIR");
    out += line + "\n";
  }
  return out;
}

// What a run leaves that must not depend on the thread count: the report
// (folder, date and time masked), one scratch file, and the console with
// the hours and the folder masked.
struct ThreadRunOutputs {
  std::string report, scratch, out, err;
};
// Runs `program` in folder f with MARL_THREADS=threads; the report is
// "d" + reportExtension.
inline ThreadRunOutputs runWithThreads(const RunFolder& f, const std::string& program, const AasChainArguments& a,
                                       const std::string& threads, const std::string& reportExtension,
                                       const std::string& scratch) {
  const ProcessOptions options{.workingDirectory = f.exec, .input = {}, .environment = {"MARL_THREADS=" + threads}};
  const ProcessResult r = runProcess(chainCommand(modelExecProgram(program), a), options);
  EXPECT_EQ(r.exitCode, 0) << program << " with " << threads << " threads: " << r.err;
  static const std::regex hours("Time Used \\(Hour\\) = [0-9.]+");
  std::string err = std::regex_replace(r.err, hours, "Time Used");
  if (const std::size_t at = err.find(f.dir.path()); at != std::string::npos) err.replace(at, f.dir.path().size(), "DIR");
  return {comparableReport(readFile(f.dir.file("d" + reportExtension)), f.dir.path()), readFile(f.exec + "/" + scratch), r.out,
          err};
}

// Checks that a run with six threads leaves what a run with one leaves;
// `folder` makes a fresh run folder for each.
template <class MakeFolder>
void expectSameWithOneThreadAndSeveral(const MakeFolder& folder, const std::string& program, const std::string& reportExtension,
                                       const std::string& scratch) {
  const auto runWith = [&](const char* threads) {
    const auto f = folder();
    return runWithThreads(*f, program, f->arguments("E", 5, 1, 0), threads, reportExtension, scratch);
  };
  const ThreadRunOutputs one = runWith("1");
  const ThreadRunOutputs many = runWith("6");
  EXPECT_EQ(many.report, one.report) << program;
  EXPECT_TRUE(many.scratch == one.scratch) << program;
  EXPECT_EQ(many.out, one.out) << program;
  EXPECT_EQ(many.err, one.err) << program;
}

// The numbers on the line of a report after `label` (from `from` on).
inline std::vector<double> numbersAfter(const std::string& text, const std::string& label, std::size_t from = 0) {
  std::vector<double> numbers;
  const std::size_t at = text.find(label, from);
  if (at == std::string::npos) return numbers;
  const std::size_t begin = at + label.size();
  const std::string line = text.substr(begin, text.find('\n', begin) - begin);
  static const std::regex number(R"([-+]?[0-9]*\.?[0-9]+(e[-+]?[0-9]+)?)");
  for (auto i = std::sregex_iterator(line.begin(), line.end(), number); i != std::sregex_iterator(); ++i)
    numbers.push_back(std::stod(i->str()));
  return numbers;
}

// How near a printed number lies to its reference: 0.2 % of the scale.
inline constexpr Tolerance kPrinted{.absolute = 1e-5, .relative = 2e-3};

// MINQUE(1) of a trait (given on all records) on the sample; an error
// estimate of exactly 0 becomes a twentieth of the sum of all estimates.
inline std::vector<double> minque1(const MinqueReference& sample, const std::vector<double>& y) {
  std::vector<double> theta = sample.theta(y);
  if (theta.back() == 0) {
    double total = 0;
    for (const double t : theta) total += t;
    theta.back() = total / 20;
  }
  return theta;
}

// P(|T| > t) for Student's t with df degrees of freedom, by Simpson's rule
// over the density from 0 to t.
inline double twoSidedStudent(double t, int df) {
  const double nu = df;
  const double c = std::exp(std::lgamma((nu + 1) / 2) - std::lgamma(nu / 2)) / std::sqrt(nu * std::acos(-1.0));
  auto density = [&](double x) { return c * std::pow(1 + x * x / nu, -(nu + 1) / 2); };
  const int steps = 20000;
  const double h = t / steps;
  double sum = density(0) + density(t);
  for (int i = 1; i < steps; ++i) sum += density(i * h) * (i % 2 ? 4 : 2);
  return 1 - 2 * sum * h / 3;
}

}  // namespace marl::test
