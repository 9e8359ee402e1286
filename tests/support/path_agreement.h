#pragma once
// Compares the files that the dense n x n path (MARL_DENSE=1) and the
// level-space path leave for the same run.
//
// Both paths hand single-precision values from one step to the next (the
// UQ rows and Q, the MINQUE matrix and its pseudo-inverse, the quadratic
// forms, the estimates); the dense path also sums in single precision where
// the program says so, over up to n L terms, which leaves relative errors of
// 1e-5 to 1e-4 in the MINQUE entries and in z'Qy; the level space computes
// in double inside a step. The jackknife multiplies each sample's rounding
// by the group count, and an ill-conditioned MINQUE matrix by its condition.
// The tolerance of a number is therefore the larger of
//   - a floor: 5e-3 of the value, 1e-2 of the largest magnitude of its group
//     (an estimate with its standard error and test, ended by a
//     significance label; the line, or the record of a binary file, when
//     there is no label), one unit of the last printed digit; and
//   - kSpread times the largest move of the number between the level-space
//     run and repeats of it whose MINQUE matrices were moved by 2^-15 of
//     each entry (MARL_ROUNDING_PROBE): where a number is that sensitive
//     to rounding, it is not determined any closer in single precision.
// A jackknife test whose probability is above 0.3 on either path (an
// estimate within about one standard error of zero) has a standard error
// and probability dominated by the samples in which the component sits near
// zero, where the clamping of estimates and the scaling of predictions
// switch on the rounding of the estimate: there the estimate is held to its
// tolerance and the probability only to staying above 0.25. A probability
// otherwise agrees within 0.01 or a fifth of itself (it follows its t).
// Texts and counts must be the same; a significance label may differ where
// its threshold lies between the two probabilities, and a line or section
// may differ where a probe's text is the dense one (a decision that
// rounding takes either way).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace marl::test {

struct AgreementTolerance {
  double relative = 5e-3;       // of the value
  double groupRelative = 1e-2;  // of the largest magnitude of its group (record)
  double spread = 8.0;          // times the largest move of a rounding probe
};

namespace agreement_detail {

struct Token {
  bool number = false;
  std::string text;
  double value = 0.0;
  double printedUnit = 0.0;  // one unit of the last printed digit
};

inline bool numberStart(const std::string& s, std::size_t i) {
  const auto digit = [&](std::size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
  if (i > 0 && (std::isalnum(static_cast<unsigned char>(s[i - 1])) || s[i - 1] == '_' || s[i - 1] == '.')) return false;
  if (digit(i)) return true;
  if ((s[i] == '-' || s[i] == '+') && (digit(i + 1) || (i + 2 < s.size() && s[i + 1] == '.' && digit(i + 2)))) return true;
  return s[i] == '.' && digit(i + 1);
}

inline std::vector<Token> tokens(const std::string& line) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    if (numberStart(line, i)) {
      const char* begin = line.c_str() + i;
      char* end = nullptr;
      const double value = std::strtod(begin, &end);
      const std::size_t length = static_cast<std::size_t>(end - begin);
      // A number glued to letters ("2nd") is text.
      if (length > 0 && (i + length >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i + length])))) {
        Token t{true, line.substr(i, length), value, 0.0};
        const std::size_t e = t.text.find_first_of("eE");
        const std::string mantissa = t.text.substr(0, e);
        const std::size_t dot = mantissa.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
        const int exponent = e == std::string::npos ? 0 : std::atoi(t.text.c_str() + e + 1);
        t.printedUnit = std::pow(10.0, exponent - decimals);
        out.push_back(t);
        i += length;
        continue;
      }
    }
    std::size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j])) && !(j > i && numberStart(line, j))) ++j;
    out.push_back({false, line.substr(i, j - i), 0.0, 0.0});
    i = j;
  }
  return out;
}

