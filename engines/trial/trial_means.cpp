/*
 * Turns one analysed vector and its variance components into the printed means of a fixed factor,
 * with standard errors, letter groups and contrasts. Means, pairwise differences and contrasts are
 * each expressed as a coefficient vector over the records, which one variance function evaluates.
 * The section writer computes means and test values by level, sorts the means, reorders the test
 * values to match and only then derives the letters, which depend on neighbouring positions.
 */
#include "engines/trial/trial_means.h"

#include <cmath>
#include <cstddef>

#include "run_support/program_profile.h"

namespace marl {

namespace {

// The argument must be at least 1, since 0 would wrap to a huge index.
std::size_t at(int oneBased) { return static_cast<std::size_t>(oneBased - 1); }

constexpr BilingualText kFactorLabels[] = {{"Variety", "品种"}, {"Treat", "处理"}, {" GT interaction", " 品种×处理互作"}};

// Coefficients 1/n_v on the records of level v (scaled by `weight`) added to c.
float addLevel(const std::vector<int>& records, float weight, std::vector<float>& c) {
  if (records.empty()) return 0.0f;
  const float coefficient = weight / static_cast<float>(records.size());
  for (const int r : records) c[at(r)] += coefficient;
  // For weight 1 or -1 the size of this value is also the level's sum of squared coefficients: 4
  // records at 0.25 give 4 * 0.0625 = 0.25. writeMeansSection relies on that for x.
  return coefficient;
}

float levelMean(const std::vector<int>& records, const std::vector<float>& z) {
  if (records.empty()) return 0.0f;
  float sum = 0.0f;
  for (const int r : records) sum += z[at(r)];
  return sum / static_cast<float>(records.size());
}

}  // namespace

float linearCombinationVariance(const TrialFixedModel& model, const TrialComponents& components,
                                const std::vector<float>& c, float x) {
  float variance = 0.0f;
  for (int k = 1; k <= model.randomTermCount; ++k) {
    const int first = model.firstLevelOfTerm(k);
    float term = 0.0f;
    for (int l = first; l < first + model.termLevels[at(k)]; ++l) {
      // Coefficients are summed within a level before squaring, because its records share one
      // random effect. Two records at 0.5 give 1 in the same level but 0.25 + 0.25 = 0.5 in
      // different ones.
      float sum = 0.0f;
      for (const int r : model.randomRecords[at(l)]) sum += c[at(r)];
      term += sum * sum;
    }
    variance += components.terms[at(k)] * term;
  }
  return variance + x * components.error;
}

void applyContrastGroupRule(std::vector<float>& coefficients) {
  // Both signs are counted before anything is overwritten, as each group takes the size of the
  // other. {1, 1, -3, 0} becomes {1, 1, -2, 0}, which sums to 0; if one group is empty, the
  // other's coefficients become 0.
  int positives = 0, negatives = 0;
  for (const float a : coefficients) {
    if (a > 0.0f) ++positives;
    if (a < 0.0f) ++negatives;
  }
  for (float& a : coefficients) {
    if (a > 0.0f)
      a = static_cast<float>(negatives);
    else if (a < 0.0f)
      a = -static_cast<float>(positives);
  }
}

void heapSortByValue(std::vector<float>& values, std::vector<int>& index) {
  const int n = static_cast<int>(values.size());
  // With one element the loop would step ir from 1 to 0 and miss its exit at 1.
  if (n < 2) return;
  // 1-based positions over the 0-based vectors.
  auto ra = [&](int i) -> float& { return values[at(i)]; };
  auto rb = [&](int i) -> int& { return index[at(i)]; };
  // While l is above 1 the loop builds a max-heap from the last parent up to the root; afterwards
  // each pass moves the largest remaining value to position ir and shrinks the heap.
  int l = n / 2 + 1, ir = n;
  for (;;) {
    float rra;
    int rrb;
    if (l > 1) {
      --l;
      rra = ra(l);
      rrb = rb(l);
    } else {
      rra = ra(ir);
      rrb = rb(ir);
      ra(ir) = ra(1);
      rb(ir) = rb(1);
      if (--ir == 1) {
        ra(1) = rra;
        rb(1) = rrb;
        break;
      }
    }
    int i = l, j = l + l;
    while (j <= ir) {
      // Testing j < ir first keeps ra(j + 1) inside the heap.
      if (j < ir && ra(j) < ra(j + 1)) ++j;
      if (rra < ra(j)) {
        ra(i) = ra(j);
        rb(i) = rb(j);
        i = j;
        j <<= 1;
      } else {
        break;
      }
    }
    ra(i) = rra;
    rb(i) = rrb;
  }
}

int letterGroups(int count, char base, float threshold, const std::vector<std::vector<float>>& z,
                 std::vector<std::string>& letters) {
  const int m = count;
  letters.assign(static_cast<std::size_t>(m > 0 ? m : 0), std::string());
  auto setLetter = [&](int position, int column, char letter) {
    std::string& row = letters[at(position)];
    if (static_cast<int>(row.size()) < column) row.resize(static_cast<std::size_t>(column), ' ');
    row[at(column)] = letter;
  };
  int columns = 1;
  if (m > 1) {
    int c = 1, b = 2;
    char letter = base;
    for (int i = 2; i <= m; ++i) {
      int off = 0;
      // The run from position i - 1 stops at the first level that differs from its starting level,
      // even if a later test value is below the threshold.
      for (int j = i; j <= m && z[at(i - 1)][at(j)] <= threshold; ++j) {
        ++off;
        b = j;
      }
      // A letter is spent only when the run ends beyond c, the end kept from the previous start.
      // With 3 levels of which only 1 and 3 differ, i = 2 marks positions 1 and 2, and i = 3 marks
      // 2 and 3, so position 2 carries both letters. A level in no run keeps a blank row.
      if (c < b && off > 0) {
        ++letter;
        for (int p = i - 1; p <= i - 1 + off; ++p) setLetter(p, i - 1, letter);
      }
      // The column follows the start position, not the letter, so a start that earns no letter
      // still counts as a blank column.
      columns = i - 1;
      if (b == m) break;
      c = b;
    }
  }
  for (std::string& row : letters) row.resize(static_cast<std::size_t>(columns), ' ');
  return columns;
}

void writeContrastDefinitions(CheckedFile& report, const std::vector<std::vector<float>>& contrasts) {
  for (std::size_t k = 0; k < contrasts.size(); ++k) {
    report.print(localized("\n Contrast %d\n", "\n 对比 %d\n").c_str(), static_cast<int>(k + 1));
    for (std::size_t v = 0; v < contrasts[k].size(); ++v) {
      if (contrasts[k][v] > 0.0f) report.print(" +<%d> ", static_cast<int>(v + 1));
      if (contrasts[k][v] < 0.0f) report.print(" -<%d> ", static_cast<int>(v + 1));
    }
    report.print("\n\n");
  }
}

namespace {

void writeContrasts(CheckedFile& report, const TrialMeansInput& input) {
  const TrialFixedModel& model = input.model;
  report.write(localized("\nContrast,  C-value,   S.E.  , Standard Normal z-value\n",
                         "\n对比,  C值,   标准误  , 标准正态z值\n"));
  const std::string title = localized(" (%d) This Linear Constrat Test Is for Varietyies:\n", " (%d) 以下品种间的线性对比测验:\n");
  const std::string contrastLine = input.style.contrastLine.text();
  for (std::size_t k = 0; k < input.contrasts.size(); ++k) {
    const std::vector<float>& a = input.contrasts[k];
    report.print(title.c_str(), static_cast<int>(k + 1));
    for (std::size_t v = 0; v < a.size(); ++v)
      if (a[v] > 0.0f) report.print("G%d, ", static_cast<int>(v + 1));
    report.write(localized("\n VS \n", "\n 对 \n"));
    for (std::size_t v = 0; v < a.size(); ++v)
      if (a[v] < 0.0f) report.print("G%d, ", static_cast<int>(v + 1));
    report.print("\n");

    std::vector<float> c(static_cast<std::size_t>(model.recordCount), 0.0f);
    // Each record of variety v gets a[v] / n_v, so the sum of c times z is the sum of a[v] times
    // the variety means.
    for (std::size_t v = 0; v < a.size(); ++v)
      if (a[v] != 0.0f) addLevel(model.fixedRecords[v], a[v], c);
    float value = 0.0f, x = 0.0f;
    for (std::size_t r = 0; r < c.size(); ++r) {
      value += c[r] * input.z[r];
      // Summed directly because addLevel's return value is not the sum of squares for other
      // weights: weight 3 on 2 records returns 1.5, but the squares add up to 4.5.
      x += c[r] * c[r];
    }
    const float variance = linearCombinationVariance(model, input.components, c, x);
    float se = 0.0f, z = 0.0f;
    if (variance > 0.0f) {
      se = std::sqrt(variance);
      z = std::fabs(value) / se;
    } else if (input.style.zeroVarianceShowsVariance) {
      se = variance;
    } else {
      // Keeps the division defined; a C-value of 0.5 then prints z = 50000.
      se = 1e-5f;
      z = std::fabs(value) / se;
    }
    report.print(contrastLine.c_str(), static_cast<int>(k + 1), value, se, z);
  }
}

}  // namespace

void writeMeansSection(CheckedFile& report, const TrialMeansInput& input, int factor) {
  const TrialFixedModel& model = input.model;
  const std::string label = kFactorLabels[factor - 1].text();
  const int first = model.firstLevelOfFactor(factor);
  // Interaction levels run through the treatments within a variety: with 3 treatments, level 5
  // prints as variety (5 - 1) / 3 + 1 = 2 and treatment (5 - 1) % 3 + 1 = 2.
  const int treatments = model.fixedFactorCount == 3 ? model.factorLevels[1] : 1;
  const std::size_t n = static_cast<std::size_t>(model.recordCount);
  const auto recordsOf = [&](int level) -> const std::vector<int>& { return model.fixedRecords[at(first + level - 1)]; };
  // The levels listed, in level order: those with records.
  std::vector<int> listed;
  // Below, i and j are positions in this list, which differ from level numbers once an empty level
  // is skipped.
  for (int v = 1; v <= model.factorLevels[at(factor)]; ++v)
    if (!recordsOf(v).empty()) listed.push_back(v);
  const int m = static_cast<int>(listed.size());

  if (*input.style.factorOpening.english) report.write(input.style.factorOpening.text());
  report.print(localized("\n Mean of %s:,    Mean,   S.E.\n", "\n %s均值:,    均值,   标准误\n").c_str(), label.c_str());
  const std::string meanLine = localized("Mean of %s %d =, %g, %g\n", "%s %d 均值 =, %g, %g\n");
  const std::string cellMeanLine = localized("Mean of %s %d * %d =, %g, %g\n", "%s %d * %d 均值 =, %g, %g\n");
  // Means and test values by listed position 1..m.
  std::vector<float> means(static_cast<std::size_t>(m));
  for (int i = 1; i <= m; ++i) {
    const int v = listed[at(i)];
    const std::vector<int>& records = recordsOf(v);
    means[at(i)] = levelMean(records, input.z);
    std::vector<float> c(n, 0.0f);
    const float coefficient = addLevel(records, 1.0f, c);
    const float se = std::sqrt(linearCombinationVariance(model, input.components, c, coefficient));
    if (factor == 3)
      report.print(cellMeanLine.c_str(), label.c_str(), (v - 1) / treatments + 1, (v - 1) % treatments + 1, means[at(i)], se);
    else
      report.print(meanLine.c_str(), label.c_str(), v, means[at(i)], se);
  }

  std::vector<std::vector<float>> zLevels(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(m)));
  for (int i = 1; i <= m; ++i)
    for (int j = i + 1; j <= m; ++j) {
      std::vector<float> c(n, 0.0f);
      const float ci = addLevel(recordsOf(listed[at(i)]), 1.0f, c);
      const float cj = addLevel(recordsOf(listed[at(j)]), -1.0f, c);
      // cj is negative, so ci - cj adds the two sums of squares: levels of 4 and 2 records give
      // 0.25 + 0.5 = 0.75, provided no record belongs to both.
      const float variance = linearCombinationVariance(model, input.components, c, ci - cj);
      const float zij = variance > 0.0f ? std::fabs(means[at(i)] - means[at(j)]) / std::sqrt(variance) : 0.0f;
      zLevels[at(i)][at(j)] = zLevels[at(j)][at(i)] = zij;
    }

