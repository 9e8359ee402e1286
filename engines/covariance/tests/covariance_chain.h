#pragma once
// A covariance engine's working folder for the process tests: data, model and
// trait files, the estimate file "MATKVX.var" written from the dense
// reference, and helpers to read what the engine wrote.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <cstring>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engines/common/data_file.h"
#include "engines/common/model_file.h"
#include "run_support/program_registry.h"
#include "tests/support/chain_command.h"
#include "tests/support/chain_fixture.h"
#include "tests/support/model_minque_reference.h"
#include "tests/support/process_runner.h"

namespace marl::test {

// The command line of the agronomy chain with the given group size and
// covariance components between paired terms (argument 8).
inline std::vector<std::string> chainArguments(const std::string& program, const std::string& data, int groupSize,
                                               int covariances = 1) {
  AasChainArguments a = agronomyArguments(data, groupSize);
  a.seedMaternalCov = covariances;
  return chainCommand(program, a);
}

// A report with its date and time lines blanked.
inline std::string withoutTimes(const std::string& report) {
  static const std::regex date("(Date and Time for Analysis: ).*\n");
  static const std::regex hours("(= |为)[0-9]+\\.[0-9]+( ?\n| ?小时)");
  return std::regex_replace(std::regex_replace(report, date, "$1\n"), hours, "$1T$2");
}

// A variety trial of 4 environments x 3 blocks x `genotypes` pure lines, two
// traits from a G + GE + block + error model.
inline std::string simulatedTrial(int genotypes) {
  std::mt19937 random(20261218);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> g(static_cast<std::size_t>(genotypes));
  for (double& v : g) v = 3 * normal(random);
  std::ostringstream data;
  data << "Env Female Male Gen Blk Yield Height\n";
  data.setf(std::ios::fixed);
  data.precision(2);
  for (int e = 1; e <= 4; ++e)
    for (int b = 1; b <= 3; ++b) {
      const double block = normal(random);
      for (int i = 1; i <= genotypes; ++i) {
        const double ge = 1.2 * normal(random);
        data << e << " " << i << " " << i << " 0 " << b << " " << 50 + 4 * e + g[static_cast<std::size_t>(i - 1)] + ge + block + 2 * normal(random)
             << " " << 90 - 2 * e + 0.5 * g[static_cast<std::size_t>(i - 1)] + ge + normal(random) << "\n";
      }
    }
  return data.str();
}

inline const std::string kSeedFixture = std::string(MARL_SOURCE_DIR) + "/engines/covariance/tests/data/diallel3.pfd";

// The fixture's records in one environment.
inline std::string oneEnvironment() {
  std::istringstream in(readFile(kSeedFixture));
  std::string line, out;
  std::getline(in, line);
  out = line + "\n";
  while (std::getline(in, line)) out += "1" + line.substr(1) + "\n";
  return out;
}

// A seed-dialect model of the fixture's 24 records, one environment, terms
// A (3 parents), D (6 entries), Am (3, maternal), Dm (6), Blk (2), with
// coefficients that vary by environment and block so that every component
// is estimable; names line: the terms, four covariance labels, "Error".
inline std::string seedModel() {
  std::istringstream in(readFile(kSeedFixture));
  std::string line;
  std::getline(in, line);
  const std::map<std::pair<int, int>, int> entry = {{{1, 1}, 1}, {{2, 2}, 2}, {{3, 3}, 3},
                                                    {{1, 2}, 4}, {{1, 3}, 5}, {{2, 3}, 6}};
  const std::array<int, 5> levels = {3, 6, 3, 6, 2};
  std::vector<std::vector<std::pair<int, float>>> columns(20);  // A 0-2, D 3-8, Am 9-11, Dm 12-17, Blk 18-19
  for (int r = 1; std::getline(in, line); ++r) {
    std::istringstream fields(line);
    int env = 0, female = 0, male = 0, gen = 0, block = 0;
    fields >> env >> female >> male >> gen >> block;
    if (female == male) {
      columns[static_cast<std::size_t>(female - 1)].push_back({r, 2.0f});
    } else {
      columns[static_cast<std::size_t>(female - 1)].push_back({r, 1.0f});
      columns[static_cast<std::size_t>(male - 1)].push_back({r, 1.0f});
    }
    const int d = entry.at({female, male});
    columns[static_cast<std::size_t>(2 + d)].push_back({r, 1.0f});
    columns[static_cast<std::size_t>(8 + female)].push_back({r, env == 1 ? 1.0f : 1.5f});
    columns[static_cast<std::size_t>(11 + d)].push_back({r, block == 1 ? 0.5f : 1.0f});
    columns[static_cast<std::size_t>(17 + block)].push_back({r, 1.0f});
  }
  std::ostringstream m;
  m << "5,3,\n24,1,5,20,6,6,0,1,\nA D Am Dm Blk A.Am D.Dm AE.AmE DE.DmE Error \n0,2,\n";
  for (int l : levels) m << l << ",0,";
  m << "0,\n24,24,\n";
  for (const auto& c : columns) m << c.size() << ",";
  m << "\n";
  for (int r = 1; r <= 24; ++r) m << r << ",";
  m << "\n";
  for (const auto& c : columns) {
    for (const auto& [record, coefficient] : c) m << record << "," << coefficient << ",";
    m << "\n";
  }
  m << "1,1,2,2,3,3,1,2,1,3,2,3,\n";
  return m.str();
}

// The covariance components of traits ya and yb (all records) on a sample:
// [theta(ya + yb) - theta(ya - yb)] / 4 from the variance estimator.
inline std::vector<double> polarisedCross(const MinqueReference& sample, const std::vector<double>& ya,
                                          const std::vector<double>& yb) {
  std::vector<double> sum, difference;
  for (std::size_t r = 0; r < ya.size(); ++r) {
    sum.push_back(ya[r] + yb[r]);
    difference.push_back(ya[r] - yb[r]);
  }
  const std::vector<double> plus = sample.theta(sum);
  const std::vector<double> minus = sample.theta(difference);
  std::vector<double> cross;
  for (std::size_t i = 0; i < plus.size(); ++i) cross.push_back((plus[i] - minus[i]) / 4);
  return cross;
}

// The jackknife SE of w times an estimate from its values on the full data
// (index 0) and the g samples, rescaled by |estimate / mean pseudo-value|.
inline double rescaledStandardError(const std::vector<double>& values, double w) {
  const int g = static_cast<int>(values.size()) - 1;
  double sum = 0, squares = 0;
  for (int s = 1; s <= g; ++s) {
    const double pseudo = g * w * values[0] - (g - 1) * w * values[static_cast<std::size_t>(s)];
    sum += pseudo;
    squares += pseudo * pseudo;
  }
  const double variance = (squares - sum * sum / g) / (g * (g - 1.0));
  return std::fabs(w * values[0] / (sum / g)) * std::sqrt(variance);
}

struct CovarianceChain {
  TempDir dir;
  std::string data;
  int groupSize;
  std::vector<TermPairing> pairings;
  ModelFile model;
  std::vector<std::vector<double>> traits;  // trait t at index t - 1, record r at r - 1
  std::vector<std::string> titles;
  int g = 0;
  std::vector<MinqueReference> samples;  // 0 the full data, then groups 1..g

