#pragma once
// What the contribution engines' process tests read back: the stored
// records of every sample and trait, the report's lines of a trait's
// section, and the jackknife test statistics that the lines are checked
// against.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engines/variance/tests/variance_fixtures.h"

namespace marl::test {

// Stored records: [sample][trait - 1] of `length` floats from the scratch `file`.
inline std::vector<std::vector<std::vector<float>>> sampleRecords(const RunFolder& f, const char* file, int length, int traits,
                                                                  int g) {
  const std::vector<float> all = f.floats(file);
  const std::size_t expected = static_cast<std::size_t>((g + 1) * traits * length);
  EXPECT_EQ(all.size(), expected) << file;
  std::vector<std::vector<std::vector<float>>> out(static_cast<std::size_t>(g + 1),
                                                   std::vector<std::vector<float>>(static_cast<std::size_t>(traits)));
  if (all.size() != expected) return out;
  for (int s = 0; s <= g; ++s)
    for (int t = 0; t < traits; ++t) {
      const auto at = all.begin() + (s * traits + t) * length;
      out[static_cast<std::size_t>(s)][static_cast<std::size_t>(t)].assign(at, at + length);
    }
  return out;
}

// A printed line "(i): <label>, estimate, SE, P, ".
struct ReportLine {
  std::string text;
  double estimate = 0, se = 0, p = 0;
  bool numbers = false;
};

// The line starting with `label` in the section that starts with `heading`
// in trait `trait`'s part of the report.
inline std::optional<ReportLine> reportLine(const std::string& report, const std::string& trait, const std::string& heading,
                                            const std::string& label) {
  const std::size_t part = report.find("\n Diallel Analysis of Trait, " + trait + ", ");
  if (part == std::string::npos) return {};
  const std::size_t section = report.find(heading, part);
  if (section == std::string::npos) return {};
  const std::size_t at = report.find(label, section);
  const std::size_t next = report.find("\n\n", section + heading.size() + 1);
  if (at == std::string::npos || (next != std::string::npos && at > next + 2)) return {};
  ReportLine line;
  line.text = report.substr(at, report.find('\n', at) - at);
  line.numbers = std::sscanf(report.c_str() + at + label.size(), "%lf, %lf, %lf", &line.estimate, &line.se, &line.p) == 3;
  return line;
}

// The jackknife statistics of g samples: the variance of the mean
// pseudo-value, the one-tailed P of a value with its error, and a printed
// line compared with them.
struct JackknifeCheck {
  int g = 0;
  int df() const { return g - 1; }
  double variance(double sum, double squares) const { return (squares - sum * sum / g) / (g * df()); }
  double oneTailed(double x, double se) const {
    if (!(se > 0)) return 1.0;
    const double t = x / se;
    const double two = twoSidedStudent(std::fabs(t), df());
    return t >= 0 ? two / 2 : 1 - two / 2;
  }
  void expectLine(const std::optional<ReportLine>& line, double estimate, double se, double p, const std::string& what) const {
    ASSERT_TRUE(line && line->numbers) << what << (line ? ": " + line->text : std::string(" missing"));
    EXPECT_NEAR(line->estimate, estimate, 2e-4 * std::fabs(estimate) + 1e-5) << what;
    EXPECT_NEAR(line->se, se, 2e-3 * se + 1e-5) << what;
    EXPECT_NEAR(line->p, p, 0.01 * p + 2e-4) << what;
  }
};

}  // namespace marl::test
