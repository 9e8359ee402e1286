/*
 * Turns per-record trial values into a report on how stable the varieties are over the
 * environments. stabilityTable sums the values by environment and variety and derives one index
 * per environment. writeStabilitySection takes a variety's sums as y and regresses them on that
 * shared index through stabilityRegression, which refits with one environment left out at a time
 * to get estimates and standard errors. The results are kept while they are printed in variety
 * order, because a second list prints them again by slope.
 */
#include "engines/trial/trial_stability.h"

#include <cmath>
#include <cstddef>

#include "engine_core/sum_width.h"
#include "engines/trial/trial_means.h"
#include "run_support/program_profile.h"

namespace marl {

namespace {

// The line y = a + b x and its correlation r; the zeros are what fitLine returns when no point is
// selected.
struct Line {
  double a = 0, b = 0, r = 0;
};

// Least squares over the points with use[i]; count m.
template <class Acc>
Line fitLine(const std::vector<double>& x, const std::vector<double>& y, const std::vector<bool>& use) {
  Acc sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  int m = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!use[i]) continue;
    const Acc xi = static_cast<Acc>(x[i]), yi = static_cast<Acc>(y[i]);
    sx += xi;
    sy += yi;
    sxx += xi * xi;
    syy += yi * yi;
    sxy += xi * yi;
    ++m;
  }
  Line line;
  if (m == 0) return line;
  const Acc count = static_cast<Acc>(m);
  // Centred sums from the raw ones. The points (1,2), (2,4), (3,6) give Sxx = 14 - 12 = 2, Syy =
  // 56 - 48 = 8 and Sxy = 28 - 24 = 4, so b = 2, a = 4 - 2 * 2 = 0 and r = 4 / sqrt(16) = 1.
  const Acc Sxx = sxx - sx * sx / count, Syy = syy - sy * sy / count, Sxy = sxy - sx * sy / count;
  // With a single point or equal x values there is no spread to divide by; the slope is then 0 and
  // the intercept becomes the mean of y.
  line.b = Sxx > 0 ? static_cast<double>(Sxy / Sxx) : 0.0;
  line.a = static_cast<double>(sy / count) - line.b * static_cast<double>(sx / count);
  line.r = Sxx * Syy > 0 ? static_cast<double>(Sxy / std::sqrt(Sxx * Syy)) : 0.0;
  return line;
}

// fitLine walks the length of x but indexes y and use, so x must not be longer than y.
template <class Acc>
StabilityEstimate jackknife(const std::vector<double>& x, const std::vector<double>& y) {
  std::vector<bool> use(y.size());
  int n = 0;
  for (std::size_t i = 0; i < y.size(); ++i) n += (use[i] = y[i] > 0.0) ? 1 : 0;
  StabilityEstimate estimate;
  if (n == 0) return estimate;
  const Line full = fitLine<Acc>(x, y, use);
  estimate.fullA = full.a;
  estimate.fullB = full.b;
  estimate.fullR = full.r;
  Acc pa = 0, pb = 0, pr = 0, paa = 0, pbb = 0, prr = 0;
  for (std::size_t j = 0; j < y.size(); ++j) {
    if (!use[j]) continue;
    // The point is taken out for one fit and put back at once, so the next pass again leaves out a
    // single point.
    use[j] = false;
    const Line reduced = fitLine<Acc>(x, y, use);
    use[j] = true;
    // Pseudo-value n * full - (n - 1) * reduced: with n = 4, a full slope of 1.2 and a reduced one
    // of 1.1 it is 4.8 - 3.3 = 1.5. With n = 1 the reduced fit has weight 0 and the full estimate
    // remains.
    const Acc a = static_cast<Acc>(n * full.a - (n - 1) * reduced.a);
    const Acc b = static_cast<Acc>(n * full.b - (n - 1) * reduced.b);
    const Acc r = static_cast<Acc>(n * full.r - (n - 1) * reduced.r);
    pa += a;
    pb += b;
    pr += r;
    paa += a * a;
    pbb += b * b;
    prr += r * r;
  }
  const Acc count = static_cast<Acc>(n);
  auto se = [&](Acc sum, Acc squares) {
    if (n < 2) return 0.0;
    // Variance of the mean pseudo-value. Values 1, 2, 3 give (14 - 36 / 3) / (3 * 2) = 0.333, a
    // standard error of 0.577. Rounding can push equal values slightly below 0, hence the test
    // before the root.
    const Acc v = (squares - sum * sum / count) / (count * (count - 1));
    return v > 0 ? static_cast<double>(std::sqrt(v)) : 0.0;
  };
  estimate.a = static_cast<double>(pa / count);
  estimate.b = static_cast<double>(pb / count);
  estimate.r = static_cast<double>(pr / count);
  estimate.aSE = se(pa, paa);
  estimate.bSE = se(pb, pbb);
  estimate.rSE = se(pr, prr);
  return estimate;
}

}  // namespace

StabilityEstimate stabilityRegression(const std::vector<double>& x, const std::vector<double>& y, SumWidth sums) {
  return withSumWidth(sums, [&]<class Acc>() { return jackknife<Acc>(x, y); });
}