  // modelText empty: the model and trait files come from cropgen_ad.
  CovarianceChain(const std::string& dataText, int groupSizeArg, const std::string& modelText = {},
                  std::vector<TermPairing> pairingsArg = {})
      : data(dir.file("d.pfd")), groupSize(groupSizeArg), pairings(std::move(pairingsArg)) {
    writeFile(data, dataText);
    if (modelText.empty()) {
      const ProcessResult gen = runProcess(chainArguments(modelExecProgram("cropgen_ad"), data, 1),
                                           {.workingDirectory = dir.path(), .input = {}});
      EXPECT_EQ(gen.exitCode, 0) << gen.err;
    } else {
      writeFile(dir.file("d.MAT"), modelText);
      writeFile(dir.file("d.DAT"), "");
    }
    model = parseModelFile(readFile(dir.file("d.MAT")), "d.MAT");
    const DataTable table = parseDataFile(dataText, data, breedingDataLayout(5));
    for (const std::vector<float>& t : table.traits) traits.emplace_back(t.begin(), t.end());
    for (int t = 1; t <= table.traitCount; ++t) titles.push_back(table.traitTitle(t));
    g = model.recordCount / groupSize;
    for (int j = 0; j <= g; ++j) samples.emplace_back(model, keptRecords(model.recordCount, groupSize, j), pairings);
  }