inline std::string withoutTimes(const std::string& text) {
  static const std::regex date("(Date and Time for Analysis: |分析日期和时间: ).*\n");
  static const std::regex hours("((Time Used \\(Hour\\)|Time Used) *= *)[0-9.eE+-]+");
  return std::regex_replace(std::regex_replace(text, date, "$1\n"), hours, "$1T");
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

inline std::string labelOf(const Token& t) {
  std::string text = t.text;
  while (!text.empty() && text.back() == ',') text.pop_back();
  return text;
}

// A significance label, or one of its parts ("S **" is printed apart).
inline bool labelPart(const Token& t) {
  if (t.number) return false;
  const std::string text = labelOf(t);
  return text == "NS" || text == "S" || text == "S+" || text == "S*" || text == "S**" || text == "+" || text == "*" ||
         text == "**";
}

inline bool sameStructure(const std::vector<Token>& x, const std::vector<Token>& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t k = 0; k < x.size(); ++k)
    if (x[k].number != y[k].number || (!x[k].number && x[k].text != y[k].text)) return false;
  return true;
}

// The group of every token: numbers up to and with the label that ends them.
inline std::vector<int> groups(const std::vector<Token>& x) {
  std::vector<int> group(x.size(), 0);
  int g = 0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    group[k] = g;
    if (labelPart(x[k]) && (k + 1 >= x.size() || !labelPart(x[k + 1]))) ++g;
  }
  return group;
}

// Whether a significance threshold lies between two probabilities.
inline bool thresholdBetween(double p, double q) {
  for (const double t : {0.01, 0.05, 0.10})
    if (std::min(p, q) <= t && t <= std::max(p, q)) return true;
  return false;
}

}  // namespace agreement_detail

// Empty when the dense and level texts agree, else the first place where
// they do not; `probes` are the level-space texts of the rounding probes.
inline std::string textDifference(const std::string& dense, const std::string& level,
                                  const std::vector<std::string>& probes, const AgreementTolerance& tolerance = {}) {
  using namespace agreement_detail;
  const std::vector<std::string> a = lines(withoutTimes(dense)), b = lines(withoutTimes(level));
  std::vector<std::vector<std::string>> c;
  for (const std::string& probe : probes) c.push_back(lines(withoutTimes(probe)));
  if (a.size() != b.size()) {
    // A section that rounding adds or drops: the dense text then agrees with
    // a probe that did the same.
    for (std::size_t i = 0; i < probes.size(); ++i) {
      if (c[i].size() != a.size()) continue;
      std::vector<std::string> others{level};
      for (std::size_t j = 0; j < probes.size(); ++j)
        if (j != i) others.push_back(probes[j]);
      if (textDifference(dense, probes[i], others, tolerance).empty()) return {};
    }
    return "the dense text has " + std::to_string(a.size()) + " lines, the level one " + std::to_string(b.size());
  }
  for (std::size_t l = 0; l < a.size(); ++l) {
    const std::vector<Token> x = tokens(a[l]), y = tokens(b[l]);
    std::vector<std::vector<Token>> z;
    bool probeLikeDense = false;  // a probe's line has the dense line's texts
    for (const std::vector<std::string>& probe : c) {
      z.push_back(l < probe.size() ? tokens(probe[l]) : std::vector<Token>{});
      probeLikeDense = probeLikeDense || sameStructure(z.back(), x);
    }
    const std::string where = "line " + std::to_string(l + 1) + "\n  dense: " + a[l] + "\n  level: " + b[l];
    if (x.size() != y.size()) {
      if (probeLikeDense) continue;  // a decision that rounding takes either way
      return where;
    }
    const std::vector<int> group = groups(x);
    const std::size_t groupCount = x.empty() ? 0 : static_cast<std::size_t>(group.back()) + 1;
    std::vector<double> scale(groupCount, 0.0), lastDense(groupCount, 0.0), lastLevel(groupCount, 0.0);
    std::vector<std::size_t> firstIndex(groupCount, x.size()), lastIndex(groupCount, 0);
    std::vector<char> groupLabelled(groupCount, 0);
    for (std::size_t k = 0; k < x.size(); ++k) {
      const std::size_t g = static_cast<std::size_t>(group[k]);
      if (labelPart(x[k])) groupLabelled[g] = 1;
      if (x[k].number && y[k].number) {
        scale[g] = std::max(scale[g], std::max(std::fabs(x[k].value), std::fabs(y[k].value)));
        lastDense[g] = x[k].value;
        lastLevel[g] = y[k].value;
        firstIndex[g] = std::min(firstIndex[g], k);
        lastIndex[g] = k;
      }
    }
    for (std::size_t k = 0; k < x.size(); ++k) {
      const std::size_t g = static_cast<std::size_t>(group[k]);
      if (x[k].number != y[k].number) {
        if (probeLikeDense) continue;
        return where;
      }
      if (!x[k].number) {
        if (x[k].text == y[k].text || probeLikeDense) continue;
        // A label differs where its threshold lies between the two probabilities.
        if (labelPart(x[k]) && labelPart(y[k]) && thresholdBetween(lastDense[g], lastLevel[g])) continue;
        return where;
      }
      const double p = x[k].value, q = y[k].value;
      const bool probability = groupLabelled[g] && k == lastIndex[g] && k != firstIndex[g];
      // The standard error and probability of a weak test.
      if (groupLabelled[g] && k != firstIndex[g] && (lastDense[g] > 0.3 || lastLevel[g] > 0.3)) {
        if (probability && !(p > 0.25 && q > 0.25))
          return where + "\n  (a weak test's probability " + x[k].text + " against " + y[k].text + ")";
        continue;
      }
      double spread = 0.0;
      for (const std::vector<Token>& probe : z)
        spread = k < probe.size() && probe[k].number ? std::max(spread, std::fabs(probe[k].value - q))
                                                     : std::numeric_limits<double>::infinity();
      double floor = std::max(tolerance.relative * std::max(std::fabs(p), std::fabs(q)), tolerance.groupRelative * scale[g]) +
                     std::max(x[k].printedUnit, y[k].printedUnit);
      // A probability follows its t, whose estimate and standard error each
      // hold their tolerance: 0.01, or a fifth of itself.
      if (probability) floor = std::max(floor, std::max(0.01, 0.2 * std::max(std::fabs(p), std::fabs(q))));
      if (!(std::fabs(p - q) <= std::max(floor, tolerance.spread * spread)))
        return where + "\n  (" + x[k].text + " against " + y[k].text + "; probes moved it by " + std::to_string(spread) + ")";
    }
  }
  return {};
}