StabilityTable stabilityTable(const TrialFixedModel& model, const std::vector<float>& z) {
  const int term = model.environmentTerm();
  // Level and record numbers count from 1 and the vectors from 0: with first = 11, environment e =
  // 0 reads randomRecords[10].
  const int first = model.firstLevelOfTerm(term);
  const int E = model.termLevels[static_cast<std::size_t>(term - 1)];
  const std::size_t V = static_cast<std::size_t>(model.varietyCount());
  StabilityTable table;
  table.sums.assign(static_cast<std::size_t>(E), std::vector<double>(V, 0.0));
  table.index.assign(static_cast<std::size_t>(E), 0.0);
  for (int e = 0; e < E; ++e) {
    std::vector<int> counts(V, 0);
    std::vector<double>& sums = table.sums[static_cast<std::size_t>(e)];
    for (const int r : model.randomRecords[static_cast<std::size_t>(first - 1 + e)]) {
      const std::size_t v = static_cast<std::size_t>(model.varietyOfRecord[static_cast<std::size_t>(r - 1)] - 1);
      sums[v] += z[static_cast<std::size_t>(r - 1)];
      ++counts[v];
    }
    double total = 0.0;
    int present = 0;
    for (std::size_t v = 0; v < V; ++v)
      if (counts[v] > 0 && sums[v] > 0.0) {
        total += sums[v] / counts[v];
        ++present;
      }
    // An index of 0 here stays out of the regressions: no variety has a positive sum in such an
    // environment, and jackknife drops pairs whose y is not positive.
    table.index[static_cast<std::size_t>(e)] = present > 0 ? total / present : 0.0;
  }
  return table;
}

void writeStabilitySection(CheckedFile& report, const TrialFixedModel& model, const std::vector<float>& z,
                           const TrialStabilityStyle& style) {
  const StabilityTable table = stabilityTable(model, z);
  const int V = model.varietyCount();
  report.write(localized("\nStability Analysis for Variety\n"
                         "Estimates and S.E. are obtained by Jackkinfing over environments.\n",
                         "\n品种稳定性分析\n"
                         "a或r的0.95置信区间包含0.0时不显著;\n"
                         "b的0.95置信区间包含1.0时不显著.\n"));
  const std::string intervalFormat =
      localized(" %s = %g, S.E. = %g, 0.95 C.I. is < %g & %g >\n", " %s = %1.3f, 标准误 = %1.3f, 0.95置信区间为 < %1.3f & %1.3f >\n");
  const std::string varietyTitle = localized("\n Stability Analysis for Variety %d:\n", "\n 品种 %d 的稳定性分析:\n");
  // The varieties with records, in variety order, with their slopes.
  std::vector<int> listed;
  std::vector<float> slopes;
  std::vector<StabilityEstimate> estimates;
  for (int v = 1; v <= V; ++v) {
    if (model.fixedRecords[static_cast<std::size_t>(v - 1)].empty()) continue;
    std::vector<double> y;
    // One y per environment, in the order of table.index, so that the pairs line up.
    for (const std::vector<double>& sums : table.sums) y.push_back(sums[static_cast<std::size_t>(v - 1)]);
    const StabilityEstimate s = stabilityRegression(table.index, y, style.sums);
    report.print(varietyTitle.c_str(), v);
    const struct {
      const char* name;
      double value, se;
    } lines[] = {{"a", s.a, s.aSE}, {"b", s.b, s.bSE}, {"r", s.r, s.rSE}};
    for (const auto& line : lines)
      report.print(intervalFormat.c_str(), line.name, line.value, line.se, line.value - 1.96 * line.se,
                   line.value + 1.96 * line.se);
    listed.push_back(v);
    estimates.push_back(s);
    slopes.push_back(static_cast<float>(s.b));
  }
  const int m = static_cast<int>(listed.size());
  // Positions rather than variety numbers, since varieties without records are skipped: if 1 and 3
  // are listed, position 2 means variety 3.
  std::vector<int> order(static_cast<std::size_t>(m));  // positions in `listed`, 1-based
  for (int i = 1; i <= m; ++i) order[static_cast<std::size_t>(i - 1)] = i;
  heapSortByValue(slopes, order);
  report.write(localized("\nStability in Order for Variety\n", "\n品种稳定性排序\n"));
  const std::string rankLabel = style.rankLabel.text();
  for (int i = 1; i <= m; ++i) {
    const std::size_t position = static_cast<std::size_t>(order[static_cast<std::size_t>(i - 1)] - 1);
    const StabilityEstimate& s = estimates[position];
    // Ranks count down along the sorted order: of five varieties the first line printed carries 5
    // and the last 1.
    report.print(rankLabel.c_str(), m - i + 1);
    report.print(" G%2d ,  a = %4.4f ,  b = %2.4f ,  r = %2.4f\n", listed[position], s.a, s.b, s.r);
  }
  report.print("\n\n\n");
}

}  // namespace marl