  // The cell estimates as the variance engine of `family` leaves them:
  // sample-major records of a placeholder and the raw estimates, with the
  // fingerprint of this data, model and grouping.
  void writeEstimateFile(std::string_view family) const {
    std::string bytes;
    for (const MinqueReference& sample : samples)
      for (const std::vector<double>& y : traits) {
        std::vector<float> record = {0.0f};
        for (double v : sample.theta(y)) record.push_back(static_cast<float>(v));
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size() * sizeof(float));
      }
    writeFile(dir.file(chain::kCellEstimates.name), bytes);
    const int components = static_cast<int>(samples[0].theta(traits[0]).size());
    leaveChainFile(dir.path(), chain::kCellEstimates,
                   chainFingerprint(family, data, "cell", groupSize, g, static_cast<int>(traits.size()), components));
  }

  // The covariance components of traits a and b by polarisation.
  std::vector<double> crossByPolarisation(int sample, int a, int b) const {
    return polarisedCross(samples[static_cast<std::size_t>(sample)], traits[static_cast<std::size_t>(a - 1)],
                          traits[static_cast<std::size_t>(b - 1)]);
  }

  // Jackknife SE of component i's covariance with multiplier w, rescaled by
  // |estimate / mean pseudo-value|.
  double standardError(int a, int b, std::size_t i, double w) const {
    std::vector<double> values;
    for (int s = 0; s <= g; ++s) values.push_back(crossByPolarisation(s, a, b)[i]);
    return rescaledStandardError(values, w);
  }

  ProcessResult run(const std::string& program, std::optional<int> groupSizeArg = {}, int covariances = 1) const {
    return runProcess(chainArguments(modelExecProgram(program), data, groupSizeArg.value_or(groupSize), covariances),
                      {.workingDirectory = dir.path(), .input = {}});
  }