  std::vector<float> sorted = means;
  std::vector<int> order(static_cast<std::size_t>(m));
  for (int i = 1; i <= m; ++i) order[at(i)] = i;
  // Afterwards order holds, for each sorted position, the listed position it came from; the test
  // values and level numbers are looked up through it.
  heapSortByValue(sorted, order);
  std::vector<std::vector<float>> zSorted(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(m)));
  for (int i = 1; i <= m; ++i)
    for (int j = 1; j <= m; ++j) zSorted[at(i)][at(j)] = zLevels[at(order[at(i)])][at(order[at(j)])];
  std::vector<std::string> lower, upper;
  // 1.96 and 2.576 are the two-sided 5% and 1% points of the standard normal. The bases lie one
  // below 'a' and 'A' because letterGroups advances the letter before writing it.
  letterGroups(m, 96, 1.96f, zSorted, lower);
  letterGroups(m, 64, 2.576f, zSorted, upper);

  report.print("\n");
  for (int i = 1; i <= m; ++i) {
    const int v = listed[at(order[at(i)])];
    // Rows run from the smallest mean to the largest, so ranks count down and the largest mean
    // gets 1 on the last row.
    report.print(" (%2d), ", m - i + 1);
    if (factor == 1)
      report.print(" G%2d , ", v);
    else if (factor == 2)
      report.print(" T%2d, ", v);
    else
      report.print("GT%2d *%2d, ", (v - 1) / treatments + 1, (v - 1) % treatments + 1);
    report.print(" %5.4f, %s   %s\n", sorted[at(i)], lower[at(i)].c_str(), upper[at(i)].c_str());
  }
  report.print("\n");
  if (factor == 1 && !input.contrasts.empty()) writeContrasts(report, input);
}

}  // namespace marl