// The same for files of little-endian floats, records of `length` floats
// (0: the whole file is one record).
inline std::string floatDifference(const std::string& dense, const std::string& level,
                                   const std::vector<std::string>& probes, std::size_t length,
                                   const AgreementTolerance& tolerance = {}) {
  using namespace agreement_detail;
  if (dense.size() != level.size())
    return "the dense file has " + std::to_string(dense.size()) + " bytes, the level one " + std::to_string(level.size());
  const auto floats = [](const std::string& bytes) {
    std::vector<float> v(bytes.size() / sizeof(float));
    if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(float));
    return v;
  };
  const std::vector<float> x = floats(dense), y = floats(level);
  std::vector<std::vector<float>> z;
  for (const std::string& probe : probes) z.push_back(floats(probe));
  const std::size_t count = x.size();
  if (length == 0) length = std::max<std::size_t>(count, 1);
  for (std::size_t first = 0; first < count; first += length) {
    const std::size_t last = std::min(count, first + length);
    double scale = 0.0;
    for (std::size_t i = first; i < last; ++i) scale = std::max(scale, std::fabs(static_cast<double>(x[i])));
    for (std::size_t i = first; i < last; ++i) {
      const double p = x[i], q = y[i];
      double spread = 0.0;
      for (const std::vector<float>& probe : z)
        spread = i < probe.size() ? std::max(spread, std::fabs(probe[i] - q)) : std::numeric_limits<double>::infinity();
      const double floor = std::max(tolerance.relative * std::max(std::fabs(p), std::fabs(q)), tolerance.groupRelative * scale);
      const double allowed = std::max(floor, tolerance.spread * spread);
      if (!(std::fabs(p - q) <= allowed))
        return "float " + std::to_string(i) + " (record " + std::to_string(first / length) + "): " + std::to_string(p) +
               " against " + std::to_string(q) + "; probes moved it by " + std::to_string(spread);
    }
  }
  return {};
}

}  // namespace marl::test