  // The section of traits a and b in the report ("" when there is none).
  std::string section(const std::string& report, const std::string& titleFormat, int a, int b) const {
    std::string title = titleFormat;
    title.replace(title.find("%s"), 2, titles[static_cast<std::size_t>(a - 1)]);
    title.replace(title.find("%s"), 2, titles[static_cast<std::size_t>(b - 1)]);
    const std::size_t at = report.find(title);
    if (at == std::string::npos) return {};
    const std::size_t end = report.find("Covariances and Correlations Between", at + title.size());
    return report.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
};

inline std::vector<float> readFloats(const std::string& path) {
  const std::string bytes = readFile(path);
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The three numbers after "<label>, " of the first line starting so.
inline std::vector<double> lineNumbers(const std::string& text, const std::string& label) {
  const std::size_t at = text.find("\n" + label + ", ");
  if (at == std::string::npos) return {};
  std::istringstream in(text.substr(at + label.size() + 3));
  std::vector<double> numbers;
  for (int k = 0; k < 3; ++k) {
    double v = 0;
    char comma = 0;
    in >> v >> comma;
    numbers.push_back(v);
  }
  return numbers;
}

// Every covariance line of a section against the reference: w·theta and the
// rescaled jackknife SE; a multiplier of 0 has no line. Returns the sum of
// the reported estimates (`twice` components counted twice).
inline double expectCovarianceLines(const CovarianceChain& chain, const std::string& section, int a, int b,
                                    const std::vector<std::string>& names, const std::vector<double>& multipliers,
                                    const std::vector<bool>& twice = {}) {
  const std::vector<double> full = chain.crossByPolarisation(0, a, b);
  double total = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const std::vector<double> line = lineNumbers(section, names[i] + " Cov");
    if (multipliers[i] == 0) {
      EXPECT_TRUE(line.empty()) << names[i];
      continue;
    }
    EXPECT_EQ(line.size(), 3u) << names[i];
    if (line.size() != 3u) continue;
    const double e = multipliers[i] * full[i];
    total += (i < twice.size() && twice[i] ? 2 : 1) * e;
    EXPECT_NEAR(line[0], e, 2e-3 * std::fabs(e) + 1e-4) << names[i];
    const double se = chain.standardError(a, b, i, multipliers[i]);
    EXPECT_NEAR(line[1], se, 1e-2 * se + 1e-4) << names[i];
  }
  return total;
}

// Every correlation line of a MINQUE(1) section against the reference. On
// each sample the pseudo-values of the two traits' variances (negative ones
// 0) and of the covariance give a correlation, 0 unless both variances exceed
// 1e-10 and clipped to +-1; the totals sum the pseudo-values, G+GE less the
// residual's. A line reports the full-data covariance over the roots of the
// full-data variances (negative component variances 0), 0 with SE 0 when
// either is 1e-10 or below, clipped to +-1; its SE is the jackknife SE of the
// sample correlations rescaled by |unclipped estimate / their mean|. A
// multiplier of 0 has no line.
inline void expectCorrelationLines1(const CovarianceChain& chain, const std::string& section, int a, int b,
                                    const std::vector<std::string>& names, const std::vector<double>& multipliers) {
  constexpr double kFloor = 1e-10;
  using Triple = std::array<double, 3>;  // variance of a, covariance, variance of b
  const std::size_t nc = multipliers.size();
  const int g = chain.g;
  const int df = g - 1;
  const auto estimates = [&](int s) {
    const MinqueReference& sample = chain.samples[static_cast<std::size_t>(s)];
    return std::array<std::vector<double>, 3>{sample.theta(chain.traits[static_cast<std::size_t>(a - 1)]),
                                              chain.crossByPolarisation(s, a, b),
                                              sample.theta(chain.traits[static_cast<std::size_t>(b - 1)])};
  };
  const auto clipped = [](double r) { return std::max(-1.0, std::min(1.0, r)); };
  const auto sampleCorrelation = [&](const Triple& v) {
    return v[0] > kFloor && v[2] > kFloor ? clipped(v[1] / std::sqrt(v[0]) / std::sqrt(v[2])) : 0.0;
  };
  const auto difference = [](const Triple& x, const Triple& y) { return Triple{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };

  // Slots 0..nc-1 the components, nc the phenotypic and nc+1 the G+GE totals.
  std::vector<double> sum(nc + 2), squares(nc + 2);
  const auto full = estimates(0);
  for (int s = 1; s <= g; ++s) {
    const auto sample = estimates(s);
    Triple total{}, residual{};
    std::vector<double> r(nc + 2);
    for (std::size_t i = 0; i < nc; ++i) {
      Triple pseudo{};
      for (std::size_t row = 0; row < 3; ++row) {
        pseudo[row] = multipliers[i] * (g * full[row][i] - df * sample[row][i]);
        if (row != 1) pseudo[row] = std::max(pseudo[row], 0.0);
        total[row] += pseudo[row];
      }
      residual = pseudo;  // the last component
      r[i] = sampleCorrelation(pseudo);
    }
    r[nc] = sampleCorrelation(total);
    r[nc + 1] = sampleCorrelation(difference(total, residual));
    for (std::size_t k = 0; k < r.size(); ++k) {
      sum[k] += r[k];
      squares[k] += r[k] * r[k];
    }
  }

  std::vector<Triple> estimate(nc + 2);
  Triple residual{};
  for (std::size_t i = 0; i < nc; ++i) {
    const double w = multipliers[i];
    residual = {w * full[0][i], w * full[1][i], w * full[2][i]};
    estimate[i] = {std::max(residual[0], 0.0), residual[1], std::max(residual[2], 0.0)};
    for (std::size_t row = 0; row < 3; ++row) estimate[nc][row] += estimate[i][row];
  }
  estimate[nc + 1] = difference(estimate[nc], residual);  // the residual as estimated, not clamped

  for (std::size_t k = 0; k < nc + 2; ++k) {
    const std::string label = k < nc ? names[k] + " Cor" : "Cor " + std::to_string(k == nc ? 2 : 1);
    const std::vector<double> line = lineNumbers(section, label);
    if (k < nc && multipliers[k] == 0) {
      EXPECT_TRUE(line.empty()) << label;
      continue;
    }
    EXPECT_EQ(line.size(), 3u) << label;
    if (line.size() != 3u) continue;
    const Triple& e = estimate[k];
    double r = 0, se = 0;
    if (e[0] > kFloor && e[2] > kFloor) {
      r = e[1] / std::sqrt(e[0]) / std::sqrt(e[2]);
      const double mean = sum[k] / g;
      const double variance = (squares[k] - mean * sum[k]) / (g * df);
      se = std::fabs(r / mean) * std::sqrt(std::max(variance, 0.0));
      r = clipped(r);
    }
    EXPECT_NEAR(line[0], r, 1e-3 * std::fabs(r) + 2e-6) << label;
    EXPECT_NEAR(line[1], se, 1e-2 * se + 1e-5) << label;
  }
}

}  // namespace marl::test
